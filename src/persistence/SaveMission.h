// SaveMission: one mission, as an authored pool entry or as a saved mission
// of the player (kind, goal text key, rest deadline, targets, ranges,
// progress, reward, trophies, pool index). TargetsContainer is one authored
// target range. Meaning belongs to the missions; here it is only stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/IntPair.h"
#include "persistence/RewardParams.h"

namespace persistence {

enum class MissionType : std::int32_t {
    None = 0,
    CorrectAnswer = 1,
    UseBonusses = 2,
    Collect = 3,
    QuizStatus = 4,
};

struct TargetsContainer {
    IntPair Target;          // x = minimum, y = maximum
    std::int32_t Step = 0;   // 0: no rounding
};

struct SaveMission {
    MissionType _MissionType = MissionType::None;
    std::string LocalizeID;
    std::int32_t RestoreTime = 0;
    std::vector<std::int32_t> Targets;
    std::vector<TargetsContainer> MinMax;
    IntPair TroffeiMinMax;
    std::int32_t Step = 0;
    std::int32_t CurrentCount = 0;
    std::int32_t isGive = 0;
    // Sub-kinds of the mission kinds, stored as their numbers.
    std::int32_t _CorrectType = 0;
    std::int32_t _MissionsBonus = 0;
    std::int32_t _collectType = 0;
    std::int32_t _quizStatus = 0;
    std::vector<RewardParams> rewards;
    std::string Name;
    RewardParams Trophies;
    std::vector<std::string> _localizeParams;
    std::int32_t Index = 0;
    bool isView = false;
};

// General JSON form (the backup file and the authored mission pool).
void to_json(nlohmann::json& j, const TargetsContainer& t);
void from_json(const nlohmann::json& j, TargetsContainer& t);
void to_json(nlohmann::json& j, const SaveMission& m);
void from_json(const nlohmann::json& j, SaveMission& m);

}  // namespace persistence
