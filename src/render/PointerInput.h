// PointerInput: turns presses and releases of a mouse button or a finger
// into button clicks.
//
// A press remembers the button under it (SceneRenderer::ButtonAt on the
// last drawn frame); the release clicks that button when it is still the
// button under the release point, so dragging off a button cancels the
// click. One pointer at a time: a second finger is ignored until the first
// is lifted. Called by GameWindow for each event; main thread.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "engine/Button.h"
#include "engine/Ref.h"

namespace render {

class SceneRenderer;

class PointerInput {
public:
    // `pointer` tells fingers apart (the mouse is one pointer).
    void Press(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer);
    // Answers whether a button was clicked.
    bool Release(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer);

private:
    engine::Ref<engine::Button> _pressed;
    std::optional<std::int64_t> _pointer;
};

}  // namespace render
