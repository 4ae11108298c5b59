// RewardParams JSON form.
#include "persistence/RewardParams.h"

#include "persistence/JsonRead.h"

namespace persistence {

// Stores a reward as a JSON object. The kind is written as its number, which makes the enum's
// values part of the saved format, and the amount goes out as SafeInt's masked triple.
void to_json(nlohmann::json& j, const RewardParams& r) {
    j = nlohmann::json{{"bonus", static_cast<std::int32_t>(r.bonus)},
                       {"quantity", r.quantity},
                       {"collectionType", r.collectionType},
                       {"MinMax", r.MinMax}};
}

void from_json(const nlohmann::json& j, RewardParams& r) {
    json_read::RequireObject(j, "a reward");
    // Without a "bonus" member the kind stays at the default, ExtraTry.
    r = RewardParams{};
    json_read::Field(j, "bonus", r.bonus);
    json_read::Field(j, "quantity", r.quantity);
    json_read::Field(j, "collectionType", r.collectionType);
    json_read::Field(j, "MinMax", r.MinMax);
}

}  // namespace persistence
