// ILoadTask: a task queued on the TaskController; the controller polls its
// statuses every frame (TaskController.h). Operations in slot order.
#pragma once

#include <vector>

#include "core/TaskStatus.h"

namespace core {

class ILoadTask {
public:
    virtual ~ILoadTask() = default;
    // The task's current statuses, in order; asked afresh at every step.
    virtual std::vector<TaskStatus> GetStatus() = 0;
    // Issue the failed work again.
    virtual void Reload() = 0;
    // The task is done; it leaves the queue right after.
    virtual void Complete() = 0;
};

}  // namespace core
