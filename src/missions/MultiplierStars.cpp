// MultiplierStars: the countdown of the star-multiplier period.
#include "missions/MultiplierStars.h"

#include <cmath>
#include <cstdint>

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"
#include "persistence/SaveController.h"

namespace missions {

// Reload sets the remaining seconds to the saved end minus the server time. UpdateTime then takes
// the frame time off them and passes the rounded rest to Result and to the listeners.
void MultiplierStars::Publish(float seconds) {
    if (Result) Result(seconds);
    for (const auto& listener : _listeners) listener(seconds);
}

void MultiplierStars::UpdateTime() {
    timer -= engine::Engine::Current().DeltaTime();
    Publish(std::nearbyint(timer));
    // Exactly zero keeps counting; at -0.2 the listeners have already received a rounded zero
    // before the saved end is cleared.
    if (timer >= 0.0f) return;
    persistence::SaveController::SetTimerMultiplierStars(-1);
    if (economy::TimerManager* timers = economy::TimerManager::Instance()) timers->UnSubscribe(*this);
    if (updateHud) updateHud();
}

void MultiplierStars::Reload() {
    // The saved end is widened to 64 bits before the subtraction, so the float receives just the
    // difference; it holds whole numbers exactly only up to 2^24.
    timer = static_cast<float>(static_cast<std::int64_t>(persistence::SaveController::GetTimerMultiplierStarsTimer()) -
                               economy::ServerTime::Now());
}

}  // namespace missions
