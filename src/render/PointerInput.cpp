/*
 * Follows one pointer from press to release and decides whether it clicks or scrolls. Press
 * records the button and scroll view under it, Move drops the button once the gesture becomes a
 * drag, and Release either clicks or hands over the final velocity. Other pointers are ignored
 * until the current one is released.
 */
#include "render/PointerInput.h"

#include <cmath>

#include "render/SceneRenderer.h"

namespace render {

void PointerInput::Press(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer, std::uint32_t ms) {
    if (_pointer) return;
    _pointer = pointer;
    _pressed = scene.ButtonAt(pixel);
    _scroll = scene.ScrollAt(pixel);
    _start = _last = pixel;
    _lastMs = ms;
    _velocity = 0.0f;
    _dragging = false;
    if (engine::ScrollView* scroll = _scroll.Get()) scroll->DragBy(0.0f);  // a touch stops the glide
}

void PointerInput::Move(SDL_FPoint pixel, std::int64_t pointer, float unitsPerPixel, std::uint32_t ms) {
    if (!_pointer || *_pointer != pointer) return;
    if (!_dragging) {
        const float dx = (pixel.x - _start.x) * unitsPerPixel;
        const float dy = (pixel.y - _start.y) * unitsPerPixel;
        // _last still holds the press point here, so the first move past the threshold scrolls the
        // whole distance at once.
        if (std::hypot(dx, dy) <= kDragThreshold) return;
        _dragging = true;
        _pressed = engine::Ref<engine::Button>();
    }
    // The content follows the finger: moving down shows what lies above.
    const float move = -(pixel.y - _last.y) * unitsPerPixel;
    if (engine::ScrollView* scroll = _scroll.Get()) scroll->DragBy(move);
    const float seconds = static_cast<float>(ms - _lastMs) / 1000.0f;
    // Recent motion weighs most: 10 units in 20 ms is 500 per second, which gives 350 from rest
    // and 455 after a second such move. A zero time step keeps the old value and avoids dividing
    // by zero.
    if (seconds > 0.0f) _velocity = 0.7f * (move / seconds) + 0.3f * _velocity;
    _last = pixel;
    _lastMs = ms;
}

bool PointerInput::Release(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer) {
    if (!_pointer || *_pointer != pointer) return false;
    _pointer.reset();
    if (_dragging) {
        _dragging = false;
        if (engine::ScrollView* scroll = _scroll.Get()) scroll->EndDrag(_velocity);
        _scroll = engine::Ref<engine::ScrollView>();
        return false;
    }
    _scroll = engine::Ref<engine::ScrollView>();
    engine::Button* pressed = _pressed.Get();
    _pressed = engine::Ref<engine::Button>();
    // Sliding off the button before letting go cancels the click. The press state is already
    // cleared when Click runs.
    if (pressed == nullptr || scene.ButtonAt(pixel) != pressed) return false;
    return pressed->Click();
}

void PointerInput::Wheel(const SceneRenderer& scene, SDL_FPoint pixel, float notches) {
    if (engine::ScrollView* scroll = scene.ScrollAt(pixel)) scroll->Wheel(notches);
}

}  // namespace render
