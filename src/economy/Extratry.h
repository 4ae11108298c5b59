// Extratry: the countdown of the player's extra-try time.
//
// Owned by TimerController and driven by TimerManager while extra-try time
// runs. Its deadline is the saved extra-try end (server clock). When it runs
// out the saved end becomes -1, the countdown unsubscribes and the HUD
// refreshes.
//
// Listeners (Result, see CounterListeners.h) get the remaining seconds
// rounded to the nearest whole number, halves to even, every tick, then 0
// when the time is over. Main thread.
#pragma once

#include "core/TimeCounter.h"

namespace economy {

class TimerController;

class Extratry final : public core::TimeCounter {
public:
    explicit Extratry(TimerController& owner) : _owner(owner) {}

    void UpdateTime() override;
    // Remaining = saved end - server now.
    void Reload() override;

private:
    TimerController& _owner;
};

}  // namespace economy
