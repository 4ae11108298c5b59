// DuelingClubController: the dueling club's race.
#include "missions/DuelingClubController.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "economy/RewardController.h"
#include "economy/ServerTime.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "persistence/SaveController.h"

namespace missions {
namespace {

using persistence::DuelTypeTask;
using persistence::SaveController;
using persistence::UserDuelTask;

// Runs a race between the player's saved count and a rival whose progress is worked out from the
// server clock at each settle. CreateTask turns random draws into a goal, a prize and an end time
// and stores them as the saved task. The match's reports then add to the player's count, and the
// settling overload of UpdateTaskValue compares both sides and ends the race. Tasks are handled as
// copies of the saved record, so a change must be written back to last. The advance limit and the
// coin step live in this object, outside the saved task.
const char* TypeName(DuelTypeTask type) {
    switch (type) {
        case DuelTypeTask::CorrectAnswer: return "CorrectAnswer";
        case DuelTypeTask::Stars: return "Stars";
        case DuelTypeTask::Winners: return "Winners";
        case DuelTypeTask::Coins: return "Coins";
        case DuelTypeTask::GamesCount: return "GamesCount";
    }
    return "Unknown";
}

}  // namespace

// Returns a copy, so editing the result does not alter the save; callers that change it pass it to
// SetUserDuelTask.
std::optional<UserDuelTask> DuelingClubController::CurrentTask() {
    if (const UserDuelTask* task = SaveController::GetCurrentDuelTask()) return *task;
    return std::nullopt;
}

// Without the resource, the range stays as it is. The step is drawn in either case, so the first
// settle of a coin race has one.
void DuelingClubController::Init() {
    if (const std::optional<std::string> text = engine::Resources::LoadText("DuelingClubSettings")) {
        // With exceptions turned off, malformed text gives a discarded value; is_object() is then
        // false and the error branch below keeps the present range.
        const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
        const nlohmann::json* range = j.is_object() && j.contains("coefficientCoins") ? &j["coefficientCoins"] : nullptr;
        // Both ends must be integers, with y strictly above x and x not negative. A range such as
        // 20..20 is refused.
        if (range != nullptr && range->is_object() && range->value("x", nlohmann::json()).is_number_integer() &&
            range->value("y", nlohmann::json()).is_number_integer() && (*range)["y"].get<int>() > (*range)["x"].get<int>() &&
            (*range)["x"].get<int>() >= 0) {
            _coefficientCoins = {(*range)["x"].get<int>(), (*range)["y"].get<int>()};
        } else {
            engine::Log::Error("DuelingClubController: \"DuelingClubSettings\" has no valid coefficientCoins; 10..50 is used");
        }
    }
    RandomCoeff();
}

void DuelingClubController::RandomCoeff() {
    _currentCoinsCoff = engine::Random::Range(_coefficientCoins.x, _coefficientCoins.y);
}

UserDuelTask DuelingClubController::MakeTask(const Draw& draw, std::int32_t now, int matches) {
    UserDuelTask task;
    // The goal grows with the matches played: a draw of 10 after 3 matches asks for 30 units. With
    // no matches the goal is 0 and EndTime equals StartTime.
    task.Count = draw.c * matches;
    task.isStart = true;
    task.StartTime = now;
    persistence::RewardParams prize;
    prize.bonus = persistence::bonuses::Coins;
    prize.quantity = kPrizeCoins;
    task._duelReward = {prize};
    // Seconds the rival is given per unit of each kind. The position in this table is what the
    // draw's b selects, so reordering the rows changes which kind a draw gives.
    static constexpr std::pair<DuelTypeTask, int> kinds[] = {{DuelTypeTask::CorrectAnswer, 30},
                                                             {DuelTypeTask::Stars, 120},
                                                             {DuelTypeTask::Winners, 600},
                                                             {DuelTypeTask::Coins, 600},
                                                             {DuelTypeTask::GamesCount, 120}};
    // The clamp keeps a directly supplied draw inside the five rows.
    const auto& [type, secondsPerUnit] = kinds[std::clamp(draw.b, 0, 4)];
    task._DuelTypeTask = type;
    // For 30 stars and r = 0.3 the rival needs (0.3 + 0.9) * 120 * 30 = 4320 seconds. The fraction
    // of a second is cut off.
    task.EndTime = now + static_cast<std::int32_t>((draw.r + 0.9) * secondsPerUnit * task.Count);
    return task;
}

// Tests for a running task itself, because this overload can also be called directly with a chosen
// draw.
void DuelingClubController::CreateTask(const Draw& draw) {
    if (const std::optional<UserDuelTask> task = CurrentTask(); task && task->isStart) return;
    if (!economy::ServerTime::IsKnown()) {
        engine::Log::Warning("DuelingClubController: no server clock yet; no task started");
        return;
    }
    // Minutes to seconds: a = 7 lets the rival advance for 420 seconds. Set after the checks
    // above, so a refused start leaves the running task's limit alone.
    Online = static_cast<float>(draw.a) * 60.0f;
    SaveController::SetUserDuelTask(MakeTask(draw, economy::ServerTime::Now(), SaveController::GetQuizCounter()));
}

void DuelingClubController::CreateTask() {
    // Checked before drawing, so a refused call uses up no random numbers.
    if (const std::optional<UserDuelTask> task = CurrentTask(); task && task->isStart) return;
    Draw draw;
    draw.a = engine::Random::Range(5, 15);
    draw.b = engine::Random::Range(0, 4);
    draw.r = engine::Random::Range(0.0f, 0.7f);
    draw.c = engine::Random::Range(1, 24);
    CreateTask(draw);
}

// A report of another kind, or one without a running task, is ignored. The count may pass the
// goal; the race is decided later, when it is settled.
void DuelingClubController::UpdateTaskValue(DuelTypeTask type, int count) {
    std::optional<UserDuelTask> task = CurrentTask();
    if (!task || !task->isStart || task->_DuelTypeTask != type) return;
    task->CurrentCount += count;
    engine::Log::Error(std::string("Update task ") + TypeName(type) + " _ " + std::to_string(task->CurrentCount));
    SaveController::SetUserDuelTask(*task);
}

void DuelingClubController::UpdateTaskValue() {
    // Needs both the loaded save and the server clock, since the rival's progress is the time
    // elapsed since the saved start.
    if (!SaveController::IsLoad() || !economy::ServerTime::IsKnown()) return;
    std::optional<UserDuelTask> task = CurrentTask();
    if (!task || !task->isStart) return;
    const std::int64_t now = economy::ServerTime::Now();
    // Once the limit has passed, the rival's result is left as it was, but the player's count is
    // still tested below. A limit of zero or less means no limit.
    if (Online <= 0.0f || static_cast<double>(now) < task->StartTime + static_cast<double>(Online)) {
        const double span = static_cast<double>(task->EndTime) - task->StartTime;
        // A task with no span (nothing to count) has the rival at its end.
        const double p = span > 0.0 ? std::clamp(task->Count * (static_cast<double>(now) - task->StartTime) / span,
                                                 0.0, static_cast<double>(task->Count))
                                    : static_cast<double>(task->Count);
        // With a goal of 30, start 1000 and end 5320, the time 3160 is halfway and gives 15.
        _botResult = static_cast<int>(std::nearbyint(p));
        // The rival is tested before the player, so the rival wins when both have reached the
        // goal. This also comes before the coin step, which therefore cannot hold back the finish.
        if (_botResult >= task->Count) {
            Clear();
            return;
        }
        if (task->_DuelTypeTask == DuelTypeTask::Coins) {
            // Makes the rival's coins rise in jumps. With a last result of 100 and a step of 30, a
            // computed 120 still shows 100, while 135 shows 135 and becomes the new base. The base
            // is kept in the saved task.
            if (_botResult < task->PreviusResult + _currentCoinsCoff) _botResult = task->PreviusResult;
            else task->PreviusResult = _botResult;
            SaveController::SetUserDuelTask(*task);
            RandomCoeff();
        }
        if (p >= task->Count) {
            Clear();
            return;
        }
    }
    // Reached when the rival has not finished, or when its advance limit has passed.
    if (task->CurrentCount >= task->Count) {
        if (economy::RewardController* rewards = economy::RewardController::Instance()) {
            try {
                rewards->ApplyReward(task->_duelReward);
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("DuelingClubController: the prize was refused: ") + e.what());
            }
        }
        // The task is dropped whether or not the prize was accepted, so the next settle finds no
        // race to pay for.
        SaveController::ClearDuelTask();
        if (_updateHud) _updateHud();
    }
}

// Ends the race without a prize and puts the advance limit back to unlimited.
void DuelingClubController::Clear() {
    SaveController::ClearDuelTask();
    Online = -1.0f;
}

// A task has one kind, so at most one of these reports changes it. After a loss, stars and the
// played game still count, but coins and the win do not.
void DuelingClubController::ReportMatchEnd(bool isWin, int stars, int coins) {
    UpdateTaskValue(DuelTypeTask::Stars, stars);
    if (isWin) {
        UpdateTaskValue(DuelTypeTask::Coins, coins);
        UpdateTaskValue(DuelTypeTask::Winners, 1);
    }
    UpdateTaskValue(DuelTypeTask::GamesCount, 1);
}

}  // namespace missions
