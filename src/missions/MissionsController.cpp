// MissionsController: the missions, their generation and counting, and the
// star catcher's start.
#include "missions/MissionsController.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "missions/CollectMissions.h"
#include "missions/CorrectQuestionMission.h"
#include "missions/QuizMissions.h"
#include "missions/UpdateMissionData.h"
#include "missions/UseBonusMission.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"

namespace missions {
namespace {

using persistence::bonuses;
using persistence::MissionType;
using persistence::RewardParams;
using persistence::SaveController;
using persistence::SaveMission;
using persistence::UserMissions;

// Nearest integer, halves to even (the default rounding mode).
std::int32_t RoundEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// Maps t from 0..1 onto the range: {10, 20} at 0.25 is 12.5, which rounds to 12. The difference is
// taken in double, so far-apart ends cannot overflow an int. t is not limited here; MakeMission
// clamps it first.
std::int32_t Lerp(const persistence::IntPair& range, double t) {
    return RoundEven(range.x + (static_cast<double>(range.y) - range.x) * t);
}

// Builds a ready mission record without the pool: goal, reward and trophies are taken as given,
// and MinMax stays empty, so the record goes straight to a mission's Load and not through
// MakeMission.
SaveMission Fixed(MissionType type, std::int32_t subKind, const char* id, std::int32_t goal, bonuses bonus,
                  int amount, int trophies, std::int32_t index) {
    SaveMission m;
    m._MissionType = type;
    m.LocalizeID = id;
    m.Targets = {goal, 0};
    // Each kind has its own sub-kind field; only the one matching `type` is written, the others
    // keep their defaults.
    switch (type) {
        case MissionType::CorrectAnswer: m._CorrectType = subKind; break;
        case MissionType::UseBonusses: m._MissionsBonus = subKind; break;
        case MissionType::Collect: m._collectType = subKind; break;
        case MissionType::QuizStatus: m._quizStatus = subKind; break;
        case MissionType::None: break;
    }
    RewardParams reward;
    reward.bonus = bonus;
    reward.quantity = amount;
    m.rewards = {reward};
    m.Trophies.bonus = bonuses::Trophies;
    m.Trophies.quantity = trophies;
    m.Index = index;
    return m;
}

// Gives the improvement step at `index`, clamped to the authored steps: with five steps, index 9
// gives the last. Null means the container is absent or has no steps. The pointer leads into `c`,
// so the caller must keep that object alive while using it.
const persistence::ImprovementSetting* Step(const persistence::MainContainer& c, std::size_t container, int index) {
    if (c._Containers.size() <= container || c._Containers[container].improvement.empty()) return nullptr;
    const auto& steps = c._Containers[container].improvement;
    const auto k = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(steps.size()) - 1));
    return &steps[k];
}

}  // namespace

// ---- Saved record -----------------------------------------------------------

std::optional<UserMissions> MissionsController::SavedMissions() { return SaveController::GetMissions(); }

// Starts from the saved record so that its other fields, such as useTimer, survive; only the
// mission list is rebuilt from the live objects.
void MissionsController::Save() {
    UserMissions record = SavedMissions().value_or(UserMissions{});
    record._Missions.clear();
    for (const auto& mission : _currentMissions) record._Missions.push_back(mission->GetSave());
    SaveController::SetMissions(record);
}

// ---- Start and load -----------------------------------------------------------

void MissionsController::Init() {
    if (isLoad || !SaveController::IsLoad() || !economy::ServerTime::IsKnown()) return;
    // Set before the work starts, so that a hook below which leads back into Init returns at once.
    isLoad = true;
    const std::optional<UserMissions> saved = SavedMissions();
    if (!saved || saved->_Missions.empty()) {
        CreateFirstTask();
        Save();
    }
    // The window comes before Load because Load ends in CheckTrophies, which may call the
    // period-started hook that the window installs.
    if (_createWindow) _createWindow();
    Load();
    RefreshHud();
}

// Rebuilds the live missions from the saved record, so progress that was not saved is dropped. The
// old objects move to _retired instead of being destroyed, because GetCurrentMission hands out raw
// pointers to them. Those retired earlier are freed here; their countdowns were detached when they
// were retired.
void MissionsController::Load() {
    UnsubscribeAll();
    _retired.clear();
    for (auto& mission : _currentMissions) _retired.push_back(std::move(mission));
    // The moves leave null entries behind, which UnsubscribeAll and Save would dereference, so the
    // list is emptied at once.
    _currentMissions.clear();
    if (const std::optional<UserMissions> saved = SavedMissions()) {
        for (const SaveMission& record : saved->_Missions) {
            std::unique_ptr<MissionBase> mission = GetMissions(record._MissionType);
            if (!mission) {
                engine::Log::Error("MissionsController: a saved mission of unknown kind " +
                                   std::to_string(static_cast<int>(record._MissionType)) + " is skipped");
                continue;
            }
            mission->Load(record, record.Index);
            _currentMissions.push_back(std::move(mission));
        }
    }
    // Picks up a star period still running from an earlier session and spends trophies that
    // already reach the threshold.
    CheckTrophies();
}

std::unique_ptr<MissionBase> MissionsController::GetMissions(MissionType type) {
    switch (type) {
        case MissionType::CorrectAnswer: return std::make_unique<CorrectQuestionMission>();
        case MissionType::UseBonusses: return std::make_unique<UseBonusMission>();
        case MissionType::Collect: return std::make_unique<CollectMissions>();
        case MissionType::QuizStatus: return std::make_unique<QuizMissions>();
        case MissionType::None: break;
    }
    return nullptr;
}

// ---- Generation ----------------------------------------------------------------

void MissionsController::CreateFirstTask() {
    // Must come before the moves: UnsubscribeAll walks _currentMissions and dereferences each
    // entry.
    UnsubscribeAll();
    for (auto& mission : _currentMissions) _retired.push_back(std::move(mission));
    _currentMissions.clear();
    UserMissions record;
    record.useTimer = false;
    // The starting set; the first entry, for example, asks for 5 and pays 5 Energy and 7 trophies
    // under index 21. The three indices differ because AddedMission finds a mission by its index,
    // and CreateTask keeps the current ones out of its draw.
    record._Missions = {
        Fixed(MissionType::QuizStatus, static_cast<int>(QuizStatus::Complete), "quizComplete_accumulate", 5,
              bonuses::Energy, 5, 7, 21),
        Fixed(MissionType::CorrectAnswer, static_cast<int>(CorrectType::None), "answersCorrect_accumulate", 50,
              bonuses::Immunity, 3, 10, 0),
        Fixed(MissionType::Collect, static_cast<int>(CollectType::Stars), "quizPrizes_stars_accumulate", 150,
              bonuses::FiftyFifty, 4, 13, 18),
    };
    for (const SaveMission& m : record._Missions) {
        // No null test is needed: the three kinds above each have a case in GetMissions.
        std::unique_ptr<MissionBase> mission = GetMissions(m._MissionType);
        mission->Load(m, m.Index);
        _currentMissions.push_back(std::move(mission));
    }
    SaveController::SetMissions(record);
}

// With step 10, 47 gives 50, 25 gives 20 (2.5 goes to 2) and 35 gives 40 (3.5 goes to 4). The step
// 0 test stands first because the remainder would otherwise divide by zero.
std::int32_t MissionsController::GetTargetValue(std::int32_t value, std::int32_t step) {
    if (step == 0 || value % step == 0) return value;
    const float quotient = static_cast<float>(value) / static_cast<float>(step);
    return step * static_cast<std::int32_t>(std::nearbyint(quotient));
}

// Draws nothing itself, so equal arguments give equal missions. The rounded goal's place in its
// range, t, sets all the other amounts. Goal range 10..50 with step 5 and a draw of 32: the goal
// is 30 and t is 0.5, so a second range 2..6 with step 1 gives 4, a reward of 100..200 gives 150
// and trophies 5..10 give 8.
SaveMission MissionsController::MakeMission(SaveMission entry, std::int32_t i, std::int32_t drawnGoal,
                                            std::size_t rewardPick) {
    if (entry.MinMax.size() < 2)
        throw std::invalid_argument("pool entry " + std::to_string(i) + " has fewer than two target ranges");
    if (entry.rewards.empty()) throw std::invalid_argument("pool entry " + std::to_string(i) + " has no rewards");
    entry.Targets.clear();
    entry.Index = i;
    const persistence::TargetsContainer& goalRange = entry.MinMax[0];
    const persistence::TargetsContainer& secondRange = entry.MinMax[1];
    const std::int32_t goal = GetTargetValue(drawnGoal, goalRange.Step);
    double t = 0.0;
    // A range with equal ends would divide by zero, so t stays 0 and the lowest amounts apply. The
    // clamp is needed because rounding to the step can leave the range: 12 in 12..40 with step 10
    // becomes 10.
    if (goalRange.Target.y != goalRange.Target.x)
        t = std::clamp((static_cast<double>(goal) - goalRange.Target.x) /
                           (static_cast<double>(goalRange.Target.y) - goalRange.Target.x),
                       0.0, 1.0);
    const std::int32_t second = GetTargetValue(Lerp(secondRange.Target, t), secondRange.Step);
    entry.Targets = {goal, second};
    // A copy, since entry.rewards is overwritten below. A pick beyond the list takes the last
    // reward; the emptiness test above keeps size() - 1 from wrapping round.
    RewardParams reward = entry.rewards[std::min(rewardPick, entry.rewards.size() - 1)];
    reward.quantity = Lerp(reward.MinMax, t);
    entry.rewards = {reward};
    entry.Trophies = RewardParams{};
    entry.Trophies.bonus = bonuses::Trophies;
    entry.Trophies.quantity = Lerp(entry.TroffeiMinMax, t);
    return entry;
}

// Makes the random draws, lets MakeMission do the arithmetic, then puts the mission into slot
// `index` or appends it. An entry that cannot be used is logged and leaves the list as it was.
// Nothing is saved here; CreateTask does that afterwards.
void MissionsController::AddMissions(SaveMission saveMission, int i, bool insert, int index) {
    if (saveMission.MinMax.empty()) {
        engine::Log::Error("MissionsController: pool entry " + std::to_string(i) + " has no target range");
        return;
    }
    const persistence::IntPair range = saveMission.MinMax[0].Target;
    const std::int32_t drawn = range.y > range.x ? engine::Random::Range(range.x, range.y) : range.x;
    // An entry without rewards gets pick 0 and no draw; MakeMission then refuses it.
    const std::size_t pick = saveMission.rewards.empty()
                                 ? 0
                                 : static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(saveMission.rewards.size())));
    SaveMission made;
    try {
        made = MakeMission(std::move(saveMission), i, drawn, pick);
    } catch (const std::invalid_argument& e) {
        engine::Log::Error(std::string("MissionsController: ") + e.what());
        return;
    }
    std::unique_ptr<MissionBase> mission = GetMissions(made._MissionType);
    if (!mission) {
        engine::Log::Error("MissionsController: pool entry " + std::to_string(i) + " has no mission kind");
        return;
    }
    mission->Load(made, i);
    if (insert && index >= 0 && static_cast<std::size_t>(index) < _currentMissions.size()) {
        // Detach, retire, then refill the slot: the old mission must still be in its slot to be
        // detached, and it must outlive this call because the caller may be working with it.
        Unsubscribe(*_currentMissions[static_cast<std::size_t>(index)]);
        _retired.push_back(std::move(_currentMissions[static_cast<std::size_t>(index)]));
        _currentMissions[static_cast<std::size_t>(index)] = std::move(mission);
    } else {
        _currentMissions.push_back(std::move(mission));
    }
}

// Adds `indexOffset` missions from distinct pool positions. `isCreated` drops the current list
// first; otherwise the current missions stay, and AddedMission uses `insert` with `index` to swap
// a single one.
void MissionsController::CreateTask(int indexOffset, bool isCreated, bool insert, int index) {
    std::optional<UserMissions> saved = SavedMissions();
    if (!saved || saved->_Missions.empty()) {
        saved = UserMissions{};
        indexOffset = 3;
    }
    // Written before the final Save, which reads the record back and keeps this flag.
    saved->useTimer = false;
    SaveController::SetMissions(*saved);
    std::set<std::int32_t> excluded;
    if (isCreated) {
        UnsubscribeAll();
        for (auto& mission : _currentMissions) _retired.push_back(std::move(mission));
        _currentMissions.clear();
    } else {
        // The mission about to be replaced is still in the list, so its own pool entry cannot come
        // straight back.
        for (const auto& mission : _currentMissions) excluded.insert(mission->GetIndex());
    }
    const std::shared_ptr<persistence::MissionSettings> pool = persistence::Misc::GetMissions();
    const int size = pool ? static_cast<int>(pool->missions.size()) : 0;
    for (int n = 0; n < indexOffset; ++n) {
        int free = 0;
        // Counted one by one, because `excluded` may hold indices outside the pool, and size minus
        // excluded.size() would then be too low.
        for (int p = 0; p < size; ++p) free += excluded.count(p) == 0 ? 1 : 0;
        if (free == 0) {
            // Authored data error: without a free position the draw would
            // never end.
            engine::Log::Error("MissionsController: the mission pool (" + std::to_string(size) +
                               " entries) has no free position for a new mission");
            break;
        }
        int position = engine::Random::Range(0, size);
        while (excluded.count(position) != 0) position = engine::Random::Range(0, size);
        // Marked as used even if AddMissions refuses the entry, so a refused one is not drawn
        // again in this call; that turn then adds no mission.
        excluded.insert(position);
        AddMissions(pool->missions[static_cast<std::size_t>(position)], position, insert, index);
    }
    Save();
}

// ---- Rest and replacement ---------------------------------------------------------

void MissionsController::AddedMission(IMission& mis) {
    // Matched by pool index and not by address, so a caller still holding an object from before a
    // Load finds the mission that took its place.
    const std::int32_t id = mis.GetIndex();
    const auto it = std::find_if(_currentMissions.begin(), _currentMissions.end(),
                                 [id](const auto& m) { return m->GetIndex() == id; });
    if (it == _currentMissions.end()) {
        engine::Log::Error("MissionsController: no mission with pool index " + std::to_string(id) + " to replace");
        return;
    }
    // Free what earlier replacements retired; `mis` itself stays alive.
    std::vector<std::unique_ptr<MissionBase>> keep;
    // `mis` may itself be among the retired ones if the list was reloaded since the caller got it.
    // The assignment below destroys whatever was not moved to `keep`.
    for (auto& r : _retired)
        if (r.get() == static_cast<MissionBase*>(&mis)) keep.push_back(std::move(r));
    _retired = std::move(keep);
    const int slot = static_cast<int>(it - _currentMissions.begin());
    // With exactly one mission completed, the replacement is fixed instead of drawn: 10 tickets to
    // use, for 3 Energy and 9 trophies.
    if (SaveController::GetCompleteMissions() == 1) {
        const SaveMission ticket = Fixed(MissionType::UseBonusses, static_cast<int>(MissionsBonus::Ticket),
                                         "useBonuses_ticket_accumulate", 10, bonuses::Energy, 3, 9,
                                         kTicketMissionIndex);
        std::unique_ptr<MissionBase> mission = GetMissions(ticket._MissionType);
        mission->Load(ticket, ticket.Index);
        Unsubscribe(**it);
        _retired.push_back(std::move(*it));
        *it = std::move(mission);
        Save();
        return;
    }
    CreateTask(1, false, true, slot);
}

// ---- Counting ----------------------------------------------------------------------

void MissionsController::UpdateValue(const UpdateMissionData& message) {
    if (!economy::ServerTime::IsKnown()) return;
    // Returns at once when the missions are loaded; otherwise it loads them late, so that a
    // message arriving first still counts. If the save is not ready, isLoad stays false and the
    // message is dropped.
    Init();
    if (!isLoad) return;
    // Each mission gets the message, and the list is saved once after the last of them.
    for (const auto& mission : _currentMissions) mission->UpdateValue(message);
    Save();
}

// ---- Star catcher -------------------------------------------------------------------

persistence::MainContainer MissionsController::StarCatcherSettings() {
    // Returned by value: callers keep it in a local, since Step points into it.
    const std::shared_ptr<persistence::StarsCatcherSettings> settings = persistence::Misc::GetstarsCatcher();
    return settings ? settings->Containers : persistence::MainContainer{};
}

// The end is not compared with the clock, so a period counts as running until ClearBonusTimer
// stores -1.
bool MissionsController::IsMultiplierRunning() { return SaveController::GetTimerMultiplierStarsTimer() > 0; }

int MissionsController::StarMultiplier() { return IsMultiplierRunning() ? MultiplierStep() : 1; }

int MissionsController::MultiplierStep() {
    const persistence::MainContainer settings = StarCatcherSettings();
    const persistence::ImprovementSetting* step = Step(settings, 0, SaveController::GetUpgradeMultiplierIndex());
    // A negative Improvement gives 0, and 1 applies when no steps are authored.
    return step ? std::max(RoundEven(step->Improvement), 0) : 1;
}

bool MissionsController::HasTrophyMultiplier() { return SaveController::IsTrophyMultiplier(); }

int MissionsController::TrophiesPaid(const IMission& mission) {
    const int amount = mission.GetTroffey().quantity;
    return HasTrophyMultiplier() ? amount * 2 : amount;
}

// Turns trophies into star-multiplier time. With a threshold of 100, 130 trophies leave 30; a
// duration step of 0.5 and a default timer of 24 add 12 hours, 43200 seconds. One call spends the
// threshold once.
void MissionsController::CheckTrophies() {
    _Multiplier.Reload();
    const persistence::MainContainer settings = StarCatcherSettings();
    const int trophies = SaveController::GetTrophies();
    if (static_cast<float>(trophies) >= settings.MainTrophies) {
        SaveController::UpdateTrophies(trophies - RoundEven(settings.MainTrophies));
        const std::int32_t now = economy::ServerTime::Now();
        const std::int32_t end = SaveController::GetTimerMultiplierStarsTimer();
        // A running period is extended from its end, so its remaining time is kept: 600 seconds
        // left plus 43200 make 43800. A past end or -1 starts from now.
        const std::int64_t base = end > now ? end : now;
        const persistence::ImprovementSetting* step = Step(settings, 1, SaveController::GetUpgradeDurationIndex());
        if (step == nullptr)
            engine::Log::Error("MissionsController: the star catcher has no duration steps; factor 1 is used");
        const double hours = (step ? step->Improvement : 1.0) * settings.StarscatcherDefaultTimer;
        SaveController::SetTimerMultiplierStars(static_cast<int>(base + std::llround(hours * 3600.0)));
        // The Reload above ran before the new end was saved, so another is needed before the hook
        // and the subscription.
        _Multiplier.Reload();
        if (_viewStartTimer) _viewStartTimer();
    }
    // Also reached when no trophies were spent, so a period started earlier gets its countdown
    // attached again.
    if (IsMultiplierRunning())
        if (auto* timers = economy::TimerManager::Instance()) timers->Subscribe(_Multiplier);
}

void MissionsController::ClearBonusTimer() {
    // -1 makes IsMultiplierRunning false, and CheckTrophies then counts the next period from the
    // current time.
    SaveController::SetTimerMultiplierStars(-1);
    _Multiplier.Reload();
}

// ---- Queries and badges --------------------------------------------------------------

bool MissionsController::IsCompleteMission() const {
    // Unlike IsCompleteMissions, leaves out missions already viewed. Both are false for an empty
    // list.
    return std::any_of(_currentMissions.begin(), _currentMissions.end(),
                       [](const auto& m) { return m->IsComplete() && !m->IsView() && !m->isGive(); });
}

bool MissionsController::IsCompleteMissions() const {
    return std::any_of(_currentMissions.begin(), _currentMissions.end(),
                       [](const auto& m) { return m->IsComplete() && !m->isGive(); });
}

void MissionsController::AddNew(bool flag) {
    // Set before the refresh, so that a HUD hook asking isAddNew sees the new value.
    _addNew = flag;
    RefreshHud();
}

std::vector<IMission*> MissionsController::GetCurrentMission() const {
    // The controller keeps ownership. A replaced mission lives on in _retired only until a later
    // AddedMission or Load frees it, so callers should fetch the list again instead of storing it.
    std::vector<IMission*> list;
    for (const auto& m : _currentMissions) list.push_back(m.get());
    return list;
}

void MissionsController::ForceComplete() {
    for (const auto& m : _currentMissions) m->ForceComplete();
    Save();
    RefreshHud();
}

void MissionsController::SendAnalytic(int tr, const std::string& type) {
    platform::AnalyticEvents::MissionCollected(tr, type, SaveController::GetCompleteMissions());
}

void MissionsController::DebugCreateTask() {
    // The same steps as a first start in Init, without its guards, so it also replaces missions in
    // progress.
    CreateFirstTask();
    Save();
    Load();
    RefreshHud();
}

// ---- Hooks and lifetime ------------------------------------------------------------------

void MissionsController::SetUpdateHud(std::function<void()> updateHud) {
    _updateHud = std::move(updateHud);
    // The countdown holds its own copy, so the hook must be changed through this setter to reach
    // both. It is copied from the member because the parameter has been moved from.
    _Multiplier.updateHud = _updateHud;
}

void MissionsController::RefreshHud() const {
    if (_updateHud) _updateHud();
}

void MissionsController::Unsubscribe(core::TimeCounter& counter) {
    engine::Engine* engine = engine::Engine::TryCurrent();
    // Also reached from OnDestroy, when the engine may be gone or quitting; there is then nothing
    // to detach from.
    if (engine == nullptr || engine->IsQuitting()) return;
    if (auto* manager = engine->FindObjectOfType<economy::TimerManager>(true))
        if (manager->HasSubscribe(counter)) manager->UnSubscribe(counter);
}

void MissionsController::UnsubscribeAll() {
    for (const auto& m : _currentMissions) Unsubscribe(*m);
}

void MissionsController::OnDestroy() {
    // The manager must not keep countdowns that die with this controller.
    UnsubscribeAll();
    // Retired missions were detached on retirement; this covers one whose countdown was attached
    // again since.
    for (const auto& m : _retired) Unsubscribe(*m);
    Unsubscribe(_Multiplier);
}

}  // namespace missions
