// IntPair JSON form.
#include "persistence/IntPair.h"

#include "persistence/JsonRead.h"

namespace persistence {

void to_json(nlohmann::json& j, const IntPair& p) { j = nlohmann::json{{"x", p.x}, {"y", p.y}}; }

void from_json(const nlohmann::json& j, IntPair& p) {
    json_read::RequireObject(j, "a pair");
    // Resets the pair first, so a missing x or y reads as 0 instead of keeping the old value.
    p = IntPair{};
    json_read::Field(j, "x", p.x);
    json_read::Field(j, "y", p.y);
}

}  // namespace persistence
