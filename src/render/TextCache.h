// TextCache: labels rendered to textures at the window's physical pixel
// size, kept between frames.
//
// A text is laid out in lines: it breaks at line feeds and, when wrapping,
// at spaces and around CJK characters (Japanese has no spaces), so a line
// never grows wider than the wrap width unless one word alone is wider.
// Each run of code points is drawn with the face FontSet picks for it, so a
// line can mix Latin and Japanese. Lines are aligned left, centre or right
// inside the block; the caller places the block in the label's rectangle.
//
// Entries are keyed by text, pixel size, colour, wrap width and alignment;
// an entry not drawn for a few seconds of frames is dropped (counters change
// every second, and each value is a new entry). Called by SceneRenderer,
// main thread; the textures belong to one SDL_Renderer.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "engine/UiEnums.h"
#include "render/FontSet.h"
#include "render/SdlHandles.h"

namespace render {

class TextCache {
public:
    struct Request {
        std::string text;
        int pixelSize = 16;
        SDL_Color color{0, 0, 0, 255};
        int wrapWidth = 0;            // pixels; 0 = one line per paragraph
        engine::TextAlignment alignment = engine::TextAlignment::Center;
        bool bold = false;
    };
    struct Entry {
        TexturePtr texture;           // null for a blank text
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };

    TextCache(SDL_Renderer& renderer, FontSet& fonts) : _renderer(renderer), _fonts(fonts) {}

    // The rendered text (made on first request); the entry stays valid until
    // the next EndFrame.
    const Entry& Get(const Request& request);
    // Drops entries not used in the last frames. Called once per frame.
    void EndFrame();
    [[nodiscard]] std::size_t Size() const { return _entries.size(); }

    static constexpr std::uint64_t kKeepFrames = 180;

private:
    using Key = std::tuple<std::string, int, std::uint32_t, int, int, bool>;
    Entry Render(const Request& request);

    SDL_Renderer& _renderer;
    FontSet& _fonts;
    std::map<Key, Entry> _entries;
    std::uint64_t _frame = 0;
};

}  // namespace render
