// ManualWallClock: a UTC clock that moves only when told.
//
// Set() fixes the date, Advance() moves it; when it follows the frames
// (the default) every engine frame moves it by the frame's length, so game
// time and wall time run together in tests. Time is kept in nanoseconds with
// the rounding remainder carried, so many short frames add up exactly.
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/WallClock.h"

namespace engine {

class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(std::int64_t startMilliseconds = 0, bool followFrames = true)
        : _nowNs(startMilliseconds * 1'000'000), _followFrames(followFrames) {}

    [[nodiscard]] std::int64_t NowMilliseconds() const override;
    void OnFrame(double deltaSeconds) override;

    void Set(std::int64_t milliseconds);
    void SetSeconds(std::int64_t seconds) { Set(seconds * 1000); }
    void Advance(double seconds);
    void SetFollowFrames(bool follow);

private:
    mutable std::mutex _mutex;
    std::int64_t _nowNs;
    double _carryNs = 0.0;
    bool _followFrames;
};

}  // namespace engine
