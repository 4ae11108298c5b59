// RequestBackoff: the growing wait between failed requests (see the header).
#include "online/RequestBackoff.h"

#include <algorithm>

#include "engine/Clock.h"

namespace online {

// Holds requests back after failures by keeping the clock time of the next allowed one. Failed
// moves that time forward by the next backoff step, and Succeeded resets both the steps and the
// time.
RequestBackoff::RequestBackoff() : _backoff(kInitial, 2.0, kMaximum) {}

bool RequestBackoff::Ready() const { return engine::Clock::UtcNowMilliseconds() >= _readyAtMs; }

void RequestBackoff::Failed() { _readyAtMs = engine::Clock::UtcNowMilliseconds() + _backoff.Next().count(); }

void RequestBackoff::Succeeded() {
    _backoff.Reset();
    // Zero lies before any present-day time, so Ready holds at once.
    _readyAtMs = 0;
}

std::int64_t RequestBackoff::WaitMilliseconds() const {
    return std::max<std::int64_t>(_readyAtMs - engine::Clock::UtcNowMilliseconds(), 0);
}

}  // namespace online
