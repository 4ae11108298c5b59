/*
 * Renders a label's text into one texture and keeps it under a key made of everything that affects
 * its look. Get looks the key up and calls Render on a miss; Render has TextLayout break the text
 * into lines of runs, copies each run onto a surface and uploads that as a texture. Get stamps
 * entries with a frame counter that EndFrame advances, and this stamp decides which are dropped.
 */
#include "render/TextCache.h"

#include <algorithm>

#include "engine/Log.h"
#include "render/TextLayout.h"

namespace render {
namespace {

// Gives the colour one comparable number for the key: 255, 128, 0 with alpha 255 becomes
// 0xFF8000FF.
std::uint32_t Pack(SDL_Color c) {
    return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) | c.a;
}

// 0 left, 1 centre, 2 right.
int Column(engine::TextAlignment alignment) {
    switch (alignment) {
        case engine::TextAlignment::TopLeft:
        case engine::TextAlignment::Left:
        case engine::TextAlignment::BottomLeft: return 0;
        case engine::TextAlignment::TopRight:
        case engine::TextAlignment::Right:
        case engine::TextAlignment::BottomRight: return 2;
        default: return 1;
    }
}

struct Metrics {
    int ascent = 0;
    int lineSkip = 0;
};

// Takes the largest ascent and line skip of the faces asked, so all lines of a label share one
// spacing. The Latin face always counts; the CJK face counts from its first run on, after which
// looking further would change nothing.
Metrics MetricsOf(FontSet& fonts, const std::vector<TextLayout::Line>& lines, FontFace latin, int pixelSize) {
    Metrics m;
    const auto take = [&](FontFace face) {
        if (TTF_Font* font = fonts.Get(face, pixelSize)) {
            m.ascent = std::max(m.ascent, TTF_FontAscent(font));
            m.lineSkip = std::max(m.lineSkip, TTF_FontLineSkip(font));
        }
    };
    take(latin);
    for (const TextLayout::Line& line : lines)
        for (const TextLayout::Run& run : line.runs)
            if (run.face == FontFace::Cjk) {
                take(FontFace::Cjk);
                return m;
            }
    return m;
}

// Copies one run onto the label surface at (x, baseline - ascent).
void BlitRun(SDL_Surface& target, FontSet& fonts, const TextLayout::Run& run, int pixelSize, SDL_Color color, int x,
             int baseline) {
    TTF_Font* font = fonts.Get(run.face, pixelSize);
    if (font == nullptr || run.text.empty()) return;
    SurfacePtr glyphs(TTF_RenderUTF8_Blended(font, run.text.c_str(), color));
    if (!glyphs) {
        engine::Log::Error(std::string("TextCache: cannot render a text run: ") + TTF_GetError());
        return;
    }
    // Runs never overlap: copy the pixels (alpha included) instead of
    // blending them over the transparent surface, which would darken edges.
    SDL_SetSurfaceBlendMode(glyphs.get(), SDL_BLENDMODE_NONE);
    // Placing each run by its own font's ascent puts mixed faces on one baseline: baseline 40 and
    // ascent 30 put the top at 10.
    SDL_Rect to{x, baseline - TTF_FontAscent(font), glyphs->w, glyphs->h};
    SDL_BlitSurface(glyphs.get(), nullptr, &target, &to);
}

}  // namespace

const TextCache::Entry& TextCache::Get(const Request& request) {
    Key key{request.text, request.pixelSize, Pack(request.color), request.wrapWidth,
            static_cast<int>(request.alignment), request.bold};
    auto it = _entries.find(key);
    // A text that could not be rendered is stored too, without a texture, so it is not tried again
    // while its entry is in use. Adding to a std::map leaves references to other entries valid.
    if (it == _entries.end()) it = _entries.emplace(std::move(key), Render(request)).first;
    it->second.lastUsed = _frame;
    return it->second;
}

void TextCache::EndFrame() {
    ++_frame;
    if (_frame % 60 != 0) return;
    // Sweeps on every 60th frame only. An entry last used in frame 100 survives the sweep at 240
    // and goes at 300, the first one past 280.
    std::erase_if(_entries, [this](const auto& item) { return item.second.lastUsed + kKeepFrames < _frame; });
}

TextCache::Entry TextCache::Render(const Request& request) {
    Entry entry;
    const FontFace latin = request.bold ? FontFace::Bold : FontFace::Regular;
    const std::vector<TextLayout::Line> lines =
        TextLayout::Lay(request.text, _fonts, latin, request.pixelSize, request.wrapWidth);
    int width = 0;
    for (const TextLayout::Line& line : lines) width = std::max(width, line.width);
    const Metrics metrics = MetricsOf(_fonts, lines, latin, request.pixelSize);
    const int height = metrics.lineSkip * static_cast<int>(lines.size());
    // A blank text has no width; it gets an entry without a texture.
    if (width <= 0 || height <= 0) return entry;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) {
        engine::Log::Error("TextCache: no surface of " + std::to_string(width) + " x " + std::to_string(height) +
                           " for a label: " + SDL_GetError());
        return entry;
    }
    SDL_FillRect(surface.get(), nullptr, 0);
    const int column = Column(request.alignment);
    int baseline = metrics.ascent;
    for (const TextLayout::Line& line : lines) {
        // In a block 200 wide, a line of 140 starts at 0, 30 or 60.
        int x = column == 0 ? 0 : (column == 1 ? (width - line.width) / 2 : width - line.width);
        for (const TextLayout::Run& run : line.runs) {
            BlitRun(*surface, _fonts, run, request.pixelSize, request.color, x, baseline);
            x += run.width;
        }
        baseline += metrics.lineSkip;
    }
    entry.texture.reset(SDL_CreateTextureFromSurface(&_renderer, surface.get()));
    if (!entry.texture) {
        engine::Log::Error(std::string("TextCache: cannot make a label texture: ") + SDL_GetError());
        return entry;
    }
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    // Set last, so an entry with a size also has a texture.
    entry.width = width;
    entry.height = height;
    return entry;
}

}  // namespace render
