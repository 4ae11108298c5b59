// TaskController: the queue of load tasks, walked once per frame.
//
// A single instance (Singleton<TaskController>). AddLoadTask appends to the
// first-in first-out queue `_load`; Clear() empties it (the end of start-up).
// Each frame, when the queue is not empty, the head task's statuses are
// walked in order, asked afresh from the task at every step:
//   NonStart, Start  the walk stops (the task stays at the head, no call);
//   Complete         the task's Complete() runs, the task leaves the queue
//                    and the walk stops (the next task waits for the next
//                    frame: a second Complete in the same list never
//                    removes a task that was not asked);
//   Fail             the task's Reload() runs and the walk goes on;
//   Clear            passed over.
// A task call that throws is logged and the walk stops for this frame.
//
// The queue does not own its tasks: a task must stay alive while queued. A
// task that is also an engine object (a component) and is freed while queued
// is dropped from the queue with a warning instead of being called.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "core/ILoadTask.h"
#include "core/Singleton.h"

namespace core {

class TaskController : public Singleton<TaskController> {
public:
    void AddLoadTask(ILoadTask& task);
    void Clear();
    [[nodiscard]] std::size_t Count() const { return _load.size(); }

    // One walk of the head task (what the per-frame update does).
    void RunStep();

protected:
    void Update(float deltaTime) override;

private:
    struct Entry {
        ILoadTask* task = nullptr;
        bool tracked = false;                 // the task is an engine object
        std::weak_ptr<const void> life;       // ...and this is its life token
        [[nodiscard]] bool Alive() const { return !tracked || !life.expired(); }
    };

    std::deque<Entry> _load;
};

}  // namespace core
