// Line breaking: wrapped lines fit their width in Latin, Cyrillic and
// Japanese (which has no spaces), line feeds always break, and runs take
// the face their script needs.
#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include "render/FontSet.h"
#include "render/TextLayout.h"
#include "render/Viewport.h"

namespace {

// Lays out sample strings with TextLayout::Lay and checks the width, breaks and font faces of the
// returned lines, then checks how malformed UTF-8 is decoded and how Viewport fits a screen. The
// layout tests share the fixture's FontSet, which is opened after TTF_Init and dropped before
// TTF_Quit. The decoding and viewport tests need no fonts and so do without the fixture.
class TextLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        std::string error;
        ASSERT_TRUE(fonts.Open(render::FontSet::Paths{}, error)) << error;
    }
    void TearDown() override {
        // The member itself is destroyed only after TearDown, too late for fonts that must be
        // closed before TTF_Quit, so the opened set is replaced here.
        fonts = render::FontSet{};
        TTF_Quit();
    }
    render::FontSet fonts;
};

TEST_F(TextLayoutTest, WrappedLinesFitTheirWidth) {
    struct Case {
        const char* text;
        int wrap;
    };
    const Case cases[] = {
        {"The quick brown fox jumps over the lazy dog again and again", 200},
        {"Съешь же ещё этих мягких французских булок да выпей чаю", 180},
        {"日本語の文章は空白がなくても正しく折り返されるべきです", 150},
        {"Mixed コイン and ゴールド words in one line of text", 160},
    };
    for (const Case& c : cases) {
        const auto lines = render::TextLayout::Lay(c.text, fonts, render::FontFace::Regular, 24, c.wrap);
        EXPECT_GT(lines.size(), 1u) << c.text;
        for (const auto& line : lines) {
            EXPECT_LE(line.width, c.wrap) << c.text;
            EXPECT_FALSE(line.runs.empty()) << c.text;
            EXPECT_NE(line.runs.front().text.front(), ' ') << "a wrapped line starts with a space: " << c.text;
        }
    }
}

TEST_F(TextLayoutTest, LineFeedsBreakAndUnwrappedTextStaysOnOneLinePerParagraph) {
    const auto lines = render::TextLayout::Lay("first line that is long\nsecond", fonts, render::FontFace::Regular, 24, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].runs.at(0).text, "first line that is long");
    EXPECT_EQ(lines[1].runs.at(0).text, "second");
}

TEST_F(TextLayoutTest, EachRunUsesTheFaceOfItsScript) {
    const auto lines = render::TextLayout::Lay("Coins コイン Монеты", fonts, render::FontFace::Bold, 24, 0);
    ASSERT_EQ(lines.size(), 1u);
    // Three runs, not five: the spaces join a neighbouring run, and the exact match on the middle
    // text shows that they stay out of the Cjk run.
    ASSERT_EQ(lines[0].runs.size(), 3u);
    EXPECT_EQ(lines[0].runs[0].face, render::FontFace::Bold);
    EXPECT_EQ(lines[0].runs[1].text, "コイン");
    EXPECT_EQ(lines[0].runs[1].face, render::FontFace::Cjk);
    EXPECT_EQ(lines[0].runs[2].face, render::FontFace::Bold);
}

TEST_F(TextLayoutTest, MissingFontFilesAreReportedByPath) {
    render::FontSet broken;
    render::FontSet::Paths paths;
    paths.cjk = "/nonexistent/NotoSansCJK-Regular.ttc";
    std::string error;
    EXPECT_FALSE(broken.Open(paths, error));
    EXPECT_NE(error.find("/nonexistent/NotoSansCJK-Regular.ttc"), std::string::npos) << error;
}

TEST(TextDecode, MalformedBytesBecomeOneReplacementEach) {
    // C3 opens a two-byte sequence but 28 cannot continue it, so C3 alone is replaced and 28 is
    // read again as '('. E3 81 is a three-byte sequence cut off by the end, and its two bytes give
    // two replacements.
    const std::string text = "a\xC3\x28\xE3\x81";
    std::size_t pos = 0;
    std::vector<char32_t> out;
    while (pos < text.size()) out.push_back(render::TextLayout::Decode(text, pos));
    EXPECT_EQ(out, (std::vector<char32_t>{U'a', 0xFFFD, U'(', 0xFFFD, 0xFFFD}));
}

TEST(ViewportTest, TheDesignScreenIsScaledUniformlyAndCentred) {
    struct Case {
        int w, h;
        float scale, offsetX, offsetY;
    };
    // For 1920 x 1080 the scale is the smaller of 1920/540 and 1080/960, 1.125; the design is then
    // 607.5 pixels wide, and half of the remaining 1312.5 is 656.25.
    const Case cases[] = {
        {540, 960, 1.0f, 0.0f, 0.0f},
        {1080, 1920, 2.0f, 0.0f, 0.0f},     // a high-DPI phone
        {1920, 1080, 1.125f, 656.25f, 0.0f},  // landscape: bars on the sides
        {540, 1200, 1.0f, 0.0f, 120.0f},    // a tall phone: bars above and below
    };
    for (const Case& c : cases) {
        const render::Viewport v(c.w, c.h);
        EXPECT_FLOAT_EQ(v.Scale(), c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.OffsetX(), c.offsetX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.OffsetY(), c.offsetY) << c.w << "x" << c.h;
        const SDL_FPoint back = v.ToDesign(v.ToPixels(100, 200, 0, 0).x, v.ToPixels(100, 200, 0, 0).y);
        EXPECT_NEAR(back.x, 100.0f, 1e-3f);
        EXPECT_NEAR(back.y, 200.0f, 1e-3f);
    }
}

}  // namespace
