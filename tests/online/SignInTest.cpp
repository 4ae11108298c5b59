// Silent sign-in against the real sign-in service: a first run signs up
// anonymously, a returning device is recognised by its kept refresh token,
// and the token file stays private.
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CloudService.h"
#include "SessionFixture.h"
#include "engine/Log.h"
#include "online/AuthService.h"
#include "online/AuthTokenFile.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"
#include "online/GPSManager.h"
#include "online/LoginAdapter.h"
#include "online/UiRefresh.h"
#include "core/SingletonRegistry.h"
#include "support/ProcessState.h"

namespace {

using core::TaskStatus;
using onlinetest::CloudService;
using online::AuthService;
using online::FireBaseAuthController;

// Each test gets its own service that demands a valid token, with both the sign-in endpoint and
// the database address pointing at it. The SignInAnonymously here hides the fixture's version that
// takes a port, since SetUp has already set the port.
class SignInTest : public onlinetest::SessionFixture {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a service
    // that did not start.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_service.Start({.testClock = false, .requireAuth = true}, &error)) << error;
        PointAt(_service.Port());
        online::FireBaseCore::SetDefaultUrl(_service.Url());
    }
    ~SignInTest() override {
        AuthService::SetEndpoint(_savedEndpoint);
        online::FireBaseCore::SetDefaultUrl(_savedUrl);
    }

    // Begins with a default Endpoint rather than the current one, so everything but the port
    // returns to its default.
    static void PointAt(int port) {
        AuthService::Endpoint endpoint;
        endpoint.port = std::to_string(port);
        AuthService::SetEndpoint(endpoint);
    }
    std::filesystem::path TokenFile() const { return _dataDir / online::AuthTokenFile::kFileName; }
    // A missing file reads as an empty string.
    std::string TokenFileText() const {
        std::ifstream in(TokenFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool SignInAnonymously() {
        FireBaseAuthController::AnoymousLogin();
        return PumpUntil([] { return FireBaseAuthController::GetStatus() != TaskStatus::Start; }) &&
               FireBaseAuthController::GetStatus() == TaskStatus::Complete;
    }
    // The wait's own result is dropped on purpose of the return value: after a timeout the status
    // is still Start, which fails the callers' comparison with Complete.
    TaskStatus RunTask(void (online::FireBaseController::*task)(),
                       TaskStatus (online::FireBaseController::*status)() const) {
        (Controller().*task)();
        PumpUntil([&] { return (Controller().*status)() != TaskStatus::Start; });
        return (Controller().*status)();
    }

    CloudService _service;
    // Both saved values are taken while the fixture is constructed, before SetUp replaces them.
    AuthService::Endpoint _savedEndpoint = AuthService::GetEndpoint();
    std::string _savedUrl = online::FireBaseCore::DefaultUrl();
};

TEST_F(SignInTest, FirstRunSignsUpAnonymouslyAndReachesItsOwnNode) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Subscribed before the first sign-in call, so the token check at the end covers the whole
    // sequence.
    engine::LogSubscription capture([&](engine::LogLevel, std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });

    FireBaseAuthController::InitializeFirebase();
    EXPECT_EQ(FireBaseAuthController::GetStatus(), TaskStatus::Start);
    ASSERT_TRUE(PumpUntil([] { return AuthService::DefaultInstance().RestoreFinished(); }));
    // Extra frames let a result posted to the main thread arrive, so a status that is still Start
    // afterwards means something.
    _engine->RunFrames(3, 0.1);
    EXPECT_EQ(FireBaseAuthController::GetStatus(), TaskStatus::Start);  // nothing kept on this device
    EXPECT_TRUE(FireBaseAuthController::ID().empty());

    ASSERT_TRUE(SignInAnonymously());
    EXPECT_FALSE(FireBaseAuthController::ID().empty());
    EXPECT_TRUE(FireBaseAuthController::SingedInFirebase());

    // The kept sign-in: the refresh token only, readable by the owner only.
    struct stat info {};
    ASSERT_EQ(::stat(TokenFile().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const nlohmann::json kept = nlohmann::json::parse(TokenFileText());
    EXPECT_EQ(kept["uid"], FireBaseAuthController::ID());
    const std::string refreshToken = kept["refresh_token"].get<std::string>();
    EXPECT_FALSE(refreshToken.empty());
    EXPECT_EQ(TokenFileText().find(FireBaseAuthController::IdToken()), std::string::npos);

    // The id token opens the player's own node under the access rules.
    ASSERT_EQ(RunTask(&online::FireBaseController::InitFireBase, &online::FireBaseController::GetFireBaseStatus),
              TaskStatus::Complete);
    // Follows the connection task because reading the user's node needs both an open connection
    // and a signed-in user.
    EXPECT_EQ(RunTask(&online::FireBaseController::InitUserData, &online::FireBaseController::GetInitUserDataStatus),
              TaskStatus::Complete);
    EXPECT_EQ(RunTask(&online::FireBaseController::LoadServerTime, &online::FireBaseController::GetServerTimeStatus),
              TaskStatus::Complete);

    // The subscription is still alive here, so the lock keeps a late line from growing the vector
    // during the loop.
    std::lock_guard lock(mutex);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(refreshToken), std::string::npos) << line;
        EXPECT_EQ(line.find(FireBaseAuthController::IdToken()), std::string::npos) << line;
    }
}

TEST_F(SignInTest, AReturningDeviceKeepsItsUserWithoutASignUp) {
    FireBaseAuthController::InitializeFirebase();
    ASSERT_TRUE(SignInAnonymously());
    const std::string firstId = FireBaseAuthController::ID();

    // Drops the user held in memory but leaves the data folder, so the kept token file is what can
    // bring the user back. The empty ID on the next line proves that the memory part is gone.
    RestartGameObjects();
    EXPECT_TRUE(FireBaseAuthController::ID().empty());
    FireBaseAuthController::InitializeFirebase();
    // No anonymous login is issued here, so reaching Complete must come from the restore.
    ASSERT_TRUE(PumpUntil([] { return FireBaseAuthController::GetStatus() == TaskStatus::Complete; }));
    EXPECT_EQ(FireBaseAuthController::ID(), firstId);
    EXPECT_FALSE(FireBaseAuthController::IdToken().empty());

    // Issuing the first path again once the restore is done still finds the user.
    RestartGameObjects();
    AuthService::DefaultInstance();
    // Waits for the restored user before InitializeFirebase is called, the reverse of the order
    // above, where the call came while the restore was still to finish.
    ASSERT_TRUE(PumpUntil([] { return AuthService::DefaultInstance().CurrentUser() != nullptr; }));
    FireBaseAuthController::InitializeFirebase();
    ASSERT_TRUE(PumpUntil([] { return FireBaseAuthController::GetStatus() == TaskStatus::Complete; }));
    EXPECT_EQ(FireBaseAuthController::ID(), firstId);
    // And the anonymous path keeps that user instead of making a new one.
    ASSERT_TRUE(SignInAnonymously());
    EXPECT_EQ(FireBaseAuthController::ID(), firstId);
}

// A refused token does not turn the status to Fail: it stays at Start, which leaves room for the
// anonymous login, and the file is deleted so that the next start does not offer the same token
// again.
TEST_F(SignInTest, ARefusedKeptTokenIsForgottenAndTheAnonymousPathTakesOver) {
    ASSERT_TRUE(online::AuthTokenFile::Save(TokenFile(), {"someone", "a-token-the-service-never-issued"}));
    FireBaseAuthController::InitializeFirebase();
    ASSERT_TRUE(PumpUntil([] { return AuthService::DefaultInstance().RestoreFinished(); }));
    _engine->RunFrames(3, 0.1);
    EXPECT_EQ(FireBaseAuthController::GetStatus(), TaskStatus::Start);
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));

    ASSERT_TRUE(SignInAnonymously());
    // The uid from the refused file must not carry over to the new sign-up.
    EXPECT_NE(FireBaseAuthController::ID(), "someone");
}

TEST_F(SignInTest, AnUnreachableServiceFailsTheAnonymousPath) {
    // Overrides the port chosen in SetUp; the service itself keeps running, but sign-in no longer
    // reaches it.
    PointAt(CloudService::UnusedPort());
    int refreshes = 0;
    online::UiRefresh::Set([&] { ++refreshes; });
    FireBaseAuthController::AnoymousLogin();
    EXPECT_EQ(FireBaseAuthController::GetStatus(), TaskStatus::Start);
    // The listener is attached after the login call, so this relies on the failure being logged
    // during a later frame, in line with the status still being Start above.
    ASSERT_TRUE(PumpUntilLogged("SignInAnonymouslyAsync encountered an error: "));
    EXPECT_EQ(FireBaseAuthController::GetStatus(), TaskStatus::Fail);
    EXPECT_TRUE(FireBaseAuthController::ID().empty());
    EXPECT_EQ(refreshes, 1);
    // The hook holds a reference to the local counter, so it is removed before the counter goes
    // out of scope.
    online::UiRefresh::Set(nullptr);
}

// Uses no fixture, so it makes its own engine and does its own clean-up. The adapter's answer is
// checked before Init and again once GPSManager reports no login, showing that the two are
// independent.
TEST(LoginAdapterTest, IsLoginAnswersTrueWhateverTheGameServicesSay) {
    engine::Engine engine;
    EXPECT_TRUE(online::LoginAdapter::IsLogin());
    online::LoginAdapter::Init();
    engine.RunFrames(2, 0.1);  // the unavailable services have answered
    EXPECT_FALSE(online::GPSManager::Instance()->IsLogin());
    EXPECT_TRUE(online::LoginAdapter::IsLogin());
    EXPECT_EQ(online::LoginAdapter::GetStoreName(), "");
    engine.Quit();
    testsupport::ResetProcessState();
}

}  // namespace
