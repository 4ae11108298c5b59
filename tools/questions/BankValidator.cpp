// Content rules of a question bank (see BankValidator.h).
#include "BankValidator.h"

#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "Utf8Text.h"

namespace questions {

namespace {

// Checks one question bank against its content rules and reports each breach as a problem carrying
// a rule name. Run first walks each list question by question, then looks at counts and difficulty
// over whole lists, and last compares the two lists with each other. Repeats are found through
// normalised keys, not raw text. The checks only read the bank and share nothing but the problem
// list, so a bad question does not keep later ones from being checked.
constexpr std::array<const char*, 10> kTopics{"geography", "science", "history", "arts",
                                              "language",  "sport",   "nature",  "technology",
                                              "food",      "general"};

// Two decimals, for the means and percentages in fault texts; snprintf never writes past the
// buffer and would cut a longer number short.
std::string Format(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The comparison key of a question: a picture question is the same as
// another only when both show the same picture with the same caption.
std::string RepeatKey(const SourceQuestion& q)
{
    if (q.IsPicture()) {
        // The colour is left out of the key, so the same picture and caption in another colour
        // still counts as a repeat.
        return "picture:" + q.picture->imageId + ":" + Utf8Text::QuestionKey(q.picture->text);
    }
    return Utf8Text::QuestionKey(q.question);
}

// Holds references to everything it is given, so it must not outlive the arguments; Check builds
// it and runs it within one expression.
class BankCheck {
public:
    BankCheck(const SourceBank& bank, const std::string& code, const PictureCatalogue& pictures,
              const std::string& file, ProblemList& problems, const BankLimits& limits)
        : _bank(bank), _code(code), _pictures(pictures), _file(file), _problems(problems),
          _limits(limits)
    {
    }

    void Run(bool hasOnline)
    {
        if (_bank.language != _code) {
            Fault("", "language", "\"language\" is \"" + _bank.language + "\", expected \"" + _code + "\"");
        }
        CheckList(_bank.offline, "off", 3);
        // Runs even when the bank should have no online questions, so unexpected ones get their
        // own faults besides the online-unexpected one below.
        CheckList(_bank.online, "on", 4);
        CheckOfflineCounts();
        CheckOfflineMatches();
        if (hasOnline) {
            CheckOnlineCounts();
        } else if (!_bank.online.empty()) {
            Fault("", "online-unexpected", "this bank has offline matches only");
        }
        CheckRepeatsAcrossLists();
    }

private:
    void Fault(const std::string& id, const std::string& rule, const std::string& detail)
    {
        _problems.Add(_file, id, rule, detail);
    }

    void CheckList(const std::vector<SourceQuestion>& list, const std::string& kind, int digits)
    {
        // For code "xx", kind "off" and 3 digits the pattern is xx-off-[0-9]{3}. regex_match needs
        // the whole id to fit, so xx-off-007 passes while xx-off-07 and xx-off-0071 do not.
        const std::regex idPattern(_code + "-" + kind + "-[0-9]{" + std::to_string(digits) + "}");
        std::set<std::string> ids;
        std::map<std::string, std::string> seen;  // repeat key -> first id
        for (const SourceQuestion& q : list) {
            if (!std::regex_match(q.id, idPattern)) {
                Fault(q.id, "id-format", "id must read " + _code + "-" + kind + "-" +
                                             std::string(static_cast<std::size_t>(digits), 'N'));
            }
            if (!ids.insert(q.id).second) {
                Fault(q.id, "id-duplicate", "the id is used twice in this file");
            }
            // emplace leaves an existing entry alone, so a third copy of a question is reported
            // against the first one, not the second.
            const auto [it, fresh] = seen.emplace(RepeatKey(q), q.id);
            if (!fresh) {
                Fault(q.id, "duplicate-question", "repeats question " + it->second);
            }
            CheckQuestion(q);
        }
    }

    void CheckQuestion(const SourceQuestion& q)
    {
        CheckTopic(q);
        if (q.difficulty < 1 || q.difficulty > 5) {
            Fault(q.id, "difficulty", "difficulty " + std::to_string(q.difficulty) + " is not 1 to 5");
        }
        if (q.IsPicture()) {
            CheckPicture(q);
        } else {
            CheckText(q.id, "question", q.question, _limits.questionWidthMax);
        }
        CheckAnswers(q);
        // An empty fact and one made only of spaces and tabs both give npos here, and so count as
        // missing.
        if (q.fact.find_first_not_of(" \t") == std::string::npos) {
            Fault(q.id, "fact", "the fact behind the question is missing");
        }
    }

    void CheckTopic(const SourceQuestion& q)
    {
        for (const char* topic : kTopics) {
            if (q.topic == topic) {
                return;
            }
        }
        Fault(q.id, "topic", "unknown topic \"" + q.topic + "\"");
    }

    void CheckPicture(const SourceQuestion& q)
    {
        // Needs a question for which IsPicture() is true, since the picture is dereferenced
        // without a test; CheckQuestion calls this only in that branch.
        const SourcePicture& p = *q.picture;
        if (!_pictures.Contains(p.imageId)) {
            Fault(q.id, "picture-id", "\"" + p.imageId + "\" is not in the picture catalogue");
        }
        // BankGenerator::PictureDescription joins these three values with ',' and ';' and escapes
        // nothing, so either character inside a value would blur where one field ends and the next
        // begins.
        for (const std::string* value : {&p.imageId, &p.text, &p.color}) {
            if (value->find_first_of(",;") != std::string::npos) {
                Fault(q.id, "picture-separator", "\"" + *value + "\" holds ',' or ';'");
            }
        }
        static const std::regex colorPattern("#[0-9A-Fa-f]{6}");
        if (!std::regex_match(p.color, colorPattern)) {
            Fault(q.id, "picture-color", "colour \"" + p.color + "\" is not #RRGGBB");
        }
        CheckText(q.id, "picture text", p.text, _limits.pictureTextWidthMax);
    }

    void CheckAnswers(const SourceQuestion& q)
    {
        // A wrong count does not end the check: the answers that are there still go through the
        // text and duplicate rules.
        if (q.answers.size() != 4) {
            Fault(q.id, "answer-count", std::to_string(q.answers.size()) + " answers, expected 4");
        }
        std::set<std::string> keys;
        for (const std::string& answer : q.answers) {
            CheckText(q.id, "answer", answer, _limits.answerWidthMax);
            // Answers are compared by their AnswerKey, so two that are spelled differently but
            // share a key are duplicates too.
            if (!keys.insert(Utf8Text::AnswerKey(answer)).second) {
                Fault(q.id, "answer-duplicate", "answer \"" + answer + "\" appears twice");
            }
        }
    }

    // Shown text: not empty, no control characters or stray blanks, fits.
    void CheckText(const std::string& id, const std::string& what, const std::string& text,
                   std::size_t maxWidth)
    {
        // The rules below work on code points, not bytes. In raw UTF-8 the bytes 0x80 to 0x9F also
        // occur inside ordinary letters and would look like control characters.
        const std::vector<char32_t> chars = Utf8Text::Decode(text);
        if (chars.empty()) {
            Fault(id, "text-format", what + " is empty");
            // Must return here, because front() and back() below are undefined on an empty vector.
            return;
        }
        if (Utf8Text::IsBlank(chars.front()) || Utf8Text::IsBlank(chars.back())) {
            Fault(id, "text-format", what + " \"" + text + "\" starts or ends with a blank");
        }
        for (std::size_t i = 0; i < chars.size(); ++i) {
            // Covers the control characters below the space, DEL (0x7F) and the range 0x80 to
            // 0x9F. Tabs and line breaks are therefore faults as well.
            const bool control = chars[i] < 0x20 || (chars[i] >= 0x7F && chars[i] < 0xA0);
            const bool doubleBlank = i > 0 && chars[i] == U' ' && chars[i - 1] == U' ';
            if (control || doubleBlank) {
                Fault(id, "text-format", what + " \"" + text + "\" holds a control character or a double blank");
                // One fault per text is enough, however many bad characters it holds.
                break;
            }
        }
        const std::size_t width = Utf8Text::Width(text);
        if (width > maxWidth) {
            Fault(id, "width", what + " is " + std::to_string(width) + " units wide, at most " +
                                   std::to_string(maxWidth) + " allowed");
        }
    }

    void CheckOfflineCounts()
    {
        const std::size_t n = _bank.offline.size();
        // With the default limits 70 and 84 questions pass, while 75 fails: it is over the
        // minimum, but 75 % 14 leaves 5. matchSize must not be 0, here or in CheckOfflineMatches.
        if (n < _limits.offlineMin || n % _limits.matchSize != 0) {
            Fault("", "offline-count", std::to_string(n) + " offline questions; need at least " +
                                           std::to_string(_limits.offlineMin) + ", a multiple of " +
                                           std::to_string(_limits.matchSize));
        }
        const std::size_t pictures = CountPictures(_bank.offline);
        if (pictures < _limits.offlinePicturesMin) {
            Fault("", "offline-pictures", std::to_string(pictures) + " offline picture questions, need " +
                                              std::to_string(_limits.offlinePicturesMin));
        }
    }

    // Match 0 is easy; the mean difficulty never falls from one match to the next.
    void CheckOfflineMatches()
    {
        const std::size_t size = _limits.matchSize;
        // Whole matches only: 75 questions at 14 a match give 5, and the last 5 questions take no
        // part in the difficulty rules. This keeps the index below within the list;
        // CheckOfflineCounts reports the odd length.
        const std::size_t matches = _bank.offline.size() / size;
        double previousMean = 0.0;
        for (std::size_t m = 0; m < matches; ++m) {
            double sum = 0.0;
            for (std::size_t i = m * size; i < (m + 1) * size; ++i) {
                const SourceQuestion& q = _bank.offline[i];
                sum += q.difficulty;
                if (m == 0 && q.difficulty > _limits.firstMatchDifficultyMax) {
                    Fault(q.id, "first-match", "difficulty " + std::to_string(q.difficulty) +
                                                   " in the first match; at most " +
                                                   std::to_string(_limits.firstMatchDifficultyMax));
                }
            }
            const double mean = sum / static_cast<double>(size);
            // Equal means are allowed. With 14 questions a match, a difficulty sum of 21 gives
            // 1.50 and a following sum of 20 gives 1.43, which is a fault reported at the first
            // question of the later match.
            if (m > 0 && mean < previousMean) {
                Fault(_bank.offline[m * size].id, "difficulty-rise",
                      "match " + std::to_string(m) + " has mean difficulty " + Format(mean) +
                          ", below match " + std::to_string(m - 1) + " (" + Format(previousMean) + ")");
            }
            // Updated after a fault too, so a match is compared with its direct neighbour and not
            // with the highest mean so far.
            previousMean = mean;
        }
    }

    void CheckOnlineCounts()
    {
        const std::size_t n = _bank.online.size();
        if (n < _limits.onlineMin) {
            Fault("", "online-count", std::to_string(n) + " online questions, need " +
                                          std::to_string(_limits.onlineMin));
        }
        const std::size_t pictures = CountPictures(_bank.online);
        if (pictures < _limits.onlinePicturesMin) {
            Fault("", "online-pictures", std::to_string(pictures) + " online picture questions, need " +
                                             std::to_string(_limits.onlinePicturesMin));
        }
        std::map<std::string, std::size_t> perTopic;
        std::map<int, std::size_t> perDifficulty;
        for (const SourceQuestion& q : _bank.online) {
            ++perTopic[q.topic];
            ++perDifficulty[q.difficulty];
        }
        for (const char* topic : kTopics) {
            // operator[] creates a zero for a topic without questions, so an absent topic is
            // reported with 0. Unknown topics are counted above but not looked at here; CheckTopic
            // reports those.
            if (perTopic[topic] < _limits.topicOnlineMin) {
                Fault("", "topic-count", std::string("topic ") + topic + " has " +
                                             std::to_string(perTopic[topic]) + " online questions, need " +
                                             std::to_string(_limits.topicOnlineMin));
            }
        }
        for (int d = 1; d <= 5; ++d) {
            // An empty pool would divide by zero, so its shares are set to 0 and, with the default
            // limit, all five difficulties are reported. In a pool of 300 the default 5 % means 15
            // questions; 14 would show as 4.67 %.
            const double share = n == 0 ? 0.0 : static_cast<double>(perDifficulty[d]) / static_cast<double>(n);
            if (share < _limits.onlineDifficultyShareMin) {
                Fault("", "online-spread", "difficulty " + std::to_string(d) + " holds " +
                                               Format(share * 100) + " % of the online pool");
            }
        }
    }

    void CheckRepeatsAcrossLists()
    {
        std::map<std::string, std::string> offline;
        for (const SourceQuestion& q : _bank.offline) {
            // When offline questions repeat among themselves the first id is kept, and it is the
            // one named in the fault below.
            offline.emplace(RepeatKey(q), q.id);
        }
        for (const SourceQuestion& q : _bank.online) {
            const auto it = offline.find(RepeatKey(q));
            if (it != offline.end()) {
                Fault(q.id, "duplicate-across", "repeats offline question " + it->second);
            }
        }
    }

    static std::size_t CountPictures(const std::vector<SourceQuestion>& list)
    {
        std::size_t n = 0;
        for (const SourceQuestion& q : list) {
            n += q.IsPicture() ? 1 : 0;
        }
        return n;
    }

    // All references: the validator copies none of its input, and _problems is the only one it
    // writes through.
    const SourceBank& _bank;
    const std::string& _code;
    const PictureCatalogue& _pictures;
    const std::string& _file;
    ProblemList& _problems;
    const BankLimits& _limits;
};

}  // namespace

void BankValidator::Check(const SourceBank& bank, const std::string& code, bool hasOnline,
                          const PictureCatalogue& pictures, const std::string& file,
                          ProblemList& problems, const BankLimits& limits)
{
    BankCheck(bank, code, pictures, file, problems, limits).Run(hasOnline);
}

}  // namespace questions
