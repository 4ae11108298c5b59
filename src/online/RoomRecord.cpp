// RoomRecord: reading and writing a room (see the header).
#include "online/RoomRecord.h"

#include "online/RecordJson.h"

namespace online {

using namespace record_json;

namespace {

// Assembles a whole room from a database snapshot and turns one back into JSON. Seats and
// questions are walked as snapshot children to keep their order, and each is parsed by its own
// record type. An error in one of them passes through and refuses the room.
std::vector<int> IntList(const cloud::client::DataSnapshot& room, std::string_view key) {
    std::vector<int> out;
    // A missing list reads as empty, which is how a room without bots looks.
    if (!room.HasChild(key)) return out;
    for (const nlohmann::json& item : List(room.Child(key).Value(), key))
        out.push_back(static_cast<int>(Integer(item, key)));
    return out;
}

}  // namespace

nlohmann::json RoomRecord::ToJson() const {
    nlohmann::json json = {{"start", start}, {"botStrategies", botStrategies}, {"botAvatars", botAvatars},
                           {"load_next_questions", load_next_questions}};
    // The "players" object comes into being with the first seat, so a room without seats has no
    // such key; "questions" works the same way.
    for (const auto& [uid, entry] : players) json["players"][uid] = entry.ToJson();
    for (const auto& [index, question] : questions) json["questions"][std::to_string(index)] = question.ToJson();
    return json;
}

RoomRecord RoomRecord::FromSnapshot(const cloud::client::DataSnapshot& room) {
    RoomRecord record;
    const nlohmann::json value = room.Value();
    record.start = Integer(Member(value, "start"), "start");
    for (const cloud::client::DataSnapshot& seat : room.Child("players").Children())
        record.players.emplace_back(seat.Key(), PlayerEntry::FromJson(seat.Value()));
    record.botStrategies = IntList(room, "botStrategies");
    record.botAvatars = IntList(room, "botAvatars");
    // The two lists are parallel: entry i of each describes bot i, so differing lengths would
    // leave a bot half defined.
    if (record.botStrategies.size() != record.botAvatars.size())
        throw RecordError("\"botAvatars\": not one per bot strategy");
    for (const cloud::client::DataSnapshot& q : room.Child("questions").Children())
        record.questions.emplace_back(static_cast<int>(IntegerOrText(q.Key(), "questions")),
                                      QuestionRecord::FromJson(q.Value()));
    if (value.contains("load_next_questions"))
        record.load_next_questions = Boolean(value["load_next_questions"], "load_next_questions");
    return record;
}

}  // namespace online
