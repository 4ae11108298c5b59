// QuestionRecord: the stored form of a room's question (see the header).
#include "online/QuestionRecord.h"

#include <algorithm>

#include "online/RecordJson.h"

namespace online {

using namespace record_json;

// Converts a question to and from its stored JSON and recognises picture questions by their tag.
// Writing leaves out an empty id; reading treats the id and the tags as optional and insists on
// the rest, ending with a check on the answers as a set.
bool QuestionRecord::IsPicture() const { return std::find(tags.begin(), tags.end(), "Picture") != tags.end(); }

nlohmann::json QuestionRecord::ToJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Answer& a : answers) list.push_back({{"text", a.text}, {"true_answer", a.true_answer}});
    nlohmann::json out = {{"title", title}, {"hard_level", hard_level}, {"tags", tags}, {"answers", list}};
    if (!id.empty()) out["id"] = id;
    return out;
}

QuestionRecord QuestionRecord::FromJson(const nlohmann::json& json) {
    QuestionRecord q;
    if (json.contains("id")) q.id = String(json["id"], "id");
    q.title = String(Member(json, "title"), "title");
    q.hard_level = static_cast<int>(IntegerOrText(Member(json, "hard_level"), "hard_level"));
    if (json.contains("tags"))
        for (const nlohmann::json& tag : List(json["tags"], "tags")) q.tags.push_back(String(tag, "tags"));
    // List takes a JSON array as well as the stored object keyed "0" to "3", and returns the
    // answers in index order either way.
    const std::vector<nlohmann::json> answers = List(Member(json, "answers"), "answers");
    // Checked before the loop, because i also indexes the fixed array of four.
    if (answers.size() != q.answers.size()) throw RecordError("\"answers\": not four answers");
    int correct = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        q.answers[i].text = String(Member(answers[i], "text"), "text");
        q.answers[i].true_answer = static_cast<int>(Integer(Member(answers[i], "true_answer"), "true_answer"));
        // Any other whole number, 0 or 2 alike, counts as a wrong answer.
        if (q.answers[i].true_answer == 1) ++correct;
    }
    if (correct != 1) throw RecordError("\"answers\": not exactly one correct answer");
    return q;
}

}  // namespace online
