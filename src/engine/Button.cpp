/*
 * Keeps click handlers as pairs of id and function, and runs them in turn when a live,
 * interactable button is clicked.
 */
#include "engine/Button.h"

#include <exception>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace engine {

Button::ListenerId Button::AddListener(Handler handler) {
    const ListenerId id = _nextId++;
    _handlers.emplace_back(id, std::move(handler));
    return id;
}

void Button::RemoveListener(ListenerId id) {
    std::erase_if(_handlers, [id](const auto& entry) { return entry.first == id; });
}

void Button::RemoveAllListeners() { _handlers.clear(); }

bool Button::Click() {
    if (!_interactable || !IsActiveAndEnabled()) return false;
    // A handler removed by an earlier one during this click still runs from the copy, and one
    // added during it waits for the next click.
    const auto handlers = _handlers;
    for (const auto& [id, handler] : handlers) {
        if (!handler) continue;
        try {
            handler();
        } catch (const std::exception& e) {
            Log::Error("Button '" + GetGameObject().Name() + "': click handler failed: " + e.what());
        } catch (...) {
            Log::Error("Button '" + GetGameObject().Name() + "': click handler failed: unknown exception");
        }
    }
    return true;
}

}  // namespace engine
