// ManualWallClock: a UTC clock that moves only when told.
//
// Set() fixes the date, Advance() moves it; when it follows the frames
// (the default) every engine frame moves it by the frame's length, so game
// time and wall time run together in tests. Sub-millisecond frame lengths
// are accumulated in nanoseconds, not dropped. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/WallClock.h"

namespace engine {

class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(std::int64_t startMilliseconds = 0, bool followFrames = true)
        : _nowNs(startMilliseconds * 1'000'000), _followFrames(followFrames) {}

    [[nodiscard]] std::int64_t NowMilliseconds() const override { return _nowNs.load() / 1'000'000; }
    void OnFrame(double deltaSeconds) override;

    void Set(std::int64_t milliseconds) { _nowNs.store(milliseconds * 1'000'000); }
    void SetSeconds(std::int64_t seconds) { Set(seconds * 1000); }
    void Advance(double seconds);
    void SetFollowFrames(bool follow) { _followFrames.store(follow); }

private:
    std::atomic<std::int64_t> _nowNs;
    std::atomic<bool> _followFrames;
};

}  // namespace engine
