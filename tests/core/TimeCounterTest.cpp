// A countdown of a day or more, stepped frame by frame, keeps time.
#include <gtest/gtest.h>

#include "core/TimeCounter.h"

namespace {

// Counts down the way the game's countdowns do: the frame's step taken
// from the remaining time each update.
class FrameCountdown : public core::TimeCounter {
public:
    FrameCountdown(float seconds, float step) : _seconds(seconds), _step(step) { Reload(); }
    void UpdateTime() override { timer -= _step; }
    void Reload() override { timer = _seconds; }

private:
    float _seconds;
    float _step;
};

TEST(TimeCounter, LongCountdownsSteppedAtTheFrameRateStayOnTime) {
    struct Case {
        float start;
        float fps;
    };
    for (const Case c : {Case{86400.0f, 60.0f}, Case{400000.0f, 60.0f}, Case{3600.0f, 30.0f}}) {
        FrameCountdown counter(c.start, 1.0f / c.fps);
        const int frames = static_cast<int>(c.fps) * 600;  // ten minutes
        for (int i = 0; i < frames; ++i) counter.UpdateTime();
        EXPECT_NEAR(counter.GetTimer(), c.start - 600.0f, 0.05f) << "from " << c.start << " s at " << c.fps << " fps";
    }
}

}  // namespace
