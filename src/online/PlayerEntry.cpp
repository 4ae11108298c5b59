// PlayerEntry: the stored form of a room seat (see the header).
#include "online/PlayerEntry.h"

#include "online/RecordJson.h"

namespace online {

using namespace record_json;

// Converts a seat between its in-memory form and the JSON stored in the room. The card is
// required, while the status and the latest message are written and read only when present, so an
// entry with neither survives the round trip. The nested card and message do their own conversion,
// and an error thrown there refuses the whole entry.
nlohmann::json PlayerEntry::ToJson() const {
    nlohmann::json json = {{"public_info", public_info.ToJson()}};
    if (status) json["status"] = *status;
    if (latest) json["Answers"] = latest->message.AnswersNode(latest->number);
    return json;
}

PlayerEntry PlayerEntry::FromJson(const nlohmann::json& json) {
    PlayerEntry entry;
    entry.public_info = PublicInfo::FromJson(Member(json, "public_info"));
    if (json.contains("status")) entry.status = String(json["status"], "status");
    if (json.contains("Answers")) {
        const nlohmann::json& answers = json["Answers"];
        if (!answers.is_object() || answers.size() != 1) throw RecordError("\"Answers\": not exactly one message");
        const auto only = answers.begin();
        const nlohmann::json& message = only.value();
        // The key is text, so it is wrapped as JSON for the shared reader: "1003" gives number 3,
        // "999" gives -1 and is refused. The upper bound keeps the cast to int below in range.
        const std::int64_t number = IntegerOrText(nlohmann::json(only.key()), "Answers") - 1000;
        if (number < 0 || number > 1'000'000) throw RecordError("\"Answers\": key out of range");
        entry.latest = LatestMessage{static_cast<int>(number), AnswerMessage::FromJson(message)};
    }
    return entry;
}

}  // namespace online
