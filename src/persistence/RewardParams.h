// RewardParams: one reward (kind, masked amount, granted collection item,
// amount range for mission generation). A value record, copied, never shared.
//
// Read from the catalogue and mission pool, stored in saved missions and duel
// tasks. JSON members are the field names; `quantity` is a SafeInt object and
// `MinMax` an {x, y} object. Crediting rewards belongs to the economy.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "persistence/Bonuses.h"
#include "persistence/IntPair.h"
#include "persistence/SafeInt.h"

namespace persistence {

struct RewardParams {
    bonuses bonus = bonuses::ExtraTry;
    SafeInt quantity;
    std::string collectionType;  // read only for Frame rewards
    IntPair MinMax;              // x = minimum, y = maximum amount
};

void to_json(nlohmann::json& j, const RewardParams& r);
void from_json(const nlohmann::json& j, RewardParams& r);

}  // namespace persistence
