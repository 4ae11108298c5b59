// ServerTime: reads FireBaseController's server clock.
#include "economy/ServerTime.h"

#include <chrono>
#include <cstdint>

#include "online/FireBaseController.h"

namespace economy {

bool ServerTime::IsKnown() {
    const online::FireBaseController* cloud = online::FireBaseController::Instance();
    return cloud != nullptr && cloud->IsLoadServerTime();
}

std::int32_t ServerTime::Now() {
    const online::FireBaseController* cloud = online::FireBaseController::Instance();
    const auto date = cloud != nullptr ? cloud->GetServerDate() : std::chrono::system_clock::now();
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    if (seconds > INT32_MAX) return INT32_MAX;
    if (seconds < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(seconds);
}

}  // namespace economy
