// MissionsController: the player's three missions, their generation from
// the authored pool ("MissionsSettings"), their counting from the match's
// messages, collection and the end of the rests, and the star catcher (the
// trophies that start a star-multiplier period, MultiplierStars).
//
// Called by the game controller (Init when the map opens), the match
// (UpdateValue through MatchReports), the mission rows and the missions
// window (Complete, Delete, AddNew, CheckTrophies), the HUD (the mission
// badges) and the developer console. The saved list (SaveController's
// UserMissions) is looked up afresh at every use and written back whole
// with SetMissions; no pointer into the saved record is kept.
//
// Nothing is loaded or counted while the server clock is unknown. Main
// thread. A scene singleton; it owns the mission objects, and unsubscribes
// their countdowns before they go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "missions/IMission.h"
#include "missions/MissionBase.h"
#include "missions/MultiplierStars.h"
#include "persistence/SaveMission.h"
#include "persistence/StarsCatcherSettings.h"
#include "persistence/UserMissions.h"

namespace missions {

struct UpdateMissionData;

class MissionsController : public core::Singleton<MissionsController> {
public:
    static constexpr const char* kWindowId = "Window:Missions";
    // The pool entry the first collection ever is replaced by.
    static constexpr std::int32_t kTicketMissionIndex = 12;

    // Load or create the missions (once per run, with the game loaded and
    // the server clock known).
    void Init();
    void Load();
    void Save();
    void UpdateValue(const UpdateMissionData& message);

    void CreateFirstTask();
    void CreateTask(int indexOffset, bool isCreated, bool insert, int index);
    void AddMissions(persistence::SaveMission saveMission, int i, bool insert, int index);
    // `value` rounded to a multiple of `step` (nearest, halves to even, the
    // quotient in single precision); unchanged for step 0 or a multiple.
    [[nodiscard]] static std::int32_t GetTargetValue(std::int32_t value, std::int32_t step);
    // The mission made from pool `entry` at position `i` with the goal draw
    // `drawnGoal` (before rounding) and reward `rewardPick` (the entry's
    // position in `rewards`). Throws std::invalid_argument for an entry
    // with fewer than two ranges or no rewards.
    [[nodiscard]] static persistence::SaveMission MakeMission(persistence::SaveMission entry, std::int32_t i,
                                                              std::int32_t drawnGoal, std::size_t rewardPick);
    // An empty mission object of the kind; null for None and unknown kinds.
    [[nodiscard]] static std::unique_ptr<MissionBase> GetMissions(persistence::MissionType type);

    void AddedMission(IMission& mis);
    void CheckTrophies();
    void ClearBonusTimer();
    [[nodiscard]] bool IsCompleteMission() const;
    [[nodiscard]] bool IsCompleteMissions() const;
    void AddNew(bool flag);
    [[nodiscard]] bool isAddNew() const { return _addNew; }
    [[nodiscard]] std::vector<IMission*> GetCurrentMission() const;
    [[nodiscard]] bool CanView() const { return isLoad; }
    void ForceComplete();
    static void SendAnalytic(int tr, const std::string& type);
    void DebugCreateTask();

    // The star-multiplier countdown (listened to by the missions and
    // inventory windows).
    [[nodiscard]] MultiplierStars& Multiplier() { return _Multiplier; }
    // A star-multiplier period is running (saved end above 0).
    [[nodiscard]] static bool IsMultiplierRunning();
    // Stars counted per star won in a match started now: the current
    // multiplier step's Improvement, rounded, while a period runs; else 1.
    [[nodiscard]] static int StarMultiplier();
    // The current multiplier step's Improvement rounded (halves to even),
    // whether or not a period runs: what a star counts in a match whose
    // record says the period ran at its start (IsActivateStarcatcherTimer).
    [[nodiscard]] static int MultiplierStep();
    // The player owns the trophy multiplier (mission trophies count double).
    [[nodiscard]] static bool HasTrophyMultiplier();
    // The trophies a mission pays, doubled with the trophy multiplier.
    [[nodiscard]] static int TrophiesPaid(const IMission& mission);
    // The authored star-catcher settings (defaults when the resource is
    // missing).
    [[nodiscard]] static persistence::MainContainer StarCatcherSettings();

    // Installed at start-up: the HUD refresh.
    void SetUpdateHud(std::function<void()> updateHud);
    // Installed by the missions window: a star-multiplier period has started.
    void SetViewStartTimer(std::function<void()> viewStartTimer) { _viewStartTimer = std::move(viewStartTimer); }
    // Installed by the missions window's registration: creates the window
    // at Init (the window then runs its own Init).
    void SetCreateWindow(std::function<void()> createWindow) { _createWindow = std::move(createWindow); }
    // Installed at start-up: the reverse screen transition the missions
    // window plays on closing (runs `complete` when it has covered the screen).
    std::function<void(std::function<void()>)> showTransitionReverse;
    // Tests only: forget the loaded flag so that Init runs again.
    void ResetLoadedForTests() { isLoad = false; }

    // Refreshes the HUD through the installed hook.
    void RefreshHud() const;

protected:
    void OnDestroy() override;

private:
    static std::optional<persistence::UserMissions> SavedMissions();
    void UnsubscribeAll();
    static void Unsubscribe(core::TimeCounter& counter);

    std::vector<std::unique_ptr<MissionBase>> _currentMissions;
    // Missions replaced while one of their own methods runs; freed at the
    // next replacement or load.
    std::vector<std::unique_ptr<MissionBase>> _retired;
    bool isLoad = false;
    MultiplierStars _Multiplier;
    bool _addNew = false;
    std::function<void()> _updateHud;
    std::function<void()> _viewStartTimer;
    std::function<void()> _createWindow;
};

}  // namespace missions
