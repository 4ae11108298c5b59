// ShopSetting JSON form.
#include "persistence/ShopSetting.h"

#include "persistence/JsonRead.h"

namespace persistence {

// The inner braces form one key and value pair, which the library builds into an object rather
// than a two-element array.
void to_json(nlohmann::json& j, const ShopSetting& s) { j = nlohmann::json{{"itemShop", s.itemShop}}; }

void from_json(const nlohmann::json& j, ShopSetting& s) {
    json_read::RequireObject(j, "the catalogue");
    s = ShopSetting{};
    json_read::Field(j, "itemShop", s.itemShop);
}

}  // namespace persistence
