// Randomised exponential reconnect delay (see Backoff.h).
#include "cloud/client/Backoff.h"

#include <algorithm>

namespace cloud::client {

// Picks a random delay and then grows the step for the next call. The limits are forced into order
// here: an initial of 0 becomes 1 ms, a factor below 1 becomes 1, and a maximum below the initial
// is raised to it.
Backoff::Backoff(std::chrono::milliseconds initial, double factor, std::chrono::milliseconds maximum,
                 std::uint64_t seed)
    : _initial(std::max(initial, std::chrono::milliseconds(1))),
      _factor(std::max(factor, 1.0)),
      _maximum(std::max(maximum, _initial)),
      _step(_initial),
      _random(seed) {}

std::chrono::milliseconds Backoff::Next() { return NextAtLeast(std::chrono::milliseconds(0)); }

std::chrono::milliseconds Backoff::NextAtLeast(std::chrono::milliseconds floor) {
    const std::int64_t step = std::max(_step, std::min(floor, _maximum)).count();
    std::uniform_int_distribution<std::int64_t> pick(step / 2, step);
    const std::chrono::milliseconds delay(pick(_random));
    const auto grown = static_cast<std::int64_t>(static_cast<double>(_step.count()) * _factor);
    // The + 1 keeps the step growing when the product truncates back to it: 1 ms at factor 1.3
    // gives 1, so 2 is taken, while 1000 ms gives 1300.
    _step = std::min(std::chrono::milliseconds(std::max(grown, _step.count() + 1)), _maximum);
    return delay;
}

}  // namespace cloud::client
