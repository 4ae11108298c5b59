// The content rules of a question bank, checked on its SourceBank:
// counts per file and per offline match, difficulties and their gentle rise
// over the offline matches, four distinct answers, unique well-formed ids,
// known topics, text widths, picture ids and caption characters, facts,
// the language code and repeated questions within and between the lists.
// Called by QuestionTool's check and by tests; docs/questions.md lists the
// rules by their names.
//
// Every fault is added to the problem list (file, question id, rule); the
// validator never stops at the first one. Shape faults (missing members,
// wrong types) are SourceReader's and are not repeated here.
#pragma once

#include <string>

#include "PictureCatalogue.h"
#include "Problem.h"
#include "SourceBank.h"

namespace questions {

struct BankLimits {
    std::size_t offlineMin = 70;
    std::size_t matchSize = 14;
    std::size_t onlineMin = 300;
    std::size_t offlinePicturesMin = 10;
    std::size_t onlinePicturesMin = 20;
    std::size_t topicOnlineMin = 15;
    std::size_t questionWidthMax = 150;
    std::size_t pictureTextWidthMax = 70;
    std::size_t answerWidthMax = 30;
    int firstMatchDifficultyMax = 2;
    // Each difficulty holds at least this share of the online pool.
    double onlineDifficultyShareMin = 0.05;
};

class BankValidator {
public:
    // `code` is the language the file belongs to; `hasOnline` is false for
    // the developer test pool, which has offline matches only.
    static void Check(const SourceBank& bank, const std::string& code, bool hasOnline,
                      const PictureCatalogue& pictures, const std::string& file,
                      ProblemList& problems, const BankLimits& limits = {});
};

}  // namespace questions
