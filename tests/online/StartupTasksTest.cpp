// The session's start-up tasks against the real cloud service: the
// connection, the user's node and the clock probe, with the service up,
// down, and refusing the token.
#include <string>

#include <gtest/gtest.h>

#include "CloudService.h"
#include "SessionFixture.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"

namespace {

using core::TaskStatus;
using onlinetest::CloudService;
using online::FireBaseAuthController;
using online::FireBaseCore;

class StartupTasksTest : public onlinetest::SessionFixture {
protected:
    ~StartupTasksTest() override { FireBaseCore::SetDefaultUrl(_savedUrl); }

    void StartService(CloudService::Options options) {
        std::string error;
        ASSERT_TRUE(_service.Start(options, &error)) << error;
        FireBaseCore::SetDefaultUrl(_service.Url());
    }

    // Runs a task and waits for it to leave Start.
    TaskStatus Run(void (online::FireBaseController::*task)(),
                   TaskStatus (online::FireBaseController::*status)() const) {
        (Controller().*task)();
        PumpUntil([&] { return (Controller().*status)() != TaskStatus::Start; });
        return (Controller().*status)();
    }
    TaskStatus Connect() {
        return Run(&online::FireBaseController::InitFireBase, &online::FireBaseController::GetFireBaseStatus);
    }
    TaskStatus ReadUser() {
        return Run(&online::FireBaseController::InitUserData, &online::FireBaseController::GetInitUserDataStatus);
    }
    TaskStatus ProbeClock() {
        return Run(&online::FireBaseController::LoadServerTime, &online::FireBaseController::GetServerTimeStatus);
    }

    CloudService _service;
    std::string _savedUrl = FireBaseCore::DefaultUrl();
};

TEST_F(StartupTasksTest, AllThreeCompleteAgainstARunningService) {
    StartService({});
    ASSERT_TRUE(SignInAnonymously(_service.Port()));
    EXPECT_EQ(Controller().GetFireBaseStatus(), TaskStatus::NonStart);

    Controller().InitFireBase();
    EXPECT_EQ(Controller().GetFireBaseStatus(), TaskStatus::Start);
    ASSERT_TRUE(PumpUntil([&] { return Controller().GetFireBaseStatus() != TaskStatus::Start; }));
    ASSERT_EQ(Controller().GetFireBaseStatus(), TaskStatus::Complete);
    EXPECT_TRUE(Controller().IsInitFireBase());
    ASSERT_NE(Controller().GetCore(), nullptr);
    EXPECT_TRUE(Controller().GetCore()->Users().IsValid());
    EXPECT_TRUE(Controller().GetCore()->GameConfig().IsValid());

    EXPECT_EQ(ReadUser(), TaskStatus::Complete);
    EXPECT_TRUE(Controller().IsLoadData());

    EXPECT_FALSE(Controller().IsLoadServerTime());
    EXPECT_EQ(ProbeClock(), TaskStatus::Complete);
    EXPECT_TRUE(Controller().IsLoadServerTime());
}

TEST_F(StartupTasksTest, ConnectionFailsWhenTheServiceIsDown) {
    FireBaseCore::SetDefaultUrl("ws://127.0.0.1:" + std::to_string(CloudService::UnusedPort()) + "/.ws?v=5&ns=quizmap");
    EXPECT_EQ(Connect(), TaskStatus::Fail);
    EXPECT_FALSE(Controller().IsInitFireBase());

    // Issued again once the service is up (and the failed attempt's back-off
    // of at most 1 s has passed on the device clock), the task completes.
    StartService({});
    _wall->Advance(1.0);
    EXPECT_EQ(Connect(), TaskStatus::Complete);
}

// (The clock probe's write is kept by the client and sent again after
// every reconnect, so with a refused token it stays in Start and start-up
// issues it again after its time limit; start-up reaches it only after the
// user node was read.)
TEST_F(StartupTasksTest, UserDataFailsWhenTheTokenIsRefused) {
    StartService({.testClock = false, .requireAuth = true});
    FireBaseAuthController::SignInForTests("player-1", "not-a-token-the-service-knows");
    ASSERT_EQ(Connect(), TaskStatus::Complete);
    EXPECT_EQ(ReadUser(), TaskStatus::Fail);
    EXPECT_FALSE(Controller().IsLoadData());
}

TEST_F(StartupTasksTest, RequestsBeforeTheConnectionOrSignInFail) {
    EXPECT_EQ(ReadUser(), TaskStatus::Fail);
    EXPECT_EQ(ProbeClock(), TaskStatus::Fail);

    StartService({});
    ASSERT_EQ(Connect(), TaskStatus::Complete);
    EXPECT_EQ(ReadUser(), TaskStatus::Fail);  // nobody signed in
}

TEST_F(StartupTasksTest, AUserIdThatIsNoKeyNeverReachesTheTree) {
    StartService({});
    ASSERT_EQ(Connect(), TaskStatus::Complete);
    for (const char* uid : {"a/b", "..", "x#y", "with$dollar", "br[acket]"}) {
        SCOPED_TRACE(uid);
        FireBaseAuthController::SignInForTests(uid, "");
        EXPECT_EQ(ReadUser(), TaskStatus::Fail);
        EXPECT_EQ(ProbeClock(), TaskStatus::Fail);
    }
}

TEST_F(StartupTasksTest, AnUnknownServerTypeStopsTheConnection) {
    Controller().SetServerType(static_cast<online::ServerType>(7));
    Controller().InitFireBase();
    EXPECT_EQ(Controller().GetFireBaseStatus(), TaskStatus::Fail);
    EXPECT_EQ(Controller().GetCore(), nullptr);
}

TEST_F(StartupTasksTest, TheTestServerTypeOpensTheTestAddress) {
    StartService({});
    const std::string saved = FireBaseCore::TestServerUrl();
    FireBaseCore::SetTestServerUrl(_service.Url());
    FireBaseCore::SetDefaultUrl("ws://127.0.0.1:" + std::to_string(CloudService::UnusedPort()) + "/.ws?v=5&ns=quizmap");
    Controller().SetServerType(online::ServerType::TestServer);
    EXPECT_EQ(Connect(), TaskStatus::Complete);
    EXPECT_EQ(Controller().GetCore()->Url(), _service.Url());
    FireBaseCore::SetTestServerUrl(saved);
}

TEST_F(StartupTasksTest, TheUpdateCheckGetsTheConfigurationValue) {
    StartService({});
    nlohmann::json value;
    int finished = 0;
    Controller().SetUpdateCheckHook({[&](const nlohmann::json& v) { value = v; }, [&] { ++finished; }});
    Controller().CheckUpdate("GooglePlayBundle");  // no core yet: nothing happens
    EXPECT_EQ(finished, 0);

    std::string error;
    ASSERT_TRUE(_service.AdminSet("/GameConfig/GooglePlayBundle", "42", &error)) << error;
    ASSERT_TRUE(SignInAnonymously(_service.Port()));
    ASSERT_EQ(Connect(), TaskStatus::Complete);
    Controller().CheckUpdate("GooglePlayBundle");
    ASSERT_TRUE(PumpUntil([&] { return !value.is_null(); }));
    EXPECT_EQ(value, 42);

    Controller().CheckUpdate("no/such field");  // a malformed key is refused and reported
    ASSERT_TRUE(PumpUntil([&] { return finished == 1; }));
}

}  // namespace
