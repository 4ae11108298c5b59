// ItemShop JSON form (catalogue element).
#include "persistence/ItemShop.h"

#include "persistence/JsonRead.h"

namespace persistence {

// The enumerations are cast to the 32-bit numbers that json_read expects, while rewards and the
// masked amounts convert through their own to_json. nlohmann::json sorts object members by key, so
// the order here does not show in the text.
void to_json(nlohmann::json& j, const ItemShop& item) {
    j = nlohmann::json{{"ShopItem", static_cast<std::int32_t>(item.ShopItem)},
                       {"Name", item.Name},
                       {"HardBonus", static_cast<std::int32_t>(item.HardBonus)},
                       {"rewards", item.rewards},
                       {"hardValue", item.hardValue},
                       {"Quantity", item.Quantity},
                       {"Dependence", item.Dependence},
                       {"Sale", item.Sale},
                       {"fold", item.fold},
                       {"Timer", item.Timer}};
}

void from_json(const nlohmann::json& j, ItemShop& item) {
    json_read::RequireObject(j, "a catalogue item");
    // Drops whatever the item held before; a missing ShopItem then reads as None and a missing
    // HardBonus as ExtraTry, the defaults of the struct.
    item = ItemShop{};
    json_read::Field(j, "ShopItem", item.ShopItem);
    json_read::Field(j, "Name", item.Name);
    json_read::Field(j, "HardBonus", item.HardBonus);
    json_read::Field(j, "rewards", item.rewards);
    json_read::Field(j, "hardValue", item.hardValue);
    json_read::Field(j, "Quantity", item.Quantity);
    json_read::Field(j, "Dependence", item.Dependence);
    json_read::Field(j, "Sale", item.Sale);
    json_read::Field(j, "fold", item.fold);
    json_read::Field(j, "Timer", item.Timer);
}

}  // namespace persistence
