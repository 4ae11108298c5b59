// TimerController: energy changes, the start-up catch-up, extra-try time.
#include "economy/TimerController.h"

#include <cstdint>
#include <cstdlib>

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"
#include "engine/RoutineWaits.h"
#include "persistence/SaveController.h"
#include "core/GameConfig.h"

namespace economy {

namespace {

using persistence::SaveController;

// Keeps the saved energy, its deadline and the countdown's subscription in step. The start-up path
// waits for the server clock and credits the time away once; later changes go through
// UpdateEnergy, which starts or stops the refill. Extra-try time follows a similar path, saving
// its end first and then loading the countdown from it. Deadlines are saved before subscribing,
// because Subscribe reloads the countdowns from them.
constexpr std::int64_t kRestore = static_cast<std::int64_t>(core::GameConfig::RestoreEnergy);
constexpr int kCap = core::GameConfig::MaxEnergyTime;

// Deadlines are saved as 32-bit seconds; values past that range saturate.
int ToSaved(std::int64_t seconds) {
    if (seconds > INT32_MAX) return INT32_MAX;
    if (seconds < INT32_MIN) return INT32_MIN;
    return static_cast<int>(seconds);
}

}  // namespace

void TimerController::LoadEnergyData() {
    if (!ServerTime::IsKnown()) {
        // A repeated call during the wait must not start a second routine.
        if (!IsRoutineRunning(_waitServerClock)) _waitServerClock = StartRoutine(WaitForServerClock());
        return;
    }
    CatchUpEnergy();
}

engine::Routine TimerController::WaitForServerClock() {
    while (!ServerTime::IsKnown()) co_await engine::WaitForSeconds(kServerClockRetrySeconds);
    CatchUpEnergy();
}

void TimerController::CatchUpEnergy() {
    const int energy = SaveController::GetEnergy();
    // The flag is raised only after this check, so a call made at full energy does not use up the
    // one catch-up.
    if (isLoadEnergy || energy >= kCap) return;
    isLoadEnergy = true;
    const std::int64_t now = ServerTime::Now();
    const std::int64_t due = SaveController::GetEnergyDate();
    if (due - now > 0) {
        TimerManager::Instance()->Subscribe(_EnergyTimer);
        return;
    }
    const std::int64_t late = now - due;
    const std::int64_t intervals = late / kRestore;  // whole intervals after the unit that fell due
    // The extra 1 is the unit due at the deadline itself. With 2700 s intervals and 6000 s late,
    // intervals is 2, so 3 units are credited.
    const std::int64_t refilled = energy + intervals + 1;
    if (refilled < kCap) {
        // The difference is negative, and its size is the time left to the next unit: 6000 - 3 *
        // 2700 = -2100 puts the deadline 2100 s from now.
        SaveController::SaveEnergyDate(ToSaved(now + std::llabs(late - (intervals + 1) * kRestore)));
        TimerManager::Instance()->Subscribe(_EnergyTimer);
        SaveController::UpdateEnergy(static_cast<int>(refilled));
        RefreshHud();
        return;
    }
    UpdateEnergy(kCap);
    SaveController::SaveEnergyDate(-1);
}

void TimerController::UpdateEnergy(int value) {
    SaveController::UpdateEnergy(value);
    RefreshHud();
    TimerManager& manager = *TimerManager::Instance();
    // Read back because the stored energy can differ from value, as with a negative one.
    const int energy = SaveController::GetEnergy();
    if (manager.HasSubscribe(_EnergyTimer) || energy >= kCap) {
        if (energy < kCap) return;  // the running refill keeps its deadline
        manager.UnSubscribe(_EnergyTimer);
        SaveController::SaveEnergyDate(-1);
        return;
    }
    // Reached only below the cap with no refill running, as when energy drops from 5 to 4, so a
    // full interval starts now.
    SaveController::SaveEnergyDate(ToSaved(static_cast<std::int64_t>(ServerTime::Now()) + kRestore));
    manager.Subscribe(_EnergyTimer);
}

void TimerController::UpdateExtraTry(int seconds) {
    std::int64_t base = ServerTime::Now();
    const int savedEnd = SaveController::ExtraTryTimer();
    // With now at 1000 and 600 s added, a saved end of 1300 becomes 1900, while a passed end of
    // 800 gives 1600.
    if (savedEnd > 0 && savedEnd > base) base = savedEnd;
    SaveController::SetExtraTry(ToSaved(base + seconds));
    LoadExtraTry();
}

void TimerController::LoadExtraTry() {
    if (!ServerTime::IsKnown()) return;
    if (SaveController::ExtraTryTimer() <= 0) {
        _Extratry.Reload();
        // With no saved end the remaining time is far below zero, so this one update takes the
        // ending branch and tells listeners 0.
        _Extratry.UpdateTime();
        return;
    }
    TimerManager::Instance()->Subscribe(_Extratry);
    _Extratry.Reload();
    // Gives listeners a value at once instead of at the next tick.
    _Extratry.UpdateTime();
    if (!SaveController::ExtraTryOpen()) SaveController::UpdateExtraTry();
}

void TimerController::RefreshHud() const {
    if (_updateHud) _updateHud();
}

void TimerController::OnDestroy() {
    // The manager must not keep countdowns that die with this controller.
    // Looked up, not created: there is nothing to forget when it never ran.
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (engine == nullptr || engine->IsQuitting()) return;
    if (auto* manager = engine->FindObjectOfType<TimerManager>(true)) {
        manager->UnSubscribe(_EnergyTimer);
        manager->UnSubscribe(_Extratry);
    }
}

}  // namespace economy
