// FrameClock: where the engine takes the length of each frame from.
//
// The Engine asks its frame clock once per Step() without an explicit delta.
// SteadyFrameClock measures real time (the app); FixedFrameClock answers the
// same delta every frame (tests and tools that run hours of game time in
// milliseconds). Engine::Step(delta) bypasses the clock altogether.
#pragma once

namespace engine {

class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Seconds since the previous call (the first call answers the first
    // frame's length). Never negative.
    virtual double NextDelta() = 0;
};

}  // namespace engine
