#include "engine/ManualWallClock.h"

#include <cmath>

namespace engine {

void ManualWallClock::OnFrame(double deltaSeconds) {
    if (_followFrames.load()) Advance(deltaSeconds);
}

void ManualWallClock::Advance(double seconds) {
    if (!std::isfinite(seconds)) return;
    _nowNs.fetch_add(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

}  // namespace engine
