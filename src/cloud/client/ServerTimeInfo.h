// What the last hello said about the service's clock, for the game's own
// server-clock estimate: the service's time in the hello ("ts"), the local
// wall clock when the hello arrived, and their difference. The client uses
// offsetMs itself only to estimate server-value timestamps shown before
// the service's own value arrives.
#pragma once

#include <chrono>
#include <cstdint>

namespace cloud::client {

struct ServerTimeInfo {
    bool known = false;                                // a hello has arrived
    std::int64_t serverTimeMs = 0;                     // "ts" of the last hello
    std::chrono::system_clock::time_point receivedAt;  // local wall clock then
    std::int64_t offsetMs = 0;                         // serverTimeMs - receivedAt in ms
};

}  // namespace cloud::client
