// InGameAdProvider: the ad service of the desktop build. Its "ads" are the
// game's own: a short full-screen advertisement of one of the game's
// features, with a countdown and a close button, drawn by a presenter that
// the dialogs module installs (WindowAd, "Window:Ad").
//
// Load picks the next feature in turn and answers loaded at the next
// dispatch step, or failed to load with "No ad presenter" when no presenter
// is installed. Show hands the ad to the presenter, which calls `finished`
// once: rewarded when the countdown ran to its end before the player
// closed it. Then the provider reports the reward (when earned) and closed.
// SetFailLoads(true) makes every load fail with "No fill" (an ad network
// without an ad to give; the headless driver's "ads" command), until it is
// set back. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AdProvider.h"

namespace platform {

// What one advertisement shows: localization keys of its title and text,
// and how many seconds it runs before the reward is earned.
struct InGameAd {
    std::string titleKey;
    std::string textKey;
    int seconds = 5;
};

class InGameAdProvider final : public AdProvider {
public:
    static constexpr const char* kAdapterName = "InGameAdapter";
    static constexpr const char* kNoPresenter = "No ad presenter";
    static constexpr const char* kNoFill = "No fill";

    using Presenter = std::function<void(const InGameAd& ad, std::function<void(bool rewarded)> finished)>;

    // The features the ads advertise, in turn.
    static const std::vector<InGameAd>& Catalogue();

    static void SetPresenter(Presenter presenter);
    [[nodiscard]] static bool HasPresenter();
    // Seconds each ad runs (a setting, "adSeconds"; at least 1).
    void SetSeconds(int seconds) { _seconds = seconds < 1 ? 1 : seconds; }
    void SetFailLoads(bool fail) { _failLoads = fail; }
    [[nodiscard]] int LoadCount() const { return _loads; }

    void Initialize(std::function<void(std::vector<AdAdapterStatus>)> done) override;
    void Load(const std::string& unitId, AdEvents events) override;
    [[nodiscard]] bool HasAd() const override { return _hasAd; }
    [[nodiscard]] bool IsLoaded() const override { return _loaded; }
    void Show() override;
    [[nodiscard]] std::string AdapterClassName() const override { return _hasAd ? kAdapterName : ""; }

private:
    void Post(std::function<void(const AdEvents&)> event);

    AdEvents _events;
    // Answers posted for this provider are dropped once it is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    std::uint64_t _generation = 0;
    std::size_t _next = 0;
    InGameAd _current;
    int _seconds = 5;
    bool _failLoads = false;
    int _loads = 0;
    bool _hasAd = false;
    bool _loaded = false;
};

}  // namespace platform
