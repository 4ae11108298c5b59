// Button: the clickable part of a widget. Click handlers can be added,
// removed (by the id AddListener answered) and cleared; a button that is
// not interactable, or not live, ignores clicks.
//
// The front end (input, a test) calls Click(). Handlers run in the order
// they were added, on a copy of the list, so a handler may add or remove
// handlers; a handler that throws is logged with the object's name and the
// others still run. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/Component.h"

namespace engine {

class Button final : public Component {
public:
    using Handler = std::function<void()>;
    using ListenerId = std::uint64_t;

    ListenerId AddListener(Handler handler);
    // Unknown ids are ignored.
    void RemoveListener(ListenerId id);
    void RemoveAllListeners();
    [[nodiscard]] std::size_t ListenerCount() const { return _handlers.size(); }

    [[nodiscard]] bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }

    // A click: runs the handlers when interactable and live; answers whether
    // it did.
    bool Click();

private:
    std::vector<std::pair<ListenerId, Handler>> _handlers;
    ListenerId _nextId = 1;
    bool _interactable = true;
};

}  // namespace engine
