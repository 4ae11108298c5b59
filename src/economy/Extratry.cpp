// Extratry: the countdown of the player's extra-try time.
#include "economy/Extratry.h"

#include <cmath>
#include <cstdint>

#include "economy/ServerTime.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"
#include "persistence/SaveController.h"

namespace economy {

// Counts the remaining seconds down by the manager's tick length, while Reload works them out
// afresh from the saved end.
void Extratry::UpdateTime() {
    timer -= TimerManager::Instance()->TickSeconds();
    if (Result) Result(std::nearbyint(timer));
    if (timer > 0.0f) return;
    // Rounding can leave listeners below zero, as a timer of -0.8 was just sent as -1, so the last
    // value is an exact 0.
    if (Result) Result(0.0f);
    persistence::SaveController::SetExtraTry(-1);
    TimerManager::Instance()->UnSubscribe(*this);
    _owner.RefreshHud();
}

void Extratry::Reload() {
    timer = static_cast<float>(static_cast<std::int64_t>(persistence::SaveController::ExtraTryTimer()) -
                               ServerTime::Now());
}

}  // namespace economy
