// UserData: the player's figures as a whole-node copy for the cloud, all as
// text. SaveController::GetUserData fills the five counters.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

struct UserData {
    std::string UserID;
    std::string Stars;
    std::string Coins;
    std::string FiftyFifty;
    std::string ExtraTry;
    std::string Immunity;
    std::string Energy;
};

void to_json(nlohmann::json& j, const UserData& d);
void from_json(const nlohmann::json& j, UserData& d);

}  // namespace persistence
