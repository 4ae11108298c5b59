// Routine: a stepwise routine written as a C++20 coroutine.
//
// A routine is a function returning Routine that suspends with co_await on a
// wait (RoutineWaits.h) or on another routine:
//
//     engine::Routine Blink(Lamp& lamp) {
//         for (;;) {
//             lamp.Toggle();
//             co_await engine::WaitForSeconds(0.5);
//         }
//     }
//     RoutineHandle h = component.StartRoutine(Blink(lamp));
//
// Calling the function only creates the routine; it runs once a component
// starts it (Component::StartRoutine, which runs it at once up to its first
// wait) or another routine awaits it. Awaiting a routine runs it inside the
// awaiting one and continues when it has ended:
//   - `co_await Child();` (a temporary) hands the child to the awaiting
//     routine, which frees it when it ends or is stopped;
//   - `co_await shared;` (a Routine kept elsewhere) borrows it: a routine that
//     has already ended continues at once, and a borrowed routine stopped
//     half-way (with its awaiting routine) resumes from where it stood when
//     it is awaited again. The owner of a borrowed routine keeps it alive
//     while it is awaited.
// Parameters: a routine keeps its parameters across waits, so take them by
// value; a reference parameter (and a lambda's captures) must outlive the
// routine. Member-function routines keep `this`, which the owner's rule
// below covers when the routine runs on that component.
// An exception leaving a routine passes to the routine awaiting it; at the
// top it is logged with the owner's name and that routine ends.
//
// The scheduling itself (when waits end, stopping, owners) is in
// RoutineScheduler.h. Main thread only.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

struct RoutineTask;
class RoutineAwaiter;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // Resumes the routine that awaited this one, when it ends.
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle finished) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineTask* task = nullptr;      // the scheduler's record while it runs
        Handle continuation;              // the routine awaiting this one
        std::exception_ptr exception;     // what escaped the body, if anything

        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Destroy();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Destroy(); }

    // A routine object holds a body (false after a move or for Routine{}).
    [[nodiscard]] bool Valid() const noexcept { return static_cast<bool>(_handle); }
    // The body has run to its end (or has no body).
    [[nodiscard]] bool Done() const noexcept { return !_handle || _handle.done(); }
    // Some routine is running this body right now (started or awaited, not
    // yet ended or stopped).
    [[nodiscard]] bool Running() const noexcept { return _handle && !_handle.done() && _handle.promise().task != nullptr; }

    RoutineAwaiter operator co_await() && noexcept;
    RoutineAwaiter operator co_await() & noexcept;

    [[nodiscard]] Handle GetHandle() const noexcept { return _handle; }

private:
    friend class RoutineAwaiter;
    explicit Routine(Handle handle) noexcept : _handle(handle) {}
    // Frees the body; a body that a routine is running (a borrowed routine
    // freed too early) first stops that routine, so nothing resumes it.
    void Destroy() noexcept;

    Handle _handle;
};

// Runs an awaited routine inside the awaiting one (see the header comment).
class RoutineAwaiter {
public:
    explicit RoutineAwaiter(Routine owned) noexcept : _owned(std::move(owned)), _child(_owned._handle) {}
    explicit RoutineAwaiter(Routine::Handle borrowed) noexcept : _child(borrowed) {}
    bool await_ready() const noexcept { return !_child || _child.done(); }
    std::coroutine_handle<> await_suspend(Routine::Handle parent) noexcept;
    void await_resume();

private:
    Routine _owned;
    Routine::Handle _child;
};

inline RoutineAwaiter Routine::operator co_await() && noexcept { return RoutineAwaiter(std::move(*this)); }
inline RoutineAwaiter Routine::operator co_await() & noexcept { return RoutineAwaiter(_handle); }

// Names a started routine; empty (0) when a start was refused.
struct RoutineHandle {
    unsigned long long id = 0;
    [[nodiscard]] bool Valid() const { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

}  // namespace engine
