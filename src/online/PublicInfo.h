// PublicInfo: the player's public card ("public_info"), written by the game
// before each search for a match under Users/<uid> and copied by the
// matchmaking service into every room seat; read to show a seat.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace online {

struct PublicInfo {
    std::string fb_id;        // social-network user id; empty when not linked
    bool extra_try = false;   // the extra try runs
    std::string Frame;        // avatar frame id
    bool useTicket = false;   // holds the energy ticket
    std::string user_photo;   // picture address
    int avatar_index = 0;     // default avatar picture

    [[nodiscard]] nlohmann::json ToJson() const;
    // Throws RecordError when a field is missing or of the wrong kind.
    static PublicInfo FromJson(const nlohmann::json& json);

    bool operator==(const PublicInfo&) const = default;
};

}  // namespace online
