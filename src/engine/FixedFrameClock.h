// FixedFrameClock: every frame lasts the same, settable number of seconds.
// For tests and tools that run game time faster than real time.
#pragma once

#include "engine/FrameClock.h"

namespace engine {

class FixedFrameClock final : public FrameClock {
public:
    explicit FixedFrameClock(double deltaSeconds) : _delta(deltaSeconds > 0.0 ? deltaSeconds : 0.0) {}
    double NextDelta() override { return _delta; }
    void SetDelta(double deltaSeconds) { _delta = deltaSeconds > 0.0 ? deltaSeconds : 0.0; }

private:
    double _delta;
};

}  // namespace engine
