// Checks the record layout of a generated question file as its readers
// expect it: exact member names, types and value ranges, nothing extra.
//   offline: {"Question": [{"question", "language", "difficulty",
//             "answer1".."answer4", "usedata"}]}
//   online:  {"language", "questions": [{"id", "title", "hard_level",
//             "tags", "answers": [{"text", "true_answer"} x4]}]}
// Called by QuestionTool's check on the files as they are on disk, so a
// file the game or the cloud could not read is named even when its source
// is broken. Faults carry the rule "generated-layout"; the record is named
// by its place ("Question[12]", "questions[40]").
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "Problem.h"

namespace questions {

class GeneratedLayout {
public:
    static void CheckOffline(const nlohmann::json& file, const std::string& code,
                             const std::string& label, ProblemList& problems);
    static void CheckOnline(const nlohmann::json& file, const std::string& code,
                            const std::string& label, ProblemList& problems);
};

}  // namespace questions
