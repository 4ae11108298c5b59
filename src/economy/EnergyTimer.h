// EnergyTimer: the countdown to the next unit of energy.
//
// Owned by TimerController and driven by TimerManager while energy refills.
// Its deadline is the saved EnergyDate (server clock). When it runs out it
// credits every unit due since the deadline (one when on time, more when the
// app was away), capped at GameConfig::MaxEnergyTime, and starts the next
// interval or stops when the cap is reached.
//
// Listeners (Result, see CounterListeners.h) get the remaining seconds
// rounded to the nearest whole number, halves to even, once a tick.
// Main thread.
#pragma once

#include "core/TimeCounter.h"

namespace economy {

class TimerController;

class EnergyTimer final : public core::TimeCounter {
public:
    explicit EnergyTimer(TimerController& owner) : _owner(owner) {}

    // Subtracts the frame's duration; at or below 0: listeners get 0, the
    // countdown unsubscribes, the HUD refreshes, then CheckEnergy.
    void UpdateTime() override;
    // Remaining = EnergyDate - server now (negative once passed).
    void Reload() override;
    // Credits the units due now and sets the next deadline (or stops).
    void CheckEnergy();

private:
    TimerController& _owner;
};

}  // namespace economy
