// The server's clock in milliseconds since 1970 UTC: the handshake time and
// the value of timestamp placeholders.
//
// In test mode the clock is virtual: it starts at the real time of start-up
// and moves only when set() or advance() is called (by an authorised admin
// request), so whole matches can run in lockstep on virtual time.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

namespace cloud {

class ServerClock {
public:
    explicit ServerClock(bool virtualTime);

    std::int64_t nowMs() const;
    bool isVirtual() const { return _virtual; }

    // Only in test mode; both return false and change nothing otherwise.
    bool set(std::int64_t ms);
    bool advance(std::int64_t ms);

    static std::int64_t realNowMs();

private:
    bool _virtual;
    std::atomic<std::int64_t> _virtualNow;
};

}  // namespace cloud
