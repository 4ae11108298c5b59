// QuestionParse: the question record the quiz screen shows, and the parser
// that builds it from a question's text: plain text, or a picture
// description "key,value;key,value;..." with the keys "color",
// "TagImageID", "imageIndex" and "text" (GameConfig tags).
//
// Called by the offline mode (NonFireBaseMode::UpdateData), the online mode
// (questions of the room) and the quiz screen (Shuffle when a question is
// shown, PlaceholderQuestion when no question was delivered). Static; main
// thread (Shuffle and the placeholder draw from engine::Random).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quiz {

class QuestionParse {
public:
    QuestionParse() = delete;

    struct AnswerButton {
        std::string text;
        bool isTrue = false;
    };

    struct QuestionData {
        std::string ActivateQuestion;  // the question text; empty for a picture question
        int DifficultyActive = 0;      // 1 to 5, also the stars a correct answer earns
        int DifficultyPrevius = 0;     // not used
        std::string Color;             // "color" of a picture description; kept, not used
        std::string ImageID;           // the picture of a picture question
        std::string Tag;               // "Picture" for a picture question, else empty
        std::string TagText;           // the caption on the picture
        std::vector<AnswerButton> AnswerButtons;  // four, exactly one true
        // The question's stable id in its bank ("en_US-on-0001"), the key of
        // its reports; empty when the source carried none.
        std::string Id;
    };

    // A question with `answersData` (not reordered) and `difficulty`; `data`
    // is the text, or for Tag "Picture" the picture description.
    static QuestionData CreateQuestion(const std::string& Tag, int difficulty,
                                       std::vector<AnswerButton> answersData, const std::string& data);
    // The entries of a picture description. A key given twice logs and
    // reports "plimo :error question parse data" and answers the entries
    // read before it.
    static std::map<std::string, std::string> GetParseData(const std::string& QuestionData);
    // The entry's value; "" when the key is missing.
    static std::string GetParseResult(const std::map<std::string, std::string>& data, const std::string& key);
    // Reorders `arr` in place (Fisher-Yates with a fresh generator seeded
    // from the engine's random source) and answers it.
    static std::vector<AnswerButton>& Shuffle(std::vector<AnswerButton>& arr);
    // The question shown when none was delivered: a random difficulty 1-5,
    // four answers "ответ {n}" (n random 0-99), one of them true at random,
    // and the text "вопрос №{n}, правильный №{true answer's text}".
    static QuestionData PlaceholderQuestion();
};

}  // namespace quiz
