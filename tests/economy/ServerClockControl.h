// ServerClockControl: the server clock on virtual time for the economy
// tests.
//
// Installs a device clock (ManualWallClock) that moves with the engine's
// frames and can be moved by hand (time spent in the background), and sets
// the cloud session's server clock through its test setter. The device
// clock runs an hour behind the server on purpose: the countdowns must read
// the server clock, never the device's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/Clock.h"
#include "engine/ManualWallClock.h"
#include "online/FireBaseController.h"

namespace economy_test {

class ServerClockControl {
public:
    static constexpr std::int64_t kDeviceBehindSeconds = 3600;

    // The device clock is installed; the server clock reads `serverSeconds`
    // now when `known`, and stays unknown (not yet probed) otherwise.
    void Install(std::int64_t serverSeconds, bool known) {
        _serverAtStart = serverSeconds;
        _wall = std::make_shared<engine::ManualWallClock>((serverSeconds - kDeviceBehindSeconds) * 1000, true);
        _wallAtStartMs = _wall->NowMilliseconds();
        engine::Clock::SetWallClock(_wall);
        if (known) MakeKnown();
    }
    void Uninstall() {
        engine::Clock::ResetWallClock();
        _wall.reset();
    }
    // The clock probe answers now: the server clock reads Now() from here on.
    void MakeKnown() {
        online::FireBaseController::Instance()->SetServerTimeForTests(
            std::chrono::system_clock::time_point(std::chrono::seconds(Now())));
    }
    // Time passes without frames (the app in the background).
    void Advance(double seconds) { _wall->Advance(seconds); }
    // Server now in whole seconds.
    [[nodiscard]] std::int64_t Now() const {
        return _serverAtStart + (_wall->NowMilliseconds() - _wallAtStartMs) / 1000;
    }

private:
    std::shared_ptr<engine::ManualWallClock> _wall;
    std::int64_t _serverAtStart = 0;
    std::int64_t _wallAtStartMs = 0;
};

}  // namespace economy_test
