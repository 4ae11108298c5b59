// The default delivery thread (see SerialExecutor.h).
#include "cloud/client/SerialExecutor.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace cloud::client {

// The queue lives in a State that the executor and its thread both hold by shared_ptr, so the
// thread can still use it after a task has destroyed the executor. Post appends under the mutex
// and wakes the thread, and RunTasks takes tasks from the front. The destructor sets the flags
// under the same mutex, then joins, or detaches when it runs on the worker itself, since a thread
// cannot join itself.
struct SerialExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool abandoned = false;  // destroyed from its own thread: drop the rest
};

namespace {

void RunTasks(const std::shared_ptr<SerialExecutor::State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            // Stopping alone does not end the loop: tasks left in the queue still run first.
            if (state->abandoned || state->tasks.empty()) return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();  // never under the lock
    }
}

}  // namespace

SerialExecutor::SerialExecutor() : _state(std::make_shared<State>()) {
    _thread = std::thread([state = _state] { RunTasks(state); });
}

SerialExecutor::~SerialExecutor() {
    const bool ownThread = std::this_thread::get_id() == _thread.get_id();
    {
        std::lock_guard lock(_state->mutex);
        _state->stopping = true;
        _state->abandoned = ownThread;
    }
    _state->wake.notify_all();
    if (ownThread) {
        _thread.detach();
    } else {
        _thread.join();
    }
}

void SerialExecutor::Post(std::function<void()> task) {
    {
        std::lock_guard lock(_state->mutex);
        if (_state->abandoned) return;
        _state->tasks.push_back(std::move(task));
    }
    _state->wake.notify_one();
}

}  // namespace cloud::client
