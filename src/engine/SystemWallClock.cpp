/*
 * Turns the system clock's current reading into a millisecond count.
 */
#include "engine/SystemWallClock.h"

#include <chrono>

namespace engine {

std::int64_t SystemWallClock::NowMilliseconds() const {
    using namespace std::chrono;
    // The cast truncates: 1999.9 ms gives 1999.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace engine
