// Viewport: where the game's 540 x 960 design screen sits in the window's
// drawable pixels: one uniform scale, centred, with letterbox bars on the
// sides that do not fit. Maps design points (origin at the lower-left, y up,
// as the user-interface root lays them out) to pixels (origin top-left, y
// down) and back. Plain value type; the scene renderer and the pointer
// input share one per frame.
#pragma once
#include <SDL.h>

namespace render {

class Viewport {
public:
    static constexpr float kDesignWidth = 540.0f;
    static constexpr float kDesignHeight = 960.0f;

    Viewport() = default;
    // The design screen fitted into `pixelWidth` x `pixelHeight` pixels.
    Viewport(int pixelWidth, int pixelHeight);

    [[nodiscard]] float Scale() const { return _scale; }
    [[nodiscard]] float OffsetX() const { return _offsetX; }
    [[nodiscard]] float OffsetY() const { return _offsetY; }
    [[nodiscard]] int PixelWidth() const { return _pixelWidth; }
    [[nodiscard]] int PixelHeight() const { return _pixelHeight; }

    // A design rectangle (lower-left corner and size) in pixels.
    [[nodiscard]] SDL_FRect ToPixels(float minX, float minY, float width, float height) const;
    // A pixel back in design space (x right, y up).
    [[nodiscard]] SDL_FPoint ToDesign(float pixelX, float pixelY) const;
    // The design screen's pixel rectangle (inside the letterbox).
    [[nodiscard]] SDL_FRect ScreenPixels() const { return ToPixels(0.0f, 0.0f, kDesignWidth, kDesignHeight); }

private:
    int _pixelWidth = static_cast<int>(kDesignWidth);
    int _pixelHeight = static_cast<int>(kDesignHeight);
    float _scale = 1.0f;
    float _offsetX = 0.0f;
    float _offsetY = 0.0f;
};

}  // namespace render
