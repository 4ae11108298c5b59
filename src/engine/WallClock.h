// WallClock: what the local "now" (UTC) is read from.
//
// The process reads it through Clock (Clock.h). SystemWallClock is the
// default; ManualWallClock lets tests and tools set the date and move it
// with the frames.
#pragma once

#include <cstdint>

namespace engine {

class WallClock {
public:
    virtual ~WallClock() = default;
    // Milliseconds since 1970-01-01 00:00 UTC.
    [[nodiscard]] virtual std::int64_t NowMilliseconds() const = 0;
    // The engine ran a frame of `deltaSeconds` (a clock of its own ignores it).
    virtual void OnFrame(double deltaSeconds) { (void)deltaSeconds; }
};

}  // namespace engine
