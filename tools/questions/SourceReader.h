// Reads an authoring source (assets/questions/source/<code>.json) into a
// SourceBank, checking its shape: valid UTF-8, valid JSON, the members and
// their types. Called by QuestionTool for build and check, and by tests.
//
// Reports every shape fault to the problem list (rule "source-utf8",
// "source-json" or "source-layout") and answers a bank only when the
// shape is sound enough to generate from. It checks no content rules:
// counts, difficulties, widths and repeats are BankValidator's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Problem.h"
#include "SourceBank.h"

namespace questions {

class SourceReader {
public:
    // `file` names the source in problems; `text` is its whole content.
    static std::optional<SourceBank> Read(std::string_view text, const std::string& file,
                                          ProblemList& problems);
};

}  // namespace questions
