#include "render/PointerInput.h"

#include "render/SceneRenderer.h"

namespace render {

void PointerInput::Press(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer) {
    if (_pointer) return;
    _pointer = pointer;
    _pressed = scene.ButtonAt(pixel);
}

bool PointerInput::Release(const SceneRenderer& scene, SDL_FPoint pixel, std::int64_t pointer) {
    if (!_pointer || *_pointer != pointer) return false;
    _pointer.reset();
    engine::Button* pressed = _pressed.Get();
    _pressed = engine::Ref<engine::Button>();
    if (pressed == nullptr || scene.ButtonAt(pixel) != pressed) return false;
    return pressed->Click();
}

}  // namespace render
