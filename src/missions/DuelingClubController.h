// DuelingClubController: the dueling club, a timed race against a simulated
// rival. The player starts a task (CreateTask: a number of correct answers,
// stars, wins or coins); the rival's progress grows with the server clock
// from the start to a drawn end time; the player's grows with the reports
// of the match (UpdateTaskValue(type, count)). Settling (UpdateTaskValue())
// pays 100 coins when the player got there first and drops the task when
// the rival did. One task at a time, kept in the saved record
// (SaveController's _CurrentTask), looked up afresh at every use.
//
// Called at start-up (Init), by the match (the answers, the finish dialog),
// by the inventory window's refresh (settling) and the dueling club window
// (CreateTask). The rival's coin step range is authored in the resource
// "DuelingClubSettings" ({"coefficientCoins": {"x": .., "y": ..}}). Main
// thread; a scene singleton.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/Singleton.h"
#include "persistence/DuelTypeTask.h"
#include "persistence/IntPair.h"
#include "persistence/UserDuelTask.h"

namespace missions {

class DuelingClubController : public core::Singleton<DuelingClubController> {
public:
    // The prize of a won duel: 100 coins.
    static constexpr int kPrizeCoins = 100;

    // Start-up: reads the coin step range and draws the coin step.
    void Init();
    // A new task, unless one is running.
    void CreateTask();
    // The player's progress in a running task of `type`.
    void UpdateTaskValue(persistence::DuelTypeTask type, int count);
    // Settles the race (see the header comment).
    void UpdateTaskValue();
    void Clear();
    void RandomCoeff();
    // The rival's progress at the last settle.
    [[nodiscard]] int BotResult() const { return _botResult; }
    // The saved task, a copy; none when no task is saved.
    [[nodiscard]] static std::optional<persistence::UserDuelTask> CurrentTask();
    // The finish dialog's reports: Stars (stars won), GamesCount (1) and,
    // after a win, Coins (coins won) and Winners (1).
    void ReportMatchEnd(bool isWin, int stars, int coins);

    // The rival's advance is limited to this many seconds after the start
    // within this run; -1: unlimited.
    float Online = -1.0f;
    [[nodiscard]] persistence::IntPair CoefficientCoins() const { return _coefficientCoins; }
    [[nodiscard]] int CurrentCoinsCoff() const { return _currentCoinsCoff; }
    void SetUpdateHud(std::function<void()> updateHud) { _updateHud = std::move(updateHud); }

    // The drawn parts of a task: a (minutes of rival advance), b (type
    // index), r (end-time factor less 0.9), c (count per match played).
    struct Draw {
        int a = 5;
        int b = 0;
        float r = 0.0f;
        int c = 1;
    };
    // A task from `draw` at server time `now` after `matches` matches.
    [[nodiscard]] static persistence::UserDuelTask MakeTask(const Draw& draw, std::int32_t now, int matches);
    // Starts a task from `draw` (tests and CreateTask).
    void CreateTask(const Draw& draw);

private:
    persistence::IntPair _coefficientCoins{10, 50};
    int _currentCoinsCoff = 10;
    int _botResult = 0;
    std::function<void()> _updateHud;
};

}  // namespace missions
