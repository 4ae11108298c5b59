// RoutineScheduler: runs the stepwise routines of all components.
//
// Owned by the Engine, which calls it twice a frame: the routine step (after
// the per-frame updates) resumes every routine whose wait has ended, and the
// end-of-frame step resumes the routines waiting for the end of the frame.
// Components reach it through Component::StartRoutine / StopRoutine /
// StopAllRoutines.
//
// Rules:
//   - Start runs the routine at once up to its first wait (on the caller's
//     stack), then the scheduler keeps it until it ends or is stopped.
//   - Every routine has an owner component. Stopping frees the routine's
//     body; a routine that stops itself (or its owner's routines) from inside
//     runs on to its next wait and is freed then. The engine stops an owner's
//     routines when the owner is destroyed, and when its scene object becomes
//     inactive in the hierarchy; disabling only the component leaves them
//     running.
//   - A routine started or a wait registered during a step is not resumed in
//     the same step (see RoutineWaits.h), so a step always ends.
//   - Seconds are compared in whole nanoseconds of game time, with a
//     tolerance of one microsecond: a wait of 1 s resumes on the frame that
//     reaches 1 s even when the summed frame times fall a hair short of it
//     (60 frames of 1/60 s).
//
// Not thread-safe: main thread only. Not a timer service: nothing runs
// between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/RoutineWaits.h"

namespace engine {

class Component;
class RoutineScheduler;

// The scheduler's record of one started routine.
struct RoutineTask {
    RoutineScheduler* scheduler = nullptr;
    unsigned long long id = 0;
    Ref<Component> owner;
    std::string ownerName;                    // for log lines
    Routine root;                             // the started routine
    Routine::Handle current;                  // innermost routine running or suspended
    RoutineWait wait;
    std::int64_t deadlineNs = 0;              // Seconds: resume when time reaches it
    std::uint64_t notBeforeFrame = 0;         // no resume before this frame
    bool waiting = false;                     // suspended on a wait (not mid-run)
    bool running = false;                     // on the call stack right now
    bool finished = false;                    // ended or stopped: to be freed
};

class RoutineScheduler {
public:
    // Tolerance of seconds waits, in nanoseconds (see the header comment).
    static constexpr std::int64_t kSecondsToleranceNs = 1000;

    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Starts `routine` for `owner` and runs it up to its first wait. An empty
    // routine, or one already running elsewhere, is refused with an error in
    // the log and an empty handle.
    RoutineHandle Start(Component& owner, Routine routine);
    // Stops one routine; unknown or ended handles are ignored.
    void Stop(RoutineHandle handle);
    // Stops every routine of `owner`.
    void StopAll(const Component& owner);
    // Started and neither ended nor stopped.
    [[nodiscard]] bool IsRunning(RoutineHandle handle) const;
    // Routines running for `owner`.
    [[nodiscard]] std::size_t CountFor(const Component& owner) const;
    [[nodiscard]] std::size_t Count() const;

    // Engine side: the frame number and game time the next steps see.
    void SetFrame(std::uint64_t frame, std::int64_t timeNs);
    // Engine side: resume what is due after the per-frame updates.
    void RunRoutineStep();
    // Engine side: resume what waits for the end of this frame.
    void RunEndOfFrameStep();
    // Engine side: free the bodies of ended and stopped routines that are not
    // on the call stack. Also done at the end of each step.
    void Sweep();
    // Engine side: stop and free everything (engine shut-down).
    void Clear();

    // Called by the waits: the routine `suspended` now waits for `wait`.
    void Suspend(RoutineTask& task, RoutineWait wait);
    // Called when a body in the task's chain is freed by its owner: the task
    // stops and forgets the chain.
    void Abandon(RoutineTask& task) { Finish(task); }

private:
    enum class Step { Routine, EndOfFrame };
    bool IsDue(const RoutineTask& task, Step step) const;
    void Resume(RoutineTask& task);
    void Finish(RoutineTask& task);
    void RunStep(Step step);
    RoutineTask* Find(unsigned long long id) const;

    std::vector<std::unique_ptr<RoutineTask>> _tasks;
    unsigned long long _nextId = 1;
    std::uint64_t _frame = 0;
    std::int64_t _timeNs = 0;
    bool _inEndOfFrameStep = false;
};

}  // namespace engine
