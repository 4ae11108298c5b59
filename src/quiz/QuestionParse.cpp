// QuestionParse: picture descriptions, question records, answer shuffling
// and the placeholder question.
#include "quiz/QuestionParse.h"

#include <cctype>
#include <climits>
#include <random>
#include <stdexcept>

#include "core/GameConfig.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "platform/AnalyticController.h"

namespace quiz {
namespace {

using core::GameConfig;

// Turns raw question text and answers into question records. Text without the picture tag is kept
// unchanged; picture text is a list of "key,value" pieces parted by semicolons, which is split
// into a map and then looked up by tag. Shuffling and the placeholder question stand apart from
// that path and draw on the engine's random numbers.
constexpr const char* ParseError = "plimo :error question parse data";

// Empty parts are kept, so n separators give n + 1 parts: "a;;b" gives "a", "" and "b", and an
// empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

bool IsBlank(const std::string& text) {
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would never end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

QuestionParse::QuestionData QuestionParse::CreateQuestion(const std::string& Tag, int difficulty,
                                                          std::vector<AnswerButton> answersData,
                                                          const std::string& data) {
    QuestionData question;
    question.AnswerButtons = std::move(answersData);
    question.DifficultyActive = difficulty;
    if (Tag != GameConfig::TagPicture) {
        question.ActivateQuestion = data;
        return question;
    }
    // Keys lose their blanks during parsing but values do not, so a line break inside a value has
    // to become a space here.
    std::string text = data;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    const auto entries = GetParseData(text);
    question.Tag = std::string(GameConfig::TagPicture);
    question.Color = GetParseResult(entries, std::string(GameConfig::TagColor));
    question.ImageID = GetParseResult(entries, std::string(GameConfig::TagImageID));
    if (IsBlank(question.ImageID)) question.ImageID = GetParseResult(entries, std::string(GameConfig::TagImageIndex));
    question.TagText = GetParseResult(entries, std::string(GameConfig::TagText));
    question.ActivateQuestion.clear();
    return question;
}

std::map<std::string, std::string> QuestionParse::GetParseData(const std::string& QuestionData) {
    std::map<std::string, std::string> entries;
    try {
        for (const std::string& piece : Split(QuestionData, ';')) {
            const auto parts = Split(piece, ',');
            // Skips pieces without a comma, such as the empty one behind a closing semicolon.
            if (parts.size() < 2) continue;
            const std::string key = WithoutBlanks(parts[0]);
            // A repeated key ends the parse: the throw leaves the loop, the error is logged and
            // reported, and the entries read before it are still returned.
            if (!entries.emplace(key, parts[1]).second)
                throw std::invalid_argument("the key \"" + key + "\" is given twice");
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(ParseError) + " (" + e.what() + ")");
        platform::AnalyticController::SendError(ParseError);
    }
    return entries;
}

std::string QuestionParse::GetParseResult(const std::map<std::string, std::string>& data, const std::string& key) {
    const auto it = data.find(key);
    return it != data.end() ? it->second : std::string();
}

std::vector<QuestionParse::AnswerButton>& QuestionParse::Shuffle(std::vector<AnswerButton>& arr) {
    std::mt19937 generator(static_cast<std::mt19937::result_type>(engine::Random::Range(0, INT_MAX)));
    std::size_t n = arr.size();
    while (n > 1) {
        // The range includes n - 1, so an element may stay where it is; leaving it out would make
        // some orders impossible. Four answers take three swaps, and an empty or single-entry list
        // is left alone.
        std::uniform_int_distribution<std::size_t> pick(0, n - 1);
        const std::size_t k = pick(generator);
        std::swap(arr[k], arr[n - 1]);
        --n;
    }
    return arr;
}

QuestionParse::QuestionData QuestionParse::PlaceholderQuestion() {
    QuestionData question;
    question.DifficultyActive = engine::Random::Range(1, 6);
    // Used below as an index into four answers, so it relies on Range leaving out its upper bound.
    const int right = engine::Random::Range(0, 4);
    for (int i = 0; i < 4; ++i)
        question.AnswerButtons.push_back(
            {Replace("ответ {0}", "{0}", std::to_string(engine::Random::Range(0, 100))), i == right});
    std::string text = Replace("вопрос №{0}, правильный №{1}", "{0}", std::to_string(engine::Random::Range(0, 100)));
    // Filled in once the answers exist, because {1} takes the text of the right answer and not its
    // position.
    question.ActivateQuestion = Replace(text, "{1}", question.AnswerButtons[right].text);
    return question;
}

}  // namespace quiz
