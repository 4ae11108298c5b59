// UserMissions: the player's current missions in slot order, with the
// generation bookkeeping the missions controller keeps beside them.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/SaveMission.h"

namespace persistence {

struct UserMissions {
    std::int32_t EndTime = 0;     // not read
    bool useTimer = false;
    std::int32_t LastNimber = 0;  // not read
    std::vector<SaveMission> _Missions;
};

void to_json(nlohmann::json& j, const UserMissions& m);
void from_json(const nlohmann::json& j, UserMissions& m);

}  // namespace persistence
