/*
 * Opens the font files at the pixel sizes asked for and picks the face that draws a character.
 * Open must run first: it stores the paths, empties both caches and tries each face through Get.
 * Get keeps opened fonts and failed attempts under face and size, and FaceFor uses it to look for
 * a glyph. The cache owns the fonts, so a pointer from Get must not be used after the next Open.
 */
#include "render/FontSet.h"

#include <system_error>

#include "engine/Log.h"

namespace render {

bool FontSet::Open(const Paths& paths, std::string& error) {
    _paths = paths;
    _fonts.clear();
    _failed.clear();
    for (FontFace face : {FontFace::Regular, FontFace::Bold, FontFace::Cjk}) {
        const std::filesystem::path& path = PathOf(face);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            error = "font file " + path.string() + " is missing (Debian packages fonts-noto-core, fonts-noto-cjk)";
            return false;
        }
        // Size 16 is a trial opening; the font stays cached.
        if (Get(face, 16) == nullptr) {
            error = "font file " + path.string() + " cannot be opened: " + TTF_GetError();
            return false;
        }
    }
    return true;
}

const std::filesystem::path& FontSet::PathOf(FontFace face) const {
    switch (face) {
        case FontFace::Bold: return _paths.bold;
        case FontFace::Cjk: return _paths.cjk;
        case FontFace::Regular: break;
    }
    return _paths.regular;
}

TTF_Font* FontSet::Get(FontFace face, int pixelSize) {
    // Sizes below 1 become 1, so 0 and -3 share one entry.
    const std::pair<int, int> key{static_cast<int>(face), pixelSize < 1 ? 1 : pixelSize};
    if (auto it = _fonts.find(key); it != _fonts.end()) return it->second.get();
    if (_failed.contains(key)) return nullptr;
    FontPtr font(TTF_OpenFontIndex(PathOf(face).string().c_str(), key.second, 0));
    if (!font) {
        engine::Log::Error("FontSet: cannot open " + PathOf(face).string() + " at " + std::to_string(key.second) +
                           " px: " + TTF_GetError());
        // Remembered so that later calls neither reopen the file nor log again.
        _failed[key] = true;
        return nullptr;
    }
    TTF_Font* raw = font.get();
    _fonts[key] = std::move(font);
    return raw;
}

// Both ends of each range count. Hangul such as 0xAC00 is outside them and is left to FaceFor's
// glyph test.
bool FontSet::IsCjk(char32_t cp) {
    return (cp >= 0x3000 && cp <= 0x30FF)      // CJK punctuation, hiragana, katakana
        || (cp >= 0x3400 && cp <= 0x4DBF)      // ideographs, extension A
        || (cp >= 0x4E00 && cp <= 0x9FFF)      // unified ideographs
        || (cp >= 0xF900 && cp <= 0xFAFF)      // compatibility ideographs
        || (cp >= 0xFF00 && cp <= 0xFFEF)      // half- and full-width forms
        || (cp >= 0x31F0 && cp <= 0x31FF);     // katakana extensions
}

FontFace FontSet::FaceFor(char32_t cp, FontFace latin, int pixelSize) {
    if (IsCjk(cp)) return FontFace::Cjk;
    if (cp < 0x80) return latin;
    TTF_Font* font = Get(latin, pixelSize);
    // 0xE9 stays with the Latin face if that has the glyph, otherwise it goes to Cjk. An unopened
    // font keeps the Latin face.
    if (font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(cp)) == 0) return FontFace::Cjk;
    return latin;
}

}  // namespace render
