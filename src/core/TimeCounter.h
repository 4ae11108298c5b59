// TimeCounter: the base of everything counted down by the game clock (the
// energy and extra-try timers, the stars multiplier, the mission kinds, the
// offer counters). TimerManager drives them: UpdateTime() every frame,
// Reload() when the counts are restored from their saved deadlines.
//
// Holds only the remaining time and the view's callback; how time is
// advanced and what a reload means belong to each derived counter.
#pragma once

#include <functional>

namespace core {

class TimeCounter {
public:
    virtual ~TimeCounter() = default;

    // Remaining seconds.
    [[nodiscard]] float GetTimer() const { return static_cast<float>(timer); }

    // Advance the count and publish the remaining time through Result.
    virtual void UpdateTime() = 0;
    // Restart the count.
    virtual void Reload() = 0;

    // The view's callback: receives the remaining time. May be empty.
    std::function<void(float)> Result;

protected:
    // Double: a day's count takes 1/60 s steps exactly (a float near 86,400
    // moves in steps of 1/128 s, and each frame's step would round).
    double timer = 0.0;
};

}  // namespace core
