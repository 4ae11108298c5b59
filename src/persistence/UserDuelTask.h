// UserDuelTask: the dueling-club task of the player (kind, running flag,
// goal and progress, period, previous result, rewards).
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/DuelTypeTask.h"
#include "persistence/RewardParams.h"

namespace persistence {

struct UserDuelTask {
    DuelTypeTask _DuelTypeTask = DuelTypeTask::CorrectAnswer;
    bool isStart = false;
    std::int32_t Count = 0;
    std::int32_t CurrentCount = 0;
    std::int32_t StartTime = 0;  // unix seconds
    std::int32_t EndTime = 0;    // unix seconds
    std::int32_t PreviusResult = 0;
    std::vector<RewardParams> _duelReward;
};

void to_json(nlohmann::json& j, const UserDuelTask& t);
void from_json(const nlohmann::json& j, UserDuelTask& t);

}  // namespace persistence
