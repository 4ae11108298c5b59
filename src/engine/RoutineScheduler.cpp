/*
 * Keeps one heap-allocated RoutineTask per started routine and drives it from wait to wait. Start
 * runs the body to its first wait, where Suspend records what it waits for; each later step asks
 * IsDue and calls Resume. Ending and stopping both go through Finish, which only marks the task
 * and unlinks its chain. The body itself is freed later, by Sweep or Clear, so a routine can stop
 * itself while it is still on the call stack.
 */
#include "engine/RoutineScheduler.h"

#include <cmath>
#include <exception>
#include <utility>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace engine {
namespace {

std::int64_t SecondsToNs(double seconds) {
    if (!(seconds > 0.0)) return 0;  // negative and NaN waits last one frame
    // Rounds to the nearest nanosecond, so 0.5 s becomes 500000000.
    return static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

std::string DescribeException(const std::exception_ptr& e) {
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it here is how its message is
        // reached.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    const std::string ownerName = owner.GetGameObject().Name();
    if (routine.Done()) {
        Log::Error("RoutineScheduler: '" + ownerName + "' started an empty or ended routine; refused");
        return {};
    }
    if (routine.Running()) {
        Log::Error("RoutineScheduler: '" + ownerName + "' started a routine that already runs; refused");
        return {};
    }
    auto task = std::make_unique<RoutineTask>();
    task->scheduler = this;
    task->id = _nextId++;
    task->owner = Ref<Component>(owner);
    task->ownerName = ownerName;
    task->root = std::move(routine);
    task->current = task->root.GetHandle();
    // The promise must know its task before the first resume, since every co_await in the body
    // finds the scheduler through it.
    task->current.promise().task = task.get();
    // Refers to the heap record, not the vector slot, so it stays valid when the body starts
    // further routines and _tasks reallocates.
    RoutineTask& started = *task;
    _tasks.push_back(std::move(task));
    Resume(started);
    // The routine may already have ended inside Resume; the handle is still non-empty then, but
    // IsRunning answers false for it.
    return {started.id};
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (RoutineTask* task = Find(handle.id)) Finish(*task);
}

void RoutineScheduler::StopAll(const Component& owner) {
    // Finish runs no routine code, so _tasks cannot change under this loop.
    for (auto& task : _tasks)
        if (!task->finished && task->owner.Id() == owner.InstanceId()) Finish(*task);
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    const RoutineTask* task = Find(handle.id);
    // A finished task stays in _tasks until the next Sweep, so finding it is not enough.
    return task != nullptr && !task->finished;
}

std::size_t RoutineScheduler::CountFor(const Component& owner) const {
    std::size_t n = 0;
    for (const auto& task : _tasks)
        if (!task->finished && task->owner.Id() == owner.InstanceId()) ++n;
    return n;
}

std::size_t RoutineScheduler::Count() const {
    std::size_t n = 0;
    for (const auto& task : _tasks)
        if (!task->finished) ++n;
    return n;
}

void RoutineScheduler::SetFrame(std::uint64_t frame, std::int64_t timeNs) {
    _frame = frame;
    _timeNs = timeNs;
}

void RoutineScheduler::RunRoutineStep() { RunStep(Step::Routine); }

void RoutineScheduler::RunEndOfFrameStep() { RunStep(Step::EndOfFrame); }

void RoutineScheduler::Suspend(RoutineTask& task, RoutineWait wait) {
    task.waiting = true;
    // By default the earliest resume is the next frame: a wait made in frame 10 is not due before
    // frame 11.
    task.notBeforeFrame = _frame + 1;
    switch (wait.kind) {
        case RoutineWait::Kind::Seconds:
            task.deadlineNs = _timeNs + SecondsToNs(wait.seconds);
            break;
        case RoutineWait::Kind::EndOfFrame:
            // The end-of-frame step is still ahead, so this frame qualifies; a wait made during
            // that step keeps the next frame.
            if (!_inEndOfFrameStep) task.notBeforeFrame = _frame;
            break;
        case RoutineWait::Kind::Frame:
        case RoutineWait::Kind::Condition:
            break;
    }
    task.wait = std::move(wait);
}

bool RoutineScheduler::IsDue(const RoutineTask& task, Step step) const {
    if (!task.waiting || task.finished || task.running || _frame < task.notBeforeFrame) return false;
    const bool endOfFrameWait = task.wait.kind == RoutineWait::Kind::EndOfFrame;
    // Each wait kind belongs to exactly one step: end-of-frame waits to the end-of-frame step, the
    // others to the routine step.
    if (endOfFrameWait != (step == Step::EndOfFrame)) return false;
    switch (task.wait.kind) {
        case RoutineWait::Kind::Frame:
        case RoutineWait::Kind::EndOfFrame:
            return true;
        case RoutineWait::Kind::Seconds:
            // Sixty frames of 16666666 ns sum to 999999960; adding 1000 passes a deadline of
            // 1000000000, so a 1 s wait ends on that frame.
            return _timeNs + kSecondsToleranceNs >= task.deadlineNs;
        case RoutineWait::Kind::Condition:
            return !task.wait.condition || task.wait.condition();
    }
    return false;
}

void RoutineScheduler::Resume(RoutineTask& task) {
    // Cleared before resuming, because the body's next wait sets it again through Suspend.
    task.waiting = false;
    task.running = true;
    task.current.resume();
    task.running = false;
    // Not done means the body reached another wait or was stopped on the way; in the latter case
    // Sweep frees it.
    if (!task.root.Done()) return;
    // Only the root's exception is left to report here; a child's was rethrown into its awaiting
    // routine.
    if (std::exception_ptr e = std::exchange(task.root.GetHandle().promise().exception, nullptr))
        Log::Error("RoutineScheduler: a routine of '" + task.ownerName + "' failed: " + DescribeException(e));
    Finish(task);
}

void RoutineScheduler::Finish(RoutineTask& task) {
    if (task.finished) return;
    task.finished = true;
    task.waiting = false;
    // Unlink the chain of awaiting routines, so a borrowed routine in it can
    // be awaited again later.
    for (Routine::Handle h = std::exchange(task.current, {}); h;) {
        Routine::promise_type& p = h.promise();
        // Without a task, a body still running registers nothing at its next wait and simply stays
        // suspended.
        p.task = nullptr;
        h = std::exchange(p.continuation, {});
    }
}

void RoutineScheduler::RunStep(Step step) {
    _inEndOfFrameStep = step == Step::EndOfFrame;
    // Index loop: routines resumed here may start new ones (appended).
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        RoutineTask& task = *_tasks[i];
        if (task.finished) continue;
        // The owner has been freed, so its routine must not run again.
        if (!task.owner) {
            Finish(task);
            continue;
        }
        bool due = false;
        try {
            due = IsDue(task, step);
        } catch (const std::exception& e) {
            Log::Error("RoutineScheduler: the wait condition of a routine of '" + task.ownerName +
                       "' failed: " + e.what() + "; the routine is stopped");
            Finish(task);
        }
        if (due) Resume(task);
    }
    _inEndOfFrameStep = false;
    // Freeing waits until the loop is over, so the indices above stay valid.
    Sweep();
}

void RoutineScheduler::Sweep() {
    std::vector<std::unique_ptr<RoutineTask>> freed;
    // Moved-out entries become null and are erased below; a task still on the call stack stays for
    // a later sweep.
    for (auto& task : _tasks)
        if (task->finished && !task->running) freed.push_back(std::move(task));
    std::erase(_tasks, nullptr);
    // Freeing runs the destructors of the routines' locals, which may start
    // or stop routines; _tasks is consistent again by now.
    freed.clear();
}

void RoutineScheduler::Clear() {
    // Freeing a body may start another routine; repeat until none is left.
    while (!_tasks.empty()) {
        for (auto& task : _tasks) Finish(*task);  // no-op for finished ones
        // Moving the list out first lets routines started by destructors land in the emptied
        // _tasks, not in the vector being destroyed.
        auto all = std::move(_tasks);
        _tasks.clear();
        all.clear();
    }
}

RoutineTask* RoutineScheduler::Find(unsigned long long id) const {
    if (id == 0) return nullptr;
    for (const auto& task : _tasks)
        if (task->id == id) return task.get();
    return nullptr;
}

}  // namespace engine
