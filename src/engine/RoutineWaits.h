// The waits a routine can co_await between its steps.
//
//   co_await WaitForFrame();          next frame's routine step
//   co_await WaitForEndOfFrame();     this frame's end-of-frame step
//   co_await WaitForSeconds(2.0);     the first frame whose game time has
//                                     reached now + 2 s
//   co_await WaitUntil(condition);    the first routine step, from the next
//                                     frame on, at which condition() is true
//   co_await WaitWhile(condition);    the same, while condition() is false
//   co_await WaitForRoutine(handle);  until the started routine has ended
//
// Every wait suspends: even a wait of 0 s or a condition that holds already
// continues at the next frame's routine step at the earliest. The one
// exception is the end-of-frame wait, which ends in the same frame when it
// is reached before that frame's end-of-frame step. Game time is the engine's
// frame time (Engine::Time); see RoutineScheduler.h for how seconds are
// compared without drift.
#pragma once

#include <functional>
#include <utility>

#include "engine/Routine.h"

namespace engine {

// What a suspended routine waits for; filled by the waits below.
struct RoutineWait {
    enum class Kind { Frame, EndOfFrame, Seconds, Condition };
    Kind kind = Kind::Frame;
    double seconds = 0.0;
    std::function<bool()> condition;  // Condition: resume once it answers true
};

// Registers the wait of the routine `suspended` with its scheduler.
void SuspendRoutine(Routine::Handle suspended, RoutineWait wait);

class RoutineWaitAwaiter {
public:
    explicit RoutineWaitAwaiter(RoutineWait wait) : _wait(std::move(wait)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle suspended) { SuspendRoutine(suspended, std::move(_wait)); }
    void await_resume() const noexcept {}

private:
    RoutineWait _wait;
};

inline RoutineWaitAwaiter WaitForFrame() { return RoutineWaitAwaiter({RoutineWait::Kind::Frame, 0.0, {}}); }

inline RoutineWaitAwaiter WaitForEndOfFrame() {
    return RoutineWaitAwaiter({RoutineWait::Kind::EndOfFrame, 0.0, {}});
}

inline RoutineWaitAwaiter WaitForSeconds(double seconds) {
    return RoutineWaitAwaiter({RoutineWait::Kind::Seconds, seconds, {}});
}

inline RoutineWaitAwaiter WaitUntil(std::function<bool()> condition) {
    return RoutineWaitAwaiter({RoutineWait::Kind::Condition, 0.0, std::move(condition)});
}

inline RoutineWaitAwaiter WaitWhile(std::function<bool()> condition) {
    return WaitUntil([c = std::move(condition)] { return !c(); });
}

// Waits until the routine started as `handle` is no longer running (at once
// at the next step when it has already ended or was never started).
RoutineWaitAwaiter WaitForRoutine(RoutineHandle handle);

}  // namespace engine
