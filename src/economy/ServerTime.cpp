// ServerTime: reads FireBaseController's server clock.
#include "economy/ServerTime.h"

#include <chrono>
#include <cstdint>

#include "engine/Clock.h"
#include "online/FireBaseController.h"

namespace economy {

// Converts the cloud session's date into the seconds and milliseconds the countdowns work with,
// using the device clock when there is no session object.
bool ServerTime::IsKnown() {
    const online::FireBaseController* cloud = online::FireBaseController::Instance();
    return cloud != nullptr && cloud->IsLoadServerTime();
}

std::int32_t ServerTime::Now() {
    const online::FireBaseController* cloud = online::FireBaseController::Instance();
    const auto date = cloud != nullptr ? cloud->GetServerDate() : std::chrono::system_clock::now();
    // The cast drops the fraction toward zero, so 1999 ms counts as 1 second.
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    // Limits the value instead of letting it wrap: from 2038 on, when the seconds outgrow 32 bits,
    // the result stays at INT32_MAX.
    if (seconds > INT32_MAX) return INT32_MAX;
    if (seconds < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(seconds);
}

std::int64_t ServerTime::NowMilliseconds() {
    const online::FireBaseController* cloud = online::FireBaseController::Instance();
    if (cloud == nullptr) return engine::Clock::UtcNowMilliseconds();
    return std::chrono::duration_cast<std::chrono::milliseconds>(cloud->GetServerDate().time_since_epoch()).count();
}

}  // namespace economy
