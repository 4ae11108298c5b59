// Widths and comparison keys decide which banks pass; these cases pin the
// places where a naive byte count or lower-casing would go wrong.
#include <gtest/gtest.h>

#include "Utf8Text.h"

namespace questions {
namespace {

TEST(Utf8Text, WidthCountsWideCharactersTwice)
{
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"Paris", 5},
        {"Zürich", 6},              // two bytes, one unit
        {"Łódź", 4},
        {"東京", 4},
        {"カタカナ", 8},
        {"ＡＢ", 4},                // full-width Latin
        {"「はい」", 8},            // CJK brackets are wide too
        {"Москва", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Text::Width(c.text), c.width) << c.text;
    }
}

TEST(Utf8Text, FindsTheFirstInvalidByte)
{
    struct Case {
        std::string text;
        std::optional<std::size_t> bad;
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"日本語 ok", std::nullopt},
        {"ab\x80", 2},                 // stray continuation byte
        {"a\xC0\xAF", 1},              // overlong '/'
        {"\xE0\x80\xAF", 0},           // overlong in three bytes
        {"x\xED\xA0\x80", 1},          // UTF-16 surrogate
        {"\xF4\x90\x80\x80", 0},       // beyond U+10FFFF
        {"ok\xE6\x97", 2},             // truncated at the end
        {"\xE6" "a" "\x97", 0},        // continuation missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Text::FirstInvalidByte(c.text), c.bad) << c.text;
    }
}

TEST(Utf8Text, QuestionKeyIgnoresCaseBlanksAndPunctuation)
{
    EXPECT_EQ(Utf8Text::QuestionKey("What is the capital of Italy?"),
              Utf8Text::QuestionKey("what is the  CAPITAL of italy ?!"));
    EXPECT_EQ(Utf8Text::QuestionKey("„Faust“ schrieb wer?"), Utf8Text::QuestionKey("faust schrieb WER"));
    EXPECT_EQ(Utf8Text::QuestionKey("ŁÓDŹ, ŻÓŁW"), Utf8Text::QuestionKey("łódź żółw"));
    EXPECT_EQ(Utf8Text::QuestionKey("СТОЛИЦА Ёлки"), Utf8Text::QuestionKey("столица ёлки"));
    EXPECT_EQ(Utf8Text::QuestionKey("「富士山」の高さは？"), Utf8Text::QuestionKey("富士山の高さは"));
    EXPECT_NE(Utf8Text::QuestionKey("Who painted 1 picture?"), Utf8Text::QuestionKey("Who painted 2 pictures?"));
}

TEST(Utf8Text, AnswerKeyKeepsSymbolsThatMakeAnswersDifferent)
{
    EXPECT_NE(Utf8Text::AnswerKey("C"), Utf8Text::AnswerKey("C++"));
    EXPECT_NE(Utf8Text::AnswerKey("C#"), Utf8Text::AnswerKey("C++"));
    EXPECT_EQ(Utf8Text::AnswerKey("Buenos  Aires"), Utf8Text::AnswerKey("buenos aires"));
    EXPECT_EQ(Utf8Text::AnswerKey("ÄPFEL"), Utf8Text::AnswerKey("äpfel"));
}

}  // namespace
}  // namespace questions
