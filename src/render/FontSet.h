// FontSet: the fonts labels are drawn with, opened by path, one TTF_Font per
// face and pixel size (opened on first use and kept).
//
// Latin and Cyrillic come from Noto Sans (regular and bold), Japanese from
// Noto Sans CJK JP (face 0 of the collection). The face of each code point
// is chosen by script: kana, CJK ideographs and punctuation, full-width forms
// go to the CJK face, and so does anything the Latin face has no glyph for.
// A missing font file is a clear error at Open, naming the path and the
// package that holds it. Needs TTF_Init (GameWindow or the test does it).
// Main thread.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "render/SdlHandles.h"

namespace render {

enum class FontFace { Regular = 0, Bold = 1, Cjk = 2 };

class FontSet {
public:
    struct Paths {
        std::filesystem::path regular = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
        std::filesystem::path bold = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";
        std::filesystem::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    };

    // Checks that every file exists and opens; answers false with `error`
    // set (naming the file) when one does not.
    bool Open(const Paths& paths, std::string& error);

    // The font of `face` at `pixelSize` (at least 1), or null when it cannot
    // be opened (logged once per face and size).
    TTF_Font* Get(FontFace face, int pixelSize);

    // The face for code point `cp` of a label whose Latin face is `latin`.
    FontFace FaceFor(char32_t cp, FontFace latin, int pixelSize);

    // The CJK face's ranges (kana, ideographs, CJK punctuation, full-width).
    static bool IsCjk(char32_t cp);

private:
    [[nodiscard]] const std::filesystem::path& PathOf(FontFace face) const;

    Paths _paths;
    std::map<std::pair<int, int>, FontPtr> _fonts;   // (face, size) -> font
    std::map<std::pair<int, int>, bool> _failed;
};

}  // namespace render
