// AnswerMessage: the four message kinds and their stored forms.
#include "online/AnswerMessage.h"

#include "cloud/client/DatabaseReference.h"
#include "online/RecordJson.h"

namespace online {

using namespace record_json;

namespace {
// Builds the four kinds of room message and converts them to and from their stored JSON. The
// factories fill only the fields of their kind, ToJson writes just those, and FromJson tells the
// kind by which key is present. AnswersNode wraps the written form under its numbered key.
constexpr int kFirstKey = 1000;
}

AnswerMessage AnswerMessage::Answer(bool correct, int currentQuestion) {
    AnswerMessage m;
    m.kind = Kind::Answer;
    m.question = correct;
    m.current_question = currentQuestion;
    return m;
}

AnswerMessage AnswerMessage::Immunity(int currentQuestion) {
    AnswerMessage m;
    m.kind = Kind::Immunity;
    m.current_question = currentQuestion;
    return m;
}

AnswerMessage AnswerMessage::Emoji(int emoji) {
    AnswerMessage m;
    m.kind = Kind::Emoji;
    m.emoji = emoji;
    return m;
}

AnswerMessage AnswerMessage::FiftyFifty() {
    AnswerMessage m;
    m.kind = Kind::FiftyFifty;
    return m;
}

// Message 0 gets "1000" and message 7 gets "1007". Up to n = 8999 the keys have four digits, so
// text order equals number order.
std::string AnswerMessage::KeyFor(int n) { return std::to_string(kFirstKey + n); }

nlohmann::json AnswerMessage::ToJson() const {
    // The member `created` is not written: a placeholder goes out instead, and the server's time
    // takes its place.
    nlohmann::json json = {{"created", cloud::client::DatabaseReference::ServerTimestamp()}};
    switch (kind) {
    case Kind::Answer:
        json["question"] = question;
        json["current_question"] = current_question;
        break;
    case Kind::Immunity:
        json["bonus"] = "immunity";
        json["current_question"] = current_question;
        break;
    case Kind::Emoji:
        json["emoji"] = emoji;
        break;
    case Kind::FiftyFifty:
        // Only the key's presence matters, as FromJson does not look at the value.
        json["fifty_fifty"] = "0";
        break;
    }
    return json;
}

nlohmann::json AnswerMessage::AnswersNode(int n) const { return {{KeyFor(n), ToJson()}}; }

// The keys are tested in a fixed order and the first one found decides the kind. A node with none
// of them, or one that is not an object, throws.
AnswerMessage AnswerMessage::FromJson(const nlohmann::json& json) {
    AnswerMessage m;
    if (json.is_object() && json.contains("question")) {
        m = Answer(Boolean(json["question"], "question"),
                   static_cast<int>(Integer(Member(json, "current_question"), "current_question")));
    } else if (json.is_object() && json.contains("bonus")) {
        // Immunity is the one bonus sent as a message, so another name is rejected, not read as
        // immunity.
        if (String(json["bonus"], "bonus") != "immunity") throw RecordError("\"bonus\": unknown bonus");
        m = Immunity(static_cast<int>(Integer(Member(json, "current_question"), "current_question")));
    } else if (json.is_object() && json.contains("emoji")) {
        m = Emoji(static_cast<int>(Integer(json["emoji"], "emoji")));
    } else if (json.is_object() && json.contains("fifty_fifty")) {
        m = FiftyFifty();
    } else {
        throw RecordError("answer message: no known kind");
    }
    // Read after the branches, because each of them replaces the whole of m. It is needed for all
    // kinds.
    m.created = Integer(Member(json, "created"), "created");
    return m;
}

}  // namespace online
