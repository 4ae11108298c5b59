// The reconnect delay: starts at `initial`, grows by `factor` after every
// attempt up to `maximum`, and each delay is drawn at random from the upper
// half of the current step ([step/2, step]) so that many clients that lost
// the service together do not come back in one burst.
//
// Reset() after a connection that reached the service. Not thread-safe
// (owned by the engine on the io thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace cloud::client {

class Backoff {
public:
    Backoff(std::chrono::milliseconds initial, double factor, std::chrono::milliseconds maximum,
            std::uint64_t seed = std::random_device{}());

    // The delay before the next attempt; advances the step.
    std::chrono::milliseconds Next();
    // The delay at least `floor` (still randomised above it); advances the step.
    std::chrono::milliseconds NextAtLeast(std::chrono::milliseconds floor);
    void Reset() { _step = _initial; }

private:
    std::chrono::milliseconds _initial;
    double _factor;
    std::chrono::milliseconds _maximum;
    std::chrono::milliseconds _step;
    std::mt19937_64 _random;
};

}  // namespace cloud::client
