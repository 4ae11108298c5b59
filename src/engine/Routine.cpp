/*
 * Passes control between nested routines by symmetric transfer and keeps the scheduler's record in
 * step. Awaiting a child gives it the parent's task and makes the parent its continuation; when
 * the child ends, its final awaiter resumes that continuation. Meanwhile task->current follows the
 * innermost body, the one RoutineScheduler resumes after a wait.
 */
#include "engine/Routine.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/RoutineScheduler.h"
#include "engine/RoutineWaits.h"

namespace engine {

void Routine::Destroy() noexcept {
    if (!_handle) return;
    Handle body = std::exchange(_handle, {});
    if (RoutineTask* task = body.promise().task) {
        Log::Error("Routine: a routine of '" + task->ownerName + "' was freed while it ran; its routine is stopped");
        // Stopping has to precede destroy(), because Finish walks the promises of the awaiting
        // chain, including this one.
        task->scheduler->Abandon(*task);
    }
    body.destroy();
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
    promise_type& p = finished.promise();
    Handle continuation = std::exchange(p.continuation, {});
    RoutineTask* task = std::exchange(p.task, nullptr);
    // With no awaiting routine, the no-op handle returns control to whoever called resume().
    if (!continuation) return std::noop_coroutine();
    if (task != nullptr) task->current = continuation;
    return continuation;
}

std::coroutine_handle<> RoutineAwaiter::await_suspend(Routine::Handle parent) noexcept {
    RoutineTask* task = parent.promise().task;
    // A stopped routine runs on only to its next wait; awaiting is one.
    if (task == nullptr) return std::noop_coroutine();
    Routine::promise_type& child = _child.promise();
    if (child.task != nullptr) {
        Log::Error("Routine: '" + task->ownerName +
                   "' awaited a routine that another routine is running; it goes on without waiting");
        return parent;
    }
    child.task = task;
    child.continuation = parent;
    task->current = _child;
    return _child;
}

void RoutineAwaiter::await_resume() {
    if (!_child) return;
    // Taking the exception out of the promise keeps a borrowed routine that is awaited again from
    // throwing it twice.
    if (std::exception_ptr e = std::exchange(_child.promise().exception, nullptr)) std::rethrow_exception(e);
}

void SuspendRoutine(Routine::Handle suspended, RoutineWait wait) {
    RoutineTask* task = suspended.promise().task;
    if (task == nullptr) return;  // stopped: it is freed, never resumed
    task->current = suspended;
    task->scheduler->Suspend(*task, std::move(wait));
}

RoutineWaitAwaiter WaitForRoutine(RoutineHandle handle) {
    return WaitUntil([handle] {
        Engine* engine = Engine::TryCurrent();
        // An empty handle is never found by the scheduler, so it counts as ended.
        return engine == nullptr || !engine->Routines().IsRunning(handle);
    });
}

}  // namespace engine
