// Input: the per-frame input state the game reads (the back key).
//
// Owned by the Engine. The front end (a window system, the headless driver,
// a test) reports key presses between frames with PressBackKey(); the
// engine latches them at the input step of the next frame, so
// BackKeyDown() is true for exactly that one frame. Several presses before
// one frame count as one. Main thread only.
#pragma once

namespace engine {

class Input {
public:
    // The back key (the Escape key of a desktop front end) went down.
    void PressBackKey() { _backPending = true; }
    // The back key went down since the previous frame.
    [[nodiscard]] bool BackKeyDown() const { return _backDown; }

    // Engine side: the input step of a frame.
    void LatchFrame() {
        _backDown = _backPending;
        _backPending = false;
    }

private:
    bool _backPending = false;
    bool _backDown = false;
};

}  // namespace engine
