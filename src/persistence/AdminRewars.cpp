// AdminRewars JSON form.
#include "persistence/AdminRewars.h"

#include "persistence/JsonRead.h"

namespace persistence {

// Converts a reward to and from a JSON object, storing the kind as its enum number; reading resets
// the target first, so a missing key means ExtraTry or 0.
void to_json(nlohmann::json& j, const AdminRewars& r) {
    j = nlohmann::json{{"bonus", static_cast<std::int32_t>(r.bonus)}, {"quantity", r.quantity}};
}

void from_json(const nlohmann::json& j, AdminRewars& r) {
    json_read::RequireObject(j, "an administrator reward");
    r = AdminRewars{};
    json_read::Field(j, "bonus", r.bonus);
    json_read::Field(j, "quantity", r.quantity);
}

}  // namespace persistence
