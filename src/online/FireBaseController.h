// FireBaseController: the game's single entry point to the cloud database.
//
// A single instance (core::Singleton) that lives for the run. It owns the
// server clock estimate (ServerClock) and the session's start-up task
// statuses, which the start-up routine polls. Every match time and every
// saved deadline of the game is read from GetSetverTimer / GetServerDate.
//
// Main thread, except the clock readers, IsLoadServerTime and
// GetServerTimeStatus, which are safe from any thread (the clock probe
// completes on a worker thread).
#pragma once

#include <atomic>

#include "online/ServerClock.h"
#include "shell/core/Singleton.h"
#include "shell/core/TaskStatus.h"

namespace online {

class FireBaseController : public core::Singleton<FireBaseController> {
public:
    using ServerDate = ServerClock::Date;

    // Start-up task statuses.
    [[nodiscard]] core::TaskStatus GetFireBaseStatus() const { return _InitFireBaseStatus.load(); }
    [[nodiscard]] core::TaskStatus GetInitUserDataStatus() const { return _InitUserDataStatus.load(); }
    [[nodiscard]] core::TaskStatus GetServerTimeStatus() const { return _LoadServerTimeStatus.load(); }

    // Seconds since midnight of the server's UTC day, with fractions; keeps
    // growing past 86 400 until the next sync. Before the first accepted
    // sample: the device's own UTC time of day.
    [[nodiscard]] double GetSetverTimer() const;
    // The server's current date and time (UTC); the device's before the
    // first accepted sample.
    [[nodiscard]] ServerDate GetServerDate() const;
    // At least one clock sample was accepted.
    [[nodiscard]] bool IsLoadServerTime() const;

    // Tests and tools: the server clock reads `serverDate` now (device
    // clock: engine::Clock) and counts on from there; IsLoadServerTime
    // becomes true and the clock task reports Complete.
    void SetServerTimeForTests(ServerDate serverDate);

private:
    ServerClock _serverClock;
    std::atomic<core::TaskStatus> _InitFireBaseStatus{core::TaskStatus::NonStart};
    std::atomic<core::TaskStatus> _InitUserDataStatus{core::TaskStatus::NonStart};
    std::atomic<core::TaskStatus> _LoadServerTimeStatus{core::TaskStatus::NonStart};
};

}  // namespace online
