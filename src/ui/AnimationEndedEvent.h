// The "animation ended" callback slot of a state holder.
//
// Code sets it (replacing what was there), adds to it (the dialog base adds
// its back-button handler) or clears it; the holder invokes it when its
// current animation ends. Invocation runs a copy of the handlers, so a
// handler may set or clear the slot. Main thread.
#pragma once

#include <functional>
#include <vector>

namespace ui {

class AnimationEndedEvent {
public:
    using Handler = std::function<void()>;

    // Replaces every handler by `handler` (nullptr clears).
    AnimationEndedEvent& operator=(Handler handler) {
        _handlers.clear();
        if (handler) _handlers.push_back(std::move(handler));
        return *this;
    }
    // Adds `handler` after the others.
    AnimationEndedEvent& operator+=(Handler handler) {
        if (handler) _handlers.push_back(std::move(handler));
        return *this;
    }
    void Clear() { _handlers.clear(); }
    explicit operator bool() const { return !_handlers.empty(); }

    void operator()() const {
        const auto handlers = _handlers;
        for (const Handler& handler : handlers) handler();
    }

private:
    std::vector<Handler> _handlers;
};

}  // namespace ui
