// Clock: the process-wide local wall clock (UTC now).
//
// Every part of the game that needs the device's date reads it here (the
// shared server clock is a different thing, kept by the cloud session). The
// clock behind it is the system clock unless a test or tool installs another
// one (ManualWallClock); the Engine tells it about every frame. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/WallClock.h"

namespace engine {

class Clock {
public:
    // Milliseconds / whole seconds since 1970-01-01 00:00 UTC.
    static std::int64_t UtcNowMilliseconds();
    static std::int64_t UtcNowSeconds();
    // Installs `clock` (null: back to the system clock).
    static void SetWallClock(std::shared_ptr<WallClock> clock);
    static void ResetWallClock() { SetWallClock(nullptr); }
    // Engine side: a frame of `deltaSeconds` was run.
    static void OnFrame(double deltaSeconds);
};

}  // namespace engine
