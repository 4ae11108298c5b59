// MissionSettings: the authored mission pool (resource "MissionsSettings"),
// a list of SaveMission entries with their ranges. Held by Misc; the
// missions controller generates missions from it; never written.
#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/SaveMission.h"

namespace persistence {

struct MissionSettings {
    std::vector<SaveMission> missions;
};

void from_json(const nlohmann::json& j, MissionSettings& s);

}  // namespace persistence
