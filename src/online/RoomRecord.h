// RoomRecord: a whole room (games/<gid>) as the matchmaking service wrote
// it: start time, human seats in seating order, bots, questions.
//
// Read from a DataSnapshot so that the seats and the questions keep the
// database's key order (the seating order; questions "0", "1", ... "10"
// numerically). Readers elsewhere take what they need from it; this file
// only checks the form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/client/DataSnapshot.h"
#include "online/PlayerEntry.h"
#include "online/QuestionRecord.h"

namespace online {

struct RoomRecord {
    std::int64_t start = 0;  // milliseconds since 1970 UTC
    std::vector<std::pair<std::string, PlayerEntry>> players;
    std::vector<int> botStrategies;
    std::vector<int> botAvatars;
    std::vector<std::pair<int, QuestionRecord>> questions;
    bool load_next_questions = false;

    [[nodiscard]] nlohmann::json ToJson() const;
    // Throws RecordError when a part is malformed (a bad question or seat
    // refuses the whole room) or the bot lists differ in length.
    static RoomRecord FromSnapshot(const cloud::client::DataSnapshot& room);

    bool operator==(const RoomRecord&) const = default;
};

}  // namespace online
