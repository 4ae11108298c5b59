// HeadlessAdProvider: scripted answers for tests and the headless driver.
#include "platform/HeadlessAdProvider.h"

#include "engine/MainThreadDispatcher.h"

namespace platform {

void HeadlessAdProvider::Initialize(std::function<void(std::vector<AdAdapterStatus>)> done) {
    if (!done) return;
    engine::MainThreadDispatcher::Post([done = std::move(done)] { done({{kAdapterName, true}}); });
}

// Queues an event for the current load. It is dropped if a newer Load has raised _generation or
// the provider is gone; alive is tested first because reading _generation needs a living object.
void HeadlessAdProvider::Post(std::function<void(const AdEvents&)> event) {
    const std::uint64_t generation = _generation;
    std::weak_ptr<int> alive = _alive;
    engine::MainThreadDispatcher::Post([this, alive, generation, event = std::move(event)] {
        if (!alive.expired() && generation == _generation) event(_events);
    });
}

void HeadlessAdProvider::Load(const std::string& unitId, AdEvents events) {
    // Raised before anything is posted, so answers still queued for the previous load no longer
    // match.
    ++_generation;
    ++_loads;
    _events = std::move(events);
    _unitId = unitId;
    _hasAd = true;
    _loaded = false;
    // An ad still showing is abandoned: a later Finish is ignored and its closed event never
    // comes.
    _showing = false;
    if (_failLoads) {
        Post([this](const AdEvents& e) {
            _hasAd = false;
            if (e.failedToLoad) e.failedToLoad(kNoFill);
        });
        return;
    }
    Post([this](const AdEvents& e) {
        _loaded = true;
        if (e.loaded) e.loaded();
    });
}

void HeadlessAdProvider::Show() {
    if (!_loaded) return;
    // One load allows one show; a second call returns above.
    _loaded = false;
    _showing = true;
    ++_shows;
    if (_autoFinish) Finish(true);
}

// Finish(true, 2) queues two rewards, then closed; Finish(false) queues closed alone. The flags
// change at once, before the handlers run.
void HeadlessAdProvider::Finish(bool rewarded, int rewardReports) {
    if (!_showing) return;
    _showing = false;
    _hasAd = false;
    for (int i = 0; rewarded && i < rewardReports; ++i)
        Post([](const AdEvents& e) {
            if (e.userEarnedReward) e.userEarnedReward();
        });
    Post([](const AdEvents& e) {
        if (e.closed) e.closed();
    });
}

}  // namespace platform
