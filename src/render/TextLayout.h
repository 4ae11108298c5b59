// TextLayout: breaks a label's UTF-8 text into lines of font runs.
//
// Pure layout over a FontSet: decodes the text (a malformed byte counts as
// one U+FFFD and is skipped when drawn), finds break opportunities (spaces,
// both sides of every CJK character, line feeds), measures runs with the
// face each code point needs, and fills lines greedily up to the wrap width.
// TextCache draws the result. Main thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "render/FontSet.h"

namespace render {

class TextLayout {
public:
    struct Run {
        std::string text;      // UTF-8, one face
        FontFace face = FontFace::Regular;
        int width = 0;
    };
    struct Line {
        std::vector<Run> runs;
        int width = 0;
    };

    // Lays `text` out at `pixelSize`; `wrapWidth` 0 breaks only at line feeds.
    static std::vector<Line> Lay(std::string_view text, FontSet& fonts, FontFace latin, int pixelSize, int wrapWidth);

    // Decodes one code point at `pos` (advancing it); U+FFFD for bad bytes.
    static char32_t Decode(std::string_view text, std::size_t& pos);
};

}  // namespace render
