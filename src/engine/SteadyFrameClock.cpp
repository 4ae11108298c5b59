/*
 * Measures the seconds between successive calls by keeping the time point of the last one.
 */
#include "engine/SteadyFrameClock.h"

#include <algorithm>

namespace engine {

double SteadyFrameClock::NextDelta() {
    const auto now = std::chrono::steady_clock::now();
    double delta = 0.0;
    if (_last) delta = std::chrono::duration<double>(now - *_last).count();
    // Stores the real time, so what the clamp cuts off a long frame is dropped, not added to the
    // next.
    _last = now;
    return std::clamp(delta, 0.0, kMaxDelta);
}

}  // namespace engine
