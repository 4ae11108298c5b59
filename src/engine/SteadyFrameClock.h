// SteadyFrameClock: frame lengths measured on the monotonic clock.
//
// The app's frame clock. A frame longer than kMaxDelta (for instance after
// the process was stopped in the background) counts as kMaxDelta, so game
// time never jumps by minutes in one frame; the first frame counts as 0.
#pragma once

#include <chrono>
#include <optional>

#include "engine/FrameClock.h"

namespace engine {

class SteadyFrameClock final : public FrameClock {
public:
    static constexpr double kMaxDelta = 1.0 / 3.0;
    double NextDelta() override;

private:
    std::optional<std::chrono::steady_clock::time_point> _last;
};

}  // namespace engine
