// InGameAdProvider: the game's own advertisements, drawn by the presenter.
#include "platform/InGameAdProvider.h"

#include <memory>

#include "engine/MainThreadDispatcher.h"

namespace platform {
namespace {

// One presenter shared by all providers, empty until SetPresenter is called.
InGameAdProvider::Presenter& PresenterSlot() {
    static InGameAdProvider::Presenter presenter;
    return presenter;
}

}  // namespace

const std::vector<InGameAd>& InGameAdProvider::Catalogue() {
    static const std::vector<InGameAd> ads{
        {"ads:feature:map:title", "ads:feature:map:text", 5},
        {"ads:feature:missions:title", "ads:feature:missions:text", 5},
        {"ads:feature:bonuses:title", "ads:feature:bonuses:text", 5},
        {"ads:feature:online:title", "ads:feature:online:text", 5},
    };
    return ads;
}

void InGameAdProvider::SetPresenter(Presenter presenter) { PresenterSlot() = std::move(presenter); }
bool InGameAdProvider::HasPresenter() { return static_cast<bool>(PresenterSlot()); }

void InGameAdProvider::Initialize(std::function<void(std::vector<AdAdapterStatus>)> done) {
    if (!done) return;
    // Taken at the time of the call, so a presenter set before the answer is delivered does not
    // change it.
    const bool ready = HasPresenter();
    engine::MainThreadDispatcher::Post([done = std::move(done), ready] { done({{kAdapterName, ready}}); });
}

// Queues an event for the current load; it is dropped once a newer Load has raised _generation or
// the provider is gone. alive has to be tested before _generation is read.
void InGameAdProvider::Post(std::function<void(const AdEvents&)> event) {
    const std::uint64_t generation = _generation;
    std::weak_ptr<int> alive = _alive;
    engine::MainThreadDispatcher::Post([this, alive, generation, event = std::move(event)] {
        if (!alive.expired() && generation == _generation) event(_events);
    });
}

void InGameAdProvider::Load(const std::string& /*unitId*/, AdEvents events) {
    ++_generation;
    _events = std::move(events);
    _loaded = false;
    _hasAd = true;
    ++_loads;
    if (!HasPresenter() || _failLoads) {
        // A scripted failure takes precedence over a missing presenter when both apply.
        const char* error = _failLoads ? kNoFill : kNoPresenter;
        Post([this, error](const AdEvents& e) {
            _hasAd = false;
            if (e.failedToLoad) e.failedToLoad(error);
        });
        return;
    }
    const std::vector<InGameAd>& ads = Catalogue();
    // Rotates through the catalogue: with four ads, a _next of 5 picks index 1. Failed loads
    // return earlier and do not use up a turn.
    _current = ads[_next % ads.size()];
    // Replaces the duration in the copy only; the catalogue entry keeps its own.
    _current.seconds = _seconds;
    ++_next;
    Post([this](const AdEvents& e) {
        _loaded = true;
        if (e.loaded) e.loaded();
    });
}

void InGameAdProvider::Show() {
    // The presenter may have been removed since the load; the ad then stays loaded and no event is
    // sent.
    if (!_loaded || !HasPresenter()) return;
    _loaded = false;
    const std::uint64_t generation = _generation;
    // Shared because the callback can be copied, and all copies must see the same flag.
    auto once = std::make_shared<bool>(false);
    std::weak_ptr<int> alive = _alive;
    PresenterSlot()(_current, [this, alive, generation, once](bool rewarded) {
        // Only the first answer counts, and only while this load is still the current one and the
        // provider exists.
        if (*once || alive.expired() || generation != _generation) return;
        *once = true;
        _hasAd = false;
        // The reward is queued before closed, so a handler of closed can already know whether it
        // was earned.
        if (rewarded)
            Post([](const AdEvents& e) {
                if (e.userEarnedReward) e.userEarnedReward();
            });
        Post([](const AdEvents& e) {
            if (e.closed) e.closed();
        });
    });
}

}  // namespace platform
