// LocationSettings: the authored map description (resource
// "locationSettings"): locations, and per location its cells with their
// kind, price, reward and the cells a gateway opens. Held by Misc; the map
// reads it; never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/RewardParams.h"

namespace persistence {

enum class CellType : std::int32_t {
    Cell = 0,     // bought with stars
    Gift = 1,     // a chest bought with stars or coins
    GateWay = 2,  // the exit, bought with keys
};

struct Param {
    bool foldOut = false;  // authoring only
    std::string ID;        // object name of the cell in the location template
    CellType _CellType = CellType::Cell;
    std::vector<RewardParams> sale;    // the price
    std::vector<RewardParams> reward;  // what buying gives
    std::vector<std::string> OpenCells;
};

struct Locate {
    std::string LocationID;
    std::vector<Param> _Param;
};

struct LocationSettings {
    std::vector<Locate> _Locates;
};

void from_json(const nlohmann::json& j, Param& p);
void from_json(const nlohmann::json& j, Locate& l);
void from_json(const nlohmann::json& j, LocationSettings& s);

}  // namespace persistence
