// ItemShop: one catalogue item (section, identifier, sold bonus, pack
// rewards, price, amount, linked item, sale, offer duration).
//
// A value record: every reader gets a copy out of the catalogue. The
// default-constructed item is the "not found" answer of id lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/Bonuses.h"
#include "persistence/RewardParams.h"
#include "persistence/SafeInt.h"
#include "persistence/TypeOffer.h"

namespace persistence {

struct ItemShop {
    TypeOffer ShopItem = TypeOffer::None;
    std::string Name;
    bonuses HardBonus = bonuses::ExtraTry;
    std::vector<RewardParams> rewards;
    SafeInt hardValue;      // price in coins of Quantity units of HardBonus
    SafeInt Quantity;
    std::string Dependence;  // Name of a linked item
    std::int32_t Sale = 0;   // percent
    bool fold = false;       // authoring only
    std::int32_t Timer = 0;  // hours of a timed offer
};

void to_json(nlohmann::json& j, const ItemShop& item);
void from_json(const nlohmann::json& j, ItemShop& item);

}  // namespace persistence
