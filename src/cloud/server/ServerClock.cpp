// Real or virtual server time (see ServerClock.h).
#include "cloud/server/ServerClock.h"

#include <chrono>

namespace cloud {

// Picks between system time and a stored value by a flag set at construction; the stored value is
// seeded in real mode too, where nowMs ignores it.
ServerClock::ServerClock(bool virtualTime) : _virtual(virtualTime), _virtualNow(realNowMs()) {}

std::int64_t ServerClock::realNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t ServerClock::nowMs() const { return _virtual ? _virtualNow.load() : realNowMs(); }

bool ServerClock::set(std::int64_t ms) {
    if (!_virtual) return false;
    _virtualNow = ms;
    return true;
}

bool ServerClock::advance(std::int64_t ms) {
    if (!_virtual) return false;
    // A single atomic addition, so concurrent advances add up; a negative ms moves the clock back.
    _virtualNow += ms;
    return true;
}

}  // namespace cloud
