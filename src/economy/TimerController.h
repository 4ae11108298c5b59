// TimerController: the energy and extra-try rules and their two countdowns.
//
// Energy refills by one unit every GameConfig::RestoreEnergy seconds (2700)
// up to GameConfig::MaxEnergyTime (5); rewards may raise it above that cap.
// Extra-try time is a saved end moment: while it lies after the server
// clock the extra-try bonus is active in matches. Both deadlines are saved
// (EnergyDate, ExtraTry) on the server clock, so closing the app, pausing or
// changing the device clock does not move them.
//
// States: energy is full (at or above the cap, EnergyDate -1, countdown not
// subscribed) or refilling (below the cap, countdown subscribed). Extra try
// is none (saved end <= 0) or running (countdown subscribed once
// LoadExtraTry has run).
//
// Called by: the game controller (LoadEnergyData when the map is first
// entered, UpdateEnergy at match start), RewardController (Energy and
// ExtraTry rewards), the match result dialog (the energy ticket), the
// inventory window and the tutorial (LoadExtraTry), the developer console.
// Views listen to EnergyCounter() and ExtraTryCounter() (CounterListeners.h).
//
// Does not format times for display, and does not decide when a match may
// start. Main thread only.
#pragma once

#include <functional>

#include "economy/EnergyTimer.h"
#include "economy/Extratry.h"
#include "engine/RoutineScheduler.h"
#include "core/Singleton.h"

namespace economy {

class TimerController : public core::Singleton<TimerController> {
public:
    // Seconds the start-up catch-up waits between two looks at the server clock.
    static constexpr double kServerClockRetrySeconds = 4.0;

    TimerController() : _Extratry(*this), _EnergyTimer(*this) {}

    // Start-up catch-up: credits the energy that refilled while the app was
    // closed. Waits (4 s steps) until the server clock is known; acts once
    // per run, and not at all when the energy is at or above the cap then.
    void LoadEnergyData();
    // Stores `value` as the energy (negative stores 0), refreshes the HUD,
    // and starts or stops refilling as the cap requires. A running refill
    // keeps its deadline.
    void UpdateEnergy(int value);
    // Starts (or refreshes) the extra-try countdown from the saved end; ends
    // it at once when the saved end is unset. Nothing while the server clock
    // is unknown.
    void LoadExtraTry();
    // Adds `seconds` of extra-try time: extends a running time, otherwise
    // starts from now.
    void UpdateExtraTry(int seconds);

    // The catch-up has run in this run of the app.
    [[nodiscard]] bool IsLoadEnergy() const { return isLoadEnergy; }

    [[nodiscard]] EnergyTimer& EnergyCounter() { return _EnergyTimer; }
    [[nodiscard]] Extratry& ExtraTryCounter() { return _Extratry; }

    // The HUD refresh of the game controller, installed at start-up; until
    // then refreshes are skipped.
    void SetUpdateHud(std::function<void()> updateHud) { _updateHud = std::move(updateHud); }
    [[nodiscard]] bool HasUpdateHud() const { return static_cast<bool>(_updateHud); }

    // For the countdowns.
    void RefreshHud() const;

protected:
    void OnDestroy() override;

private:
    engine::Routine WaitForServerClock();
    void CatchUpEnergy();

    Extratry _Extratry;
    EnergyTimer _EnergyTimer;
    bool isLoadEnergy = false;
    engine::RoutineHandle _waitServerClock;
    std::function<void()> _updateHud;
};

}  // namespace economy
