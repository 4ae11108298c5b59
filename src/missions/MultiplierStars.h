// MultiplierStars: the countdown of the star-multiplier period. Its
// deadline is the saved TimerMultiplierStars (server clock). Listeners (the
// inventory and missions windows) get the remaining seconds, rounded to the
// nearest whole number (halves to even), once a tick; when the period has
// ended the saved end becomes -1, the countdown unsubscribes and the HUD is
// refreshed. Owned by MissionsController, driven by TimerManager. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "core/TimeCounter.h"

namespace missions {

class MultiplierStars final : public core::TimeCounter {
public:
    void UpdateTime() override;
    void Reload() override;

    // Listeners besides Result; each gets every tick's remaining seconds.
    void AddListener(std::function<void(float)> listener) { _listeners.push_back(std::move(listener)); }
    // The HUD refresh at the end of the period.
    std::function<void()> updateHud;

private:
    void Publish(float seconds);
    std::vector<std::function<void(float)>> _listeners;
};

}  // namespace missions
