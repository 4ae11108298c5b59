/*
 * Advances a nanosecond count under a mutex and reads it back as whole milliseconds.
 */
#include "engine/ManualWallClock.h"

#include <cmath>

namespace engine {

// For -1 ns this gives -((1 + 999,999) / 1,000,000) = -1 ms, where plain division would give 0.
std::int64_t ManualWallClock::NowMilliseconds() const {
    std::lock_guard lock(_mutex);
    // Floor division, also before 1970.
    return _nowNs >= 0 ? _nowNs / 1'000'000 : -((-_nowNs + 999'999) / 1'000'000);
}

void ManualWallClock::OnFrame(double deltaSeconds) {
    {
        std::lock_guard lock(_mutex);
        if (!_followFrames) return;
    }
    // Advance takes the mutex itself, so it must be free here.
    Advance(deltaSeconds);
}

void ManualWallClock::Set(std::int64_t milliseconds) {
    std::lock_guard lock(_mutex);
    _nowNs = milliseconds * 1'000'000;
    _carryNs = 0.0;
}

void ManualWallClock::Advance(double seconds) {
    if (!std::isfinite(seconds)) return;
    std::lock_guard lock(_mutex);
    const double exactNs = seconds * 1e9 + _carryNs;
    const auto wholeNs = static_cast<std::int64_t>(std::llround(exactNs));
    // Lies between -0.5 and 0.5 and joins the next step.
    _carryNs = exactNs - static_cast<double>(wholeNs);
    _nowNs += wholeNs;
}

void ManualWallClock::SetFollowFrames(bool follow) {
    std::lock_guard lock(_mutex);
    _followFrames = follow;
}

}  // namespace engine
