// TaskStatus: the status of every polled request (load tasks, the cloud
// connection, user data, server time, sign-in). Start-up polls it instead of
// awaiting callbacks. The numbers are fixed.
#pragma once

namespace core {

enum class TaskStatus : int {
    NonStart = 0,
    Start = 1,
    Fail = 2,
    Complete = 3,
    Clear = 4,
};

// "NonStart", "Start", "Fail", "Complete" or "Clear" (for log lines).
const char* TaskStatusName(TaskStatus status);

}  // namespace core
