/*
 * Fits the fixed design screen into a window and converts both ways between y-up design units and
 * y-down pixels.
 */
#include "render/Viewport.h"

#include <algorithm>

namespace render {

Viewport::Viewport(int pixelWidth, int pixelHeight)
    : _pixelWidth(std::max(pixelWidth, 1)), _pixelHeight(std::max(pixelHeight, 1)) {
    // The smaller ratio keeps both sides inside: 1080 x 2400 gives min(2.0, 2.5) = 2.0, leaving
    // 240-pixel bars above and below.
    _scale = std::min(static_cast<float>(_pixelWidth) / kDesignWidth, static_cast<float>(_pixelHeight) / kDesignHeight);
    _offsetX = (static_cast<float>(_pixelWidth) - kDesignWidth * _scale) * 0.5f;
    _offsetY = (static_cast<float>(_pixelHeight) - kDesignHeight * _scale) * 0.5f;
}

SDL_FRect Viewport::ToPixels(float minX, float minY, float width, float height) const {
    const float top = kDesignHeight - (minY + height);
    return SDL_FRect{_offsetX + minX * _scale, _offsetY + top * _scale, width * _scale, height * _scale};
}

SDL_FPoint Viewport::ToDesign(float pixelX, float pixelY) const {
    return SDL_FPoint{(pixelX - _offsetX) / _scale, kDesignHeight - (pixelY - _offsetY) / _scale};
}

}  // namespace render
