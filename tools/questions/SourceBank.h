// The authored question bank of one language as the tool holds it in memory:
// what assets/questions/source/<code>.json says, nothing derived.
//
// Filled by SourceReader, read by BankGenerator and BankValidator. Plain
// records; the rules they must follow live in BankValidator.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace questions {

struct SourcePicture {
    std::string imageId;  // "TagImageID": an id of assets/questions/pictures.json
    std::string text;     // the caption shown over the picture
    std::string color;    // the caption's colour, "#RRGGBB"
};

struct SourceQuestion {
    std::string id;
    std::string topic;
    int difficulty = 0;
    std::string question;                  // empty for a picture question
    std::optional<SourcePicture> picture;  // set for a picture question
    std::vector<std::string> answers;      // the first one is correct
    std::string fact;

    bool IsPicture() const { return picture.has_value(); }
};

struct SourceBank {
    std::string language;
    std::vector<SourceQuestion> offline;  // in match order, 14 per match
    std::vector<SourceQuestion> online;
};

}  // namespace questions
