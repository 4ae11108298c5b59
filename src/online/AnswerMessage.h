// AnswerMessage: one message of a player in a room, stored as the only
// child of games/<gid>/players/<uid>/Answers under the key 1000 + n, where
// n counts this client's messages in the room from 0. Each write replaces
// the whole node, so only the latest message is kept.
//
// Written by the player's own client, read by every client of the room
// through listeners. "created" is the server-time placeholder when written
// and the server's write time (ms) when read.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace online {

struct AnswerMessage {
    enum class Kind { Answer, Immunity, Emoji, FiftyFifty };

    Kind kind = Kind::Answer;
    bool question = false;      // Answer: the answer was correct
    int current_question = 0;   // Answer, Immunity
    int emoji = 0;              // Emoji: 0, 1 or 2
    std::int64_t created = 0;   // read form only

    static AnswerMessage Answer(bool correct, int currentQuestion);
    static AnswerMessage Immunity(int currentQuestion);
    static AnswerMessage Emoji(int emoji);
    static AnswerMessage FiftyFifty();

    // The key of message number `n` (from 0): "1000", "1001", ...
    static std::string KeyFor(int n);
    // The message in its written form.
    [[nodiscard]] nlohmann::json ToJson() const;
    // The whole "Answers" node holding this message as number `n`.
    [[nodiscard]] nlohmann::json AnswersNode(int n) const;
    // A read message; throws RecordError when it matches no kind.
    static AnswerMessage FromJson(const nlohmann::json& json);

    bool operator==(const AnswerMessage&) const = default;
};

}  // namespace online
