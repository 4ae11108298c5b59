// A worker thread that runs posted tasks one at a time, in posting order.
//
// The default place where the client delivers completions and events when
// the caller names no executor of its own (tests, tools). Post() may be
// called from any thread. The destructor runs the tasks already posted and
// then stops; destroying the executor from one of its own tasks is allowed
// (the thread then finishes on its own after the task returns, dropping
// what is left).
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace cloud::client {

class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void Post(std::function<void()> task);

    struct State;  // the queue, shared with the thread

private:
    std::shared_ptr<State> _state;
    std::thread _thread;
};

}  // namespace cloud::client
