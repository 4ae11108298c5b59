/*
 * Runs queued load tasks one at a time: AddLoadTask appends, and each frame's RunStep works only
 * on the head, so a task that never completes holds back those behind it.
 */
#include "core/TaskController.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace core {

void TaskController::AddLoadTask(ILoadTask& task) {
    Entry entry;
    entry.task = &task;
    // Only a task that is also an engine object has a life token to watch; Alive answers true for
    // the others.
    if (const auto* object = dynamic_cast<const engine::Object*>(&task)) {
        entry.tracked = true;
        entry.life = object->LifeToken();
    }
    _load.push_back(std::move(entry));
}

void TaskController::Clear() { _load.clear(); }

void TaskController::Update(float) { RunStep(); }

void TaskController::RunStep() {
    if (_load.empty()) return;
    // A copy, because a task's call may change the queue, for instance through Clear, while head
    // is still needed.
    const Entry head = _load.front();
    if (!head.Alive()) {
        engine::Log::Warning("TaskController: a queued load task was freed before it completed; dropped");
        _load.pop_front();
        return;
    }
    try {
        for (std::size_t i = 0;; ++i) {
            // The index moves on even after a Reload: for Clear, Fail, Start the walk passes the
            // first, reloads at the second and stops at the third.
            const std::vector<TaskStatus> statuses = head.task->GetStatus();
            if (i >= statuses.size()) return;
            switch (statuses[i]) {
                case TaskStatus::NonStart:
                case TaskStatus::Start:
                    return;
                case TaskStatus::Complete:
                    head.task->Complete();
                    // Complete may have emptied the queue, so the front is removed only if it is
                    // still this task.
                    if (!_load.empty() && _load.front().task == head.task) _load.pop_front();
                    return;
                case TaskStatus::Fail:
                    head.task->Reload();
                    break;
                case TaskStatus::Clear:
                    break;
            }
        }
    } catch (const std::exception& e) {
        // A task that threw stays at the head and is asked again next frame.
        engine::Log::Error(std::string("TaskController: the head load task failed: ") + e.what());
    }
}

}  // namespace core
