/*
 * Breaks UTF-8 text into lines of runs, each run having a single font face, for the text cache to
 * draw. Lay cuts the text at line feeds and passes each paragraph to LayParagraph, which splits it
 * into unbreakable units and fills lines with them greedily. Finish then trims each line and sets
 * the widths that callers read; until then a run's width is 0.
 */
#include "render/TextLayout.h"

namespace render {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A piece between two break opportunities, already split by face.
struct Unit {
    std::vector<TextLayout::Run> runs;
    // Holds until a character other than a space is added; wrapping treats such units differently.
    bool spaceOnly = true;
};

// A missing font, an empty text or a failed measurement counts as width 0.
int Measure(FontSet& fonts, FontFace face, int pixelSize, const std::string& text) {
    TTF_Font* font = fonts.Get(face, pixelSize);
    int w = 0;
    int h = 0;
    if (font == nullptr || text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Extends the last run while the face stays the same, so neighbouring units become one run.
void Append(std::vector<TextLayout::Run>& runs, FontFace face, std::string_view bytes) {
    if (runs.empty() || runs.back().face != face) runs.push_back({std::string(), face, 0});
    runs.back().text.append(bytes);
}

// A space closes the unit it ends, and a CJK character is a unit by itself. "Go", a space and two
// CJK characters give three units: "Go " and one for each character.
std::vector<Unit> SplitUnits(std::string_view paragraph, FontSet& fonts, FontFace latin, int pixelSize) {
    std::vector<Unit> units;
    Unit current;
    const auto flush = [&] {
        if (!current.runs.empty()) units.push_back(std::move(current));
        current = Unit{};
    };
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
        const std::size_t start = pos;
        const char32_t cp = TextLayout::Decode(paragraph, pos);
        // Drops malformed bytes but keeps a replacement character that is really in the text,
        // recognised by its three bytes.
        if (cp == kReplacement && paragraph.substr(start, pos - start) != "\xEF\xBF\xBD") continue;
        const std::string_view bytes = paragraph.substr(start, pos - start);
        if (FontSet::IsCjk(cp)) {
            flush();
            Append(current.runs, FontFace::Cjk, bytes);
            current.spaceOnly = false;
            flush();
            continue;
        }
        Append(current.runs, fonts.FaceFor(cp, latin, pixelSize), bytes);
        if (cp != U' ') current.spaceOnly = false;
        if (cp == U' ') flush();
    }
    flush();
    return units;
}

int UnitWidth(const Unit& unit, FontSet& fonts, int pixelSize) {
    int width = 0;
    for (const TextLayout::Run& run : unit.runs) width += Measure(fonts, run.face, pixelSize, run.text);
    return width;
}

// Trailing spaces may span several runs, so emptied runs are removed until one ends in something
// else. Widths are measured afresh on the merged, trimmed runs.
void Finish(TextLayout::Line& line, FontSet& fonts, int pixelSize) {
    while (!line.runs.empty()) {
        std::string& text = line.runs.back().text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) break;
        line.runs.pop_back();
    }
    line.width = 0;
    for (TextLayout::Run& run : line.runs) {
        run.width = Measure(fonts, run.face, pixelSize, run.text);
        line.width += run.width;
    }
}

void LayParagraph(std::string_view paragraph, FontSet& fonts, FontFace latin, int pixelSize, int wrapWidth,
                  std::vector<TextLayout::Line>& lines) {
    TextLayout::Line line;
    int width = 0;
    bool afterWrap = false;
    for (Unit& unit : SplitUnits(paragraph, fonts, latin, pixelSize)) {
        const int unitWidth = UnitWidth(unit, fonts, pixelSize);
        // With a limit of 100, a line at 70 and a unit of 40 wrap, as 110 is too wide. An empty
        // line takes any unit, so an overlong word stands alone instead of wrapping forever, and
        // spaces do not open a line.
        if (wrapWidth > 0 && width > 0 && width + unitWidth > wrapWidth && !unit.spaceOnly) {
            Finish(line, fonts, pixelSize);
            lines.push_back(std::move(line));
            line = TextLayout::Line{};
            width = 0;
            afterWrap = true;
        }
        if (afterWrap && unit.spaceOnly) continue;  // a wrapped line starts at its first word
        afterWrap = false;
        for (TextLayout::Run& run : unit.runs) Append(line.runs, run.face, run.text);
        width += unitWidth;
    }
    // Runs for an empty paragraph too, which yields an empty line and so keeps blank lines in the
    // text.
    Finish(line, fonts, pixelSize);
    lines.push_back(std::move(line));
}

}  // namespace

// Needs pos inside the text and always moves it forward, so callers' loops end. The bytes E6 9D B1
// give 0x6771 and advance by three; malformed input advances by one, so decoding resumes at the
// next byte.
char32_t TextLayout::Decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) { ++pos; return lead; }
    if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; }
    else { ++pos; return kReplacement; }
    if (pos + static_cast<std::size_t>(length) > text.size()) { ++pos; return kReplacement; }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) { ++pos; return kReplacement; }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Smallest code point for each sequence length. It rejects overlong forms such as C0 80, which
    // would otherwise decode to 0; surrogates and values above 0x10FFFF are refused too.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return kReplacement; }
    pos += static_cast<std::size_t>(length);
    return cp;
}

std::vector<TextLayout::Line> TextLayout::Lay(std::string_view text, FontSet& fonts, FontFace latin, int pixelSize,
                                              int wrapWidth) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        LayParagraph(paragraph, fonts, latin, pixelSize, wrapWidth, lines);
        if (end == std::string_view::npos) break;
        // May equal the text's size after a final line feed; substr allows that, and one more
        // empty paragraph follows.
        start = end + 1;
    }
    return lines;
}

}  // namespace render
