// MissionBase: the behaviour every mission kind shares.
#include "missions/MissionBase.h"

#include <cmath>

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"
#include "missions/MissionsController.h"
#include "missions/UpdateMissionData.h"
#include "persistence/SaveController.h"

namespace missions {

using persistence::SaveController;

// Holds the life of a mission: progress grows through UpdateValue until the goal, Complete pays it
// and starts the rest, and Delete hands it to the controller for replacement. During the rest
// TimerManager drives the countdown, which reports to the Result listener. RestoreTimer is the
// saved absolute end, and timer is just the remaining seconds derived from it.
void MissionBase::UpdateTime() {
    timer -= engine::Engine::Current().DeltaTime();
    if (Result) Result(std::nearbyint(timer));
}

// Starting again from the absolute end removes frame-time drift. An end 1200 seconds ahead gives
// 1200; one already past gives a negative value.
void MissionBase::Reload() {
    timer = static_cast<float>(static_cast<std::int64_t>(RestoreTimer) - economy::ServerTime::Now());
}

bool MissionBase::IsComplete() const { return !Target.empty() && Current >= Target[0]; }

void MissionBase::Complete() {
    // A mission pays once: a second press (or a stale row) changes nothing.
    if (!IsComplete() || _isGive) return;
    MissionsController* controller = MissionsController::Instance();
    // Set before the calls below, so a nested Complete returns at the check above.
    _isGive = true;
    // Must precede the subscription and the save, which both depend on the end time.
    RestoreTimer = economy::ServerTime::Now() + MissionRestoreTimer;
    SaveController::UpdateTrophies(SaveController::GetTrophies() + MissionsController::TrophiesPaid(*this));
    if (controller) controller->CheckTrophies();
    if (auto* timers = economy::TimerManager::Instance()) timers->Subscribe(*this);
    SaveController::UpdateCompleteMission();
    MissionsController::SendAnalytic(Trophies.quantity, SubKindName());
    // Stored at once with the trophies, so a restart cannot pay it twice.
    if (controller) controller->Save();
}

void MissionBase::UpdateValue(const UpdateMissionData& message) {
    // Progress stops at the goal: once complete, further messages are ignored.
    if (message.GetMissionType() != GetMissionType() || IsComplete()) return;
    Count(message);
}

void MissionBase::Delete() {
    if (auto* timers = economy::TimerManager::Instance(); timers && timers->HasSubscribe(*this))
        timers->UnSubscribe(*this);
    MissionsController* controller = MissionsController::Instance();
    if (controller == nullptr) return;
    // AddedMission retires this object (kept alive until the next
    // replacement), so nothing of it is touched afterwards.
    controller->AddedMission(*this);
    controller->Save();
}

void MissionBase::Load(const persistence::SaveMission& record, std::int32_t i) {
    // A record of another kind leaves this mission unchanged, its index included.
    if (record._MissionType != GetMissionType()) return;
    Current = record.CurrentCount;
    Target = record.Targets;
    ReadSubKind(record);
    _isGive = record.isGive != 0;
    Localize = record.LocalizeID;
    _reward = record.rewards;
    RestoreTimer = record.RestoreTime;
    Trophies = record.Trophies;
    isView = record.isView;
    index = i;
    // Resumes the countdown of a mission saved while resting.
    if (RestoreTimer != 0 && _isGive)
        if (auto* timers = economy::TimerManager::Instance()) timers->Subscribe(*this);
}

persistence::SaveMission MissionBase::GetSave() const {
    persistence::SaveMission s;
    s._MissionType = GetMissionType();
    s.CurrentCount = Current;
    s.Targets = Target;
    WriteSubKind(s);
    s.isGive = _isGive ? 1 : 0;
    s.LocalizeID = Localize;
    s.rewards = _reward;
    s.RestoreTime = RestoreTimer;
    s.Trophies = Trophies;
    s.Index = index;
    s.isView = isView;
    return s;
}

void MissionBase::SetView() {
    // Marks a completed mission as seen once; saving it keeps the row from repeating its
    // first-time delay after a restart.
    if (!IsComplete() || isView) return;
    isView = true;
    if (MissionsController* controller = MissionsController::Instance()) controller->Save();
}

// Without targets the progress becomes 0 and the mission still does not count as complete.
void MissionBase::ForceComplete() { Current = Goal(); }

}  // namespace missions
