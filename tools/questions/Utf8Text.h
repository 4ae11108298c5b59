// UTF-8 helpers of the question tool: validation, decoding, on-screen width
// and the normalised forms used to find repeated questions and answers.
//
// Width units follow the answer buttons and question panel of the quiz
// screen: a wide East Asian or full-width character counts 2, any other
// character 1. Called by the source reader (validation) and the bank
// validator (widths, repeats). Not a full Unicode library: case folding
// covers Latin, Greek and Cyrillic, which is what the banks are written in;
// other scripts compare as written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace questions {

class Utf8Text {
public:
    // Byte offset of the first byte that breaks UTF-8 (bad lead or
    // continuation byte, overlong form, surrogate, beyond U+10FFFF,
    // truncated sequence); nothing when the whole text is valid.
    static std::optional<std::size_t> FirstInvalidByte(std::string_view text);

    // The code points of valid UTF-8 text (invalid text: call
    // FirstInvalidByte first; bad bytes decode as U+FFFD).
    static std::vector<char32_t> Decode(std::string_view text);

    // Sum of the character widths (1 or 2) of the text.
    static std::size_t Width(std::string_view text);
    static bool IsWide(char32_t c);

    // Lower-cased letters and digits only: blanks and punctuation dropped.
    // Two questions with the same key read as the same question.
    static std::string QuestionKey(std::string_view text);
    // Lower-cased, runs of blanks made one blank, ends trimmed: two answers
    // with the same key are the same answer ("C" and "C++" stay different).
    static std::string AnswerKey(std::string_view text);

    static char32_t FoldCase(char32_t c);
    static bool IsBlank(char32_t c);
    static bool IsPunctuation(char32_t c);
    static void Append(std::string& out, char32_t c);
};

}  // namespace questions
