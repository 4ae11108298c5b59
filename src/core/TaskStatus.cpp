/*
 * Gives each status its fixed text; a number outside the enum, possible through a cast, gives
 * "Unknown".
 */
#include "core/TaskStatus.h"

namespace core {

const char* TaskStatusName(TaskStatus status) {
    switch (status) {
        case TaskStatus::NonStart: return "NonStart";
        case TaskStatus::Start: return "Start";
        case TaskStatus::Fail: return "Fail";
        case TaskStatus::Complete: return "Complete";
        case TaskStatus::Clear: return "Clear";
    }
    return "Unknown";
}

}  // namespace core
