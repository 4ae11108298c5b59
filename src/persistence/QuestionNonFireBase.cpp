// Offline question records: JSON forms.
#include "persistence/QuestionNonFireBase.h"

#include "persistence/JsonRead.h"

namespace persistence {

// Converts offline questions and whole question sets to and from JSON, with the same member names
// in both directions so that a written record can be read back. The set writer relies on this
// single-question writer for its elements.
void to_json(nlohmann::json& j, const QuestionNonFireBaseData& q) {
    j = nlohmann::json{{"id", q.id}, {"question", q.question}, {"language", q.language}, {"difficulty", q.difficulty},
                       {"answer1", q.answer1},   {"answer2", q.answer2},   {"answer3", q.answer3},
                       {"answer4", q.answer4},   {"usedata", q.usedata}};
}

void from_json(const nlohmann::json& j, QuestionNonFireBaseData& q) {
    json_read::RequireObject(j, "a question");
    // Clearing first gives a member that is absent, such as "id" in older files, its default
    // instead of whatever the caller's object held.
    q = QuestionNonFireBaseData{};
    json_read::Field(j, "id", q.id);
    json_read::Field(j, "question", q.question);
    json_read::Field(j, "language", q.language);
    json_read::Field(j, "difficulty", q.difficulty);
    json_read::Field(j, "answer1", q.answer1);
    json_read::Field(j, "answer2", q.answer2);
    json_read::Field(j, "answer3", q.answer3);
    json_read::Field(j, "answer4", q.answer4);
    json_read::Field(j, "usedata", q.usedata);
}

void to_json(nlohmann::json& j, const QuestionNonFireBase& q) { j = nlohmann::json{{"Question", q.Question}}; }

void from_json(const nlohmann::json& j, QuestionNonFireBase& q) {
    json_read::RequireObject(j, "a question set");
    // Starts from an empty list, so reading into a used set replaces its questions.
    q = QuestionNonFireBase{};
    json_read::Field(j, "Question", q.Question);
}

}  // namespace persistence
