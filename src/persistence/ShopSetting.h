// ShopSetting: the item catalogue, read from the resource "ShopSetting"
// (top-level object with the array "itemShop"), held by Misc, never written.
#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/ItemShop.h"

namespace persistence {

struct ShopSetting {
    std::vector<ItemShop> itemShop;  // authored order
};

void to_json(nlohmann::json& j, const ShopSetting& s);
void from_json(const nlohmann::json& j, ShopSetting& s);

}  // namespace persistence
