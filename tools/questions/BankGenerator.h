// Turns a SourceBank into the two files the game and the cloud read:
//   assets/resources/Question_<code>.json  the offline matches, in order;
//   assets/questions/online/<code>.json    the pool the matchmaking service
//                                          draws online questions from.
// Called by QuestionTool (build writes the text, check compares with it).
//
// Pure: it formats what the source says and decides nothing; a bank is
// validated separately (BankValidator). The output text is deterministic,
// so a generated file that differs from Render(...) was edited by hand or
// is out of date.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "SourceBank.h"

namespace questions {

class BankGenerator {
public:
    // "TagImageID,<id>;text,<text>;color,<color>".
    static std::string PictureDescription(const SourcePicture& picture);
    // The text the screen parses: the question, or the picture description.
    static std::string Title(const SourceQuestion& q);

    static nlohmann::ordered_json OfflineFile(const SourceBank& bank);
    static nlohmann::ordered_json OnlineFile(const SourceBank& bank);

    // Two-space indented UTF-8 JSON with a final line break.
    static std::string Render(const nlohmann::ordered_json& file);
};

}  // namespace questions
