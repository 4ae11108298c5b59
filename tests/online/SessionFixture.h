// What every session test needs: an engine stepped by the test, a device
// clock the test sets (not moving with the frames), a temporary data
// folder, and a clean slate of the process-wide pieces afterwards.
//
// PumpUntil steps frames (so that network completions posted to the main
// thread run) until the condition holds, with a real-time cap because the
// completions come from real sockets.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/ManualWallClock.h"
#include "online/AuthService.h"
#include "online/FireBaseController.h"

namespace onlinetest {

inline constexpr std::chrono::seconds kNetworkWait{10};

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture();
    ~SessionFixture() override;

    // Steps frames until `done` answers true or kNetworkWait passes.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds cap = kNetworkWait);
    // Destroys the engine and the single instances and starts a fresh
    // engine: the game objects restart, the data folder stays.
    void RestartGameObjects();
    // Signs the player in anonymously at the sign-in service on `port`
    // (FireBaseAuthController's fallback path); true when it completed.
    bool SignInAnonymously(int port);
    // Waits until a log line containing `text` was written.
    bool PumpUntilLogged(const std::string& text);

    online::FireBaseController& Controller();

    std::shared_ptr<engine::ManualWallClock> _wall;
    std::filesystem::path _dataDir;
    std::unique_ptr<engine::Engine> _engine;

private:
    online::AuthService::Endpoint _savedEndpoint = online::AuthService::GetEndpoint();
    void ResetProcessState();
};

}  // namespace onlinetest
