// EnergyTimer: the countdown to the next unit of energy.
#include "economy/EnergyTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "economy/ServerTime.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"
#include "persistence/SaveController.h"
#include "core/GameConfig.h"

namespace economy {

namespace {

using persistence::SaveController;

constexpr std::int64_t kRestore = static_cast<std::int64_t>(core::GameConfig::RestoreEnergy);
constexpr int kCap = core::GameConfig::MaxEnergyTime;

// Floor division for a possibly negative numerator.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

void EnergyTimer::UpdateTime() {
    timer -= TimerManager::Instance()->TickSeconds();
    if (Result) Result(std::nearbyint(timer));
    if (timer > 0.0f) return;
    if (Result) Result(0.0f);
    TimerManager::Instance()->UnSubscribe(*this);
    _owner.RefreshHud();
    CheckEnergy();
}

void EnergyTimer::Reload() {
    timer = static_cast<float>(static_cast<std::int64_t>(SaveController::GetEnergyDate()) - ServerTime::Now());
}

void EnergyTimer::CheckEnergy() {
    const std::int64_t now = ServerTime::Now();
    const std::int64_t sinceInterval = now - SaveController::GetEnergyDate() + kRestore;
    // Units due: 1 when the countdown ended on time, more after a long
    // absence. Never negative, and the cap never takes away energy that a
    // reward put above it.
    const std::int64_t due = std::max<std::int64_t>(FloorDiv(sinceInterval, kRestore), 0);
    const int energy = SaveController::GetEnergy();
    const int refilled = static_cast<int>(std::min<std::int64_t>(energy + due, kCap));
    if (refilled > energy) SaveController::UpdateEnergy(refilled);
    TimerManager& manager = *TimerManager::Instance();
    if (std::max(refilled, energy) < kCap) {
        SaveController::SaveEnergyDate(static_cast<int>(now + (due * kRestore - sinceInterval + kRestore)));
        manager.Subscribe(*this);
    } else {
        manager.UnSubscribe(*this);
        SaveController::SaveEnergyDate(-1);
    }
    _owner.RefreshHud();
}

}  // namespace economy
