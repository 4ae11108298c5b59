// HeadlessNotificationService: the schedule in memory.
#include "platform/HeadlessNotificationService.h"

namespace platform {
void HeadlessNotificationService::Poll(std::int64_t nowSeconds) {
    for (auto it = _scheduled.begin(); it != _scheduled.end();) {
        // Due includes the exact second. The entry is copied before erase destroys it, and erase
        // returns the next position.
        if (it->fireTime <= nowSeconds) {
            _displayed.push_back(*it);
            it = _scheduled.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform
