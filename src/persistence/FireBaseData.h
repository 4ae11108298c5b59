// FireBaseData: the raw user record ({gameId, data}) that a whole-record
// write of the cloud session would store under the user's node.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "persistence/UserData.h"

namespace persistence {

struct FireBaseData {
    std::string gameId;
    UserData data;
};

void to_json(nlohmann::json& j, const FireBaseData& d);
void from_json(const nlohmann::json& j, FireBaseData& d);

}  // namespace persistence
