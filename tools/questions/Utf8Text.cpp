// UTF-8 validation, decoding, width and comparison keys (see Utf8Text.h).
#include "Utf8Text.h"

#include <array>
#include <utility>

namespace questions {

namespace {

// Validates and decodes UTF-8 and derives display widths and comparison keys from the code points.
// DecodeAt is the one place that judges a byte sequence: FirstInvalidByte stops where it fails,
// while Decode puts in a replacement character and carries on. Width and the two key functions
// work on Decode's output, so they accept broken text as well. The character classes are tables of
// inclusive ranges searched by InRanges, and the keys are written back as UTF-8 by Append.
struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide and Fullwidth blocks as the screen's font draws them.
constexpr std::array kWideRanges{
    Range{0x1100, 0x115F},   // Hangul Jamo initials
    Range{0x2E80, 0x303E},   // CJK radicals, symbols and punctuation
    Range{0x3041, 0x33FF},   // Hiragana, Katakana, CJK compatibility
    Range{0x3400, 0x4DBF},   // CJK extension A
    Range{0x4E00, 0x9FFF},   // CJK unified ideographs
    Range{0xA000, 0xA4CF},   // Yi
    Range{0xAC00, 0xD7A3},   // Hangul syllables
    Range{0xF900, 0xFAFF},   // CJK compatibility ideographs
    Range{0xFE30, 0xFE4F},   // CJK compatibility forms
    Range{0xFF00, 0xFF60},   // Fullwidth forms
    Range{0xFFE0, 0xFFE6},   // Fullwidth signs
    Range{0x1F300, 0x1F64F}, // pictographs and emoticons
    Range{0x20000, 0x2FFFD}, // CJK extensions B and later
    Range{0x30000, 0x3FFFD},
};

// The gaps matter because QuestionKey drops what is listed here: digits and letters lie between
// the ASCII ranges, and the Katakana middle dot 0x30FB is listed while the long vowel mark 0x30FC
// after it is not.
constexpr std::array kPunctuationRanges{
    Range{0x21, 0x2F},     Range{0x3A, 0x40},     Range{0x5B, 0x60},
    Range{0x7B, 0x7E},     Range{0xA1, 0xBF},     Range{0xD7, 0xD7},
    Range{0xF7, 0xF7},     Range{0x2010, 0x205E}, Range{0x3001, 0x3003},
    Range{0x3008, 0x3011}, Range{0x3014, 0x301F}, Range{0x30FB, 0x30FB},
    Range{0xFF01, 0xFF0F}, Range{0xFF1A, 0xFF20}, Range{0xFF3B, 0xFF40},
    Range{0xFF5B, 0xFF65},
};

// A plain scan with both ends included, so the tables need no particular order.
bool InRanges(char32_t c, const auto& ranges)
{
    for (const Range& r : ranges) {
        if (c >= r.first && c <= r.last) {
            return true;
        }
    }
    return false;
}

// Length of the sequence a lead byte starts, 0 for a byte that can't lead.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
    // need one byte. This is why the overlong test in DecodeAt covers just lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one sequence at `pos`; nothing when it is not well-formed.
std::optional<std::pair<char32_t, std::size_t>> DecodeAt(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = SequenceLength(lead);
    // The length test comes before the continuation bytes are read, so a sequence cut off at the
    // end of the text is not read past.
    if (length == 0 || pos + length > text.size()) {
        return std::nullopt;
    }
    if (length == 1) {
        return std::pair{static_cast<char32_t>(lead), std::size_t{1}};
    }
    // Masks off the length marker of the lead byte; each later byte adds six bits. For E2 82 AC
    // the lead gives 0x2, then 0x82, then 0x20AC, the euro sign.
    char32_t c = lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    // Lead 0xF4 can reach 0x13FFFF, so the upper limit of Unicode needs its own test.
    if (overlong || surrogate || c > 0x10FFFF) {
        return std::nullopt;
    }
    return std::pair{c, length};
}

}  // namespace

std::optional<std::size_t> Utf8Text::FirstInvalidByte(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = DecodeAt(text, pos);
        if (!decoded) {
            return pos;
        }
        pos += decoded->second;
    }
    return std::nullopt;
}

std::vector<char32_t> Utf8Text::Decode(std::string_view text)
{
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = DecodeAt(text, pos);
        if (decoded) {
            out.push_back(decoded->first);
            pos += decoded->second;
        } else {
            // Steps over a single byte so that valid text right after the fault is kept: E2 82 41
            // gives two replacement characters and then "A".
            out.push_back(0xFFFD);
            ++pos;
        }
    }
    return out;
}

bool Utf8Text::IsWide(char32_t c)
{
    return InRanges(c, kWideRanges);
}

std::size_t Utf8Text::Width(std::string_view text)
{
    std::size_t width = 0;
    for (char32_t c : Decode(text)) {
        width += IsWide(c) ? 2 : 1;
    }
    return width;
}

// Maps one code point to one code point, so ß and anything outside these ranges stay unchanged.
// 0xD7 is excluded because it is the multiplication sign, and adding 0x20 would turn it into the
// division sign.
char32_t Utf8Text::FoldCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x137) return c | 1u;                        // Ā..ķ pairs
    // Capitals are odd in this block, unlike the ranges using c | 1 where they are even: 0x139
    // becomes 0x13A, and 0x13A stays.
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;      // Ĺ..ň pairs
    if (c >= 0x14A && c <= 0x177) return c | 1u;                        // Ŋ..ŷ pairs
    if (c == 0x178) return 0xFF;                                         // Ÿ
    if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;      // Ź..ž pairs
    if (c >= 0x391 && c <= 0x3A9) return c + 0x20;                       // Greek
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;                       // Ѐ..Џ
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                       // А..Я
    return c;
}

// Includes the no-break, ideographic and zero-width spaces, so texts differing only in the kind of
// space get the same key.
bool Utf8Text::IsBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || c == 0x3000 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F;
}

bool Utf8Text::IsPunctuation(char32_t c)
{
    return InRanges(c, kPunctuationRanges);
}

// The reverse of DecodeAt: 0x20AC becomes E2 82 AC. It does not test its input, so callers must
// pass a valid code point.
void Utf8Text::Append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Drops blanks and punctuation entirely and folds case, so "Who is Ada?" and "who is  ada" both
// give "whoisada". Text made only of such characters gives an empty key.
std::string Utf8Text::QuestionKey(std::string_view text)
{
    std::string key;
    for (char32_t c : Decode(text)) {
        if (!IsBlank(c) && !IsPunctuation(c)) {
            Append(key, FoldCase(c));
        }
    }
    return key;
}

// Keeps punctuation, unlike QuestionKey, so "C" and "C++" remain different answers. Runs of blanks
// shrink to one space: "  New   York " gives "new york".
std::string Utf8Text::AnswerKey(std::string_view text)
{
    std::string key;
    bool pendingBlank = false;
    for (char32_t c : Decode(text)) {
        if (IsBlank(c)) {
            // The space is held back until another character follows, which drops trailing blanks;
            // an empty key means the blank is a leading one and is dropped too.
            pendingBlank = !key.empty();
            continue;
        }
        if (pendingBlank) {
            key += ' ';
            pendingBlank = false;
        }
        Append(key, FoldCase(c));
    }
    return key;
}

}  // namespace questions
