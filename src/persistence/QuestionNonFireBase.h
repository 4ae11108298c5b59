// QuestionNonFireBaseData / QuestionNonFireBase: the offline question sets,
// read from the resources "Question_<language code>" ({"Question": [...]}).
// Loaded and cached by Misc::GetNonFirebaseQuestion; never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace persistence {

struct QuestionNonFireBaseData {
    std::string id;  // the source entry's stable id ("en_US-off-001"); empty in older files
    std::string question;
    std::string language;
    std::int32_t difficulty = 0;
    std::string answer1;  // the right answer
    std::string answer2;
    std::string answer3;
    std::string answer4;
    std::int32_t usedata = 0;
};

struct QuestionNonFireBase {
    std::vector<QuestionNonFireBaseData> Question;
};

void to_json(nlohmann::json& j, const QuestionNonFireBaseData& q);
void from_json(const nlohmann::json& j, QuestionNonFireBaseData& q);
void to_json(nlohmann::json& j, const QuestionNonFireBase& q);
void from_json(const nlohmann::json& j, QuestionNonFireBase& q);

}  // namespace persistence
