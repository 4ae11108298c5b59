// ServerTime: the server clock as the economy reads it.
//
// Every saved deadline of the countdowns (energy, extra try, offers) is a
// whole number of seconds since 1970-01-01 00:00 UTC on the server clock
// kept by the cloud session (FireBaseController: the server time read at
// connection plus the local time elapsed since). This is the one place the
// economy asks it, so the countdowns share one reading rule.
//
// Stateless; main thread.
#pragma once

#include <cstdint>

namespace economy {

class ServerTime {
public:
    ServerTime() = delete;

    // The cloud session has read the server time.
    [[nodiscard]] static bool IsKnown();
    // Server now in whole seconds since 1970 (truncated, 32-bit range as the
    // saved deadlines are). Meaningful only once IsKnown().
    [[nodiscard]] static std::int32_t Now();
    // Server now in milliseconds since 1970 (the device clock until known).
    [[nodiscard]] static std::int64_t NowMilliseconds();
};

}  // namespace economy
