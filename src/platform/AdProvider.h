// AdProvider: the rewarded-video ad service as the game sees it, one
// backend per file (InGameAdProvider for players, HeadlessAdProvider for
// tests and the driver).
//
// One ad at a time: Load drops the ad held so far and starts loading a new
// one for an ad unit id; the backend answers through the AdEvents given to
// Load — loaded, failed to load (with an error text), closed, user earned
// the reward — always on the main thread (posted through the engine's
// MainThreadDispatcher, never from inside the call), and only for the ad
// that is current: an answer of a dropped ad is discarded. AdsController
// owns the provider; nothing else calls it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct AdEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void()> closed;
    std::function<void()> userEarnedReward;
};

// The state of one mediation adapter after Initialize.
struct AdAdapterStatus {
    std::string name;
    bool ready = false;
};

class AdProvider {
public:
    virtual ~AdProvider() = default;

    // Starts the service; `done` gets a status per mediation adapter (on the
    // main thread).
    virtual void Initialize(std::function<void(std::vector<AdAdapterStatus>)> done) = 0;
    // Drops the current ad and loads a new one for `unitId`.
    virtual void Load(const std::string& unitId, AdEvents events) = 0;
    // An ad object exists (loading, loaded or being shown).
    [[nodiscard]] virtual bool HasAd() const = 0;
    // The current ad has loaded and has not been shown yet.
    [[nodiscard]] virtual bool IsLoaded() const = 0;
    // Shows the loaded ad; ignored when none is loaded.
    virtual void Show() = 0;
    // The class name of the mediation adapter that served the current ad
    // ("" when none or unknown).
    [[nodiscard]] virtual std::string AdapterClassName() const = 0;
};

}  // namespace platform
