// AdminRewars: one reward sent by an administrator through the cloud
// (kind and plain amount). Crediting it belongs to the economy.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "persistence/Bonuses.h"

namespace persistence {

struct AdminRewars {
    bonuses bonus = bonuses::ExtraTry;
    std::int32_t quantity = 0;
};

void to_json(nlohmann::json& j, const AdminRewars& r);
void from_json(const nlohmann::json& j, AdminRewars& r);

}  // namespace persistence
