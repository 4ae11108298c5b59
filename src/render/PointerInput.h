// PointerInput: turns presses, moves and releases of a mouse button or a
// finger into button clicks and scrolling, and the mouse wheel into
// scrolling.
//
// A press remembers the button and the scroll view under it
// (SceneRenderer::ButtonAt / ScrollAt on the last drawn frame). A pointer
// that then moves more than kDragThreshold design units from the press is a
// drag, not a press: the button is forgotten and the scroll view follows
// the pointer; the release hands it the pointer's last speed, so it glides
// on. Otherwise the release clicks the button when it is still the button
// under the release point, so dragging off a button cancels the click. One
// pointer at a time: a second finger is ignored until the first is lifted.
// Called by GameWindow for each event; main thread.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "engine/Button.h"
#include "engine/Ref.h"
#include "engine/ScrollView.h"

namespace render {

class SceneRenderer;

class PointerInput {
public:
    // Movement (design units) after which a press becomes a drag.
    static constexpr float kDragThreshold = 8.0f;

    // `pointer` tells fingers apart (the mouse is one pointer). `unitsPerPixel`
    // converts window pixels to design units; `ms` is the event's time.
    void Press(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer, std::uint32_t ms = 0);
    void Move(SDL_FPoint pixel, std::int64_t pointer, float unitsPerPixel, std::uint32_t ms);
    // Answers whether a button was clicked.
    bool Release(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer);
    // A wheel movement of `notches` (up positive) with the mouse at `pixel`.
    static void Wheel(const SceneRenderer& scene, SDL_FPoint pixel, float notches);

    [[nodiscard]] bool IsDragging() const { return _dragging; }

private:
    engine::Ref<engine::Button> _pressed;
    engine::Ref<engine::ScrollView> _scroll;
    std::optional<std::int64_t> _pointer;
    SDL_FPoint _start{0.0f, 0.0f};
    SDL_FPoint _last{0.0f, 0.0f};
    std::uint32_t _lastMs = 0;
    float _velocity = 0.0f;  // design units per second, content offset direction
    bool _dragging = false;
};

}  // namespace render
