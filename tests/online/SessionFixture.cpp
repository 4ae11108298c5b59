// The session tests' common fixture (see SessionFixture.h).
#include "SessionFixture.h"

#include <mutex>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/MainThreadDispatcher.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"
#include "core/SingletonRegistry.h"
#include "support/ProcessState.h"

namespace onlinetest {

namespace {
// 2026-03-01 10:00:00 UTC.
constexpr std::int64_t kDeviceStartMs = 1'772'359'200'000;
}  // namespace

// The false keeps the device clock still while frames run, so a test moves it by hand through
// _wall. Data folder and clock are set before the engine is built, so whatever starts with it
// already finds them.
SessionFixture::SessionFixture() : _wall(std::make_shared<engine::ManualWallClock>(kDeviceStartMs, false)) {
    // mkdtemp overwrites the X's in place, so it needs a writable string, which afterwards holds
    // the real path. On failure _dataDir stays empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "quizmap-online-data-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) _dataDir = pattern;
    engine::Application::SetPersistentDataPath(_dataDir);
    engine::Clock::SetWallClock(_wall);
    _engine = std::make_unique<engine::Engine>();
}

SessionFixture::~SessionFixture() {
    _engine.reset();
    online::AuthService::SetEndpoint(_savedEndpoint);
    // The qualifier is needed: a plain ResetProcessState would find the member of that name.
    testsupport::ResetProcessState();
    std::error_code ignored;
    if (!_dataDir.empty()) std::filesystem::remove_all(_dataDir, ignored);
}

void SessionFixture::ResetProcessState() {
    online::FireBaseAuthController::ResetForTests();
    core::SingletonRegistry::ResetForTests();
    engine::MainThreadDispatcher::Clear();
}

// The old engine goes before the state its objects may use, and the new one starts after the
// reset.
void SessionFixture::RestartGameObjects() {
    _engine.reset();
    ResetProcessState();
    _engine = std::make_unique<engine::Engine>();
}

// The cap is measured in real time, while each round gives the engine 0.02 s for about 2 ms of
// sleep, so engine time can run well ahead. A condition that already holds returns true without a
// frame.
bool SessionFixture::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        _engine->Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool SessionFixture::SignInAnonymously(int port) {
    online::AuthService::Endpoint endpoint = online::AuthService::GetEndpoint();
    endpoint.port = std::to_string(port);
    online::AuthService::SetEndpoint(endpoint);
    using online::FireBaseAuthController;
    FireBaseAuthController::AnoymousLogin();
    // A timeout makes the first half false, so it counts as a failed sign-in.
    return PumpUntil([] { return FireBaseAuthController::GetStatus() != core::TaskStatus::Start; }) &&
           FireBaseAuthController::GetStatus() == core::TaskStatus::Complete;
}

// Sees lines written after the call, not earlier ones. The mutex allows for lines logged on
// another thread, and the subscription, declared last, is destroyed before the variables it
// captures.
bool SessionFixture::PumpUntilLogged(const std::string& text) {
    std::mutex mutex;
    bool seen = false;
    engine::LogSubscription subscription([&](engine::LogLevel, std::string_view line) {
        if (line.find(text) == std::string_view::npos) return;
        std::lock_guard lock(mutex);
        seen = true;
    });
    return PumpUntil([&] {
        std::lock_guard lock(mutex);
        return seen;
    });
}

online::FireBaseController& SessionFixture::Controller() { return *online::FireBaseController::Instance(); }

}  // namespace onlinetest
