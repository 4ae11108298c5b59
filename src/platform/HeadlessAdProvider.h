// HeadlessAdProvider: the ad service of tests and the headless driver.
//
// Loading answers at the next dispatch step: loaded, or failed to load with
// "No fill" while SetFailLoads(true). Show either finishes at once (auto
// mode: reward earned, then closed) or, with SetAutoFinish(false), waits
// until Finish(rewarded) — so a test can close an ad without the reward or
// report the reward more than once. Counts loads and shows. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/AdProvider.h"

namespace platform {

class HeadlessAdProvider final : public AdProvider {
public:
    static constexpr const char* kAdapterName = "HeadlessAdapter";
    static constexpr const char* kNoFill = "No fill";

    void Initialize(std::function<void(std::vector<AdAdapterStatus>)> done) override;
    void Load(const std::string& unitId, AdEvents events) override;
    [[nodiscard]] bool HasAd() const override { return _hasAd; }
    [[nodiscard]] bool IsLoaded() const override { return _loaded; }
    void Show() override;
    [[nodiscard]] std::string AdapterClassName() const override { return _loaded || _showing ? kAdapterName : ""; }

    void SetFailLoads(bool fail) { _failLoads = fail; }
    void SetAutoFinish(bool autoFinish) { _autoFinish = autoFinish; }
    // Ends the ad being shown: the reward `rewardReports` times when
    // rewarded, then closed. Ignored when no ad is being shown.
    void Finish(bool rewarded, int rewardReports = 1);

    [[nodiscard]] int LoadCount() const { return _loads; }
    [[nodiscard]] int ShowCount() const { return _shows; }
    [[nodiscard]] bool IsShowing() const { return _showing; }
    [[nodiscard]] const std::string& LastUnitId() const { return _unitId; }

private:
    void Post(std::function<void(const AdEvents&)> event);

    AdEvents _events;
    // Answers posted for this provider are dropped once it is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    std::uint64_t _generation = 0;
    std::string _unitId;
    bool _hasAd = false;
    bool _loaded = false;
    bool _showing = false;
    bool _failLoads = false;
    bool _autoFinish = true;
    int _loads = 0;
    int _shows = 0;
};

}  // namespace platform
