// PlayerEntry: one human seat of a room (games/<gid>/players/<uid>):
// the card the matchmaking service copied, the seat's status and its latest
// message. Read by every client of the room.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/AnswerMessage.h"
#include "online/PublicInfo.h"

namespace online {

struct PlayerEntry {
    // A latest message and the number n of its key 1000 + n.
    struct LatestMessage {
        int number = 0;
        AnswerMessage message;
        bool operator==(const LatestMessage&) const = default;
    };

    PublicInfo public_info;
    // Any text but "lost" means the player is in the match; an entry
    // without a status is not to be processed.
    std::optional<std::string> status;
    std::optional<LatestMessage> latest;

    [[nodiscard]] bool IsLost() const { return status && *status == "lost"; }
    [[nodiscard]] nlohmann::json ToJson() const;
    // Throws RecordError when the card, the status or the message is
    // malformed, or "Answers" holds more than one key or a key below 1000.
    static PlayerEntry FromJson(const nlohmann::json& json);

    bool operator==(const PlayerEntry&) const = default;
};

}  // namespace online
