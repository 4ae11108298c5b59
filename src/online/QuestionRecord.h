// QuestionRecord: one question of a room (games/<gid>/questions/<index>),
// written by the matchmaking service, read by every client of the room.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace online {

struct QuestionRecord {
    struct Answer {
        std::string text;
        int true_answer = 0;  // 1 marks the correct answer
        bool operator==(const Answer&) const = default;
    };

    std::string id;          // the bank's stable id, the key of reports (optional)
    std::string title;       // the text, or a picture question's description
    int hard_level = 1;      // difficulty 1..5 (stored as a number or decimal text)
    std::vector<std::string> tags;
    std::array<Answer, 4> answers;

    // A picture question: one of the tags is "Picture".
    [[nodiscard]] bool IsPicture() const;
    [[nodiscard]] nlohmann::json ToJson() const;
    // Throws RecordError unless there are exactly four answers and exactly
    // one of them is marked correct, and every field has its kind.
    static QuestionRecord FromJson(const nlohmann::json& json);

    bool operator==(const QuestionRecord&) const = default;
};

}  // namespace online
