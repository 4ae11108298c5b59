// Leases in Redis: one holder at a time per name, with a fencing token.
//
// A thread of its own takes or renews every lease it is given every
// `renewEvery` (the lease script: SET NX PX with a new token from a
// counter when the lease is free, PEXPIRE when this holder has it), so a
// holder that dies loses its leases after `timeToLive` and another takes
// them at its next try. held() gives "<holder>:<token>": writes that carry
// it (WriteRequest::lease) are refused by the commit script once the lease
// has passed on, so a holder that was paused past its lease cannot write
// over its successor. A holder that cannot reach Redis counts a lease as
// lost when the time to live has run out since its last renewal.
//
// Callers: quizmap-cloud (the matchmaking service, a lease per language).
// Thread: held() from any thread; `gained` runs on the lease thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/server/RedisConnection.h"

namespace cloud {

class RedisLease {
public:
    struct Options {
        RedisAddress address;
        std::string prefix = "qm:";
        std::string holder;          // unique per process; random when empty
        std::vector<std::string> names;
        std::chrono::milliseconds timeToLive{3000};
        std::chrono::milliseconds renewEvery{1000};
    };

    RedisLease(Options options, std::function<void(const std::string& name)> gained);
    ~RedisLease();
    RedisLease(const RedisLease&) = delete;
    RedisLease& operator=(const RedisLease&) = delete;

    void start();
    // Stops renewing and gives every held lease back.
    void stop();
    std::optional<std::string> held(const std::string& name) const;
    const std::string& holder() const { return _options.holder; }

private:
    void run();

    Options _options;
    std::function<void(const std::string&)> _gained;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    struct Held {
        std::string value;
        std::chrono::steady_clock::time_point until;
    };
    std::map<std::string, Held> _held;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace cloud
