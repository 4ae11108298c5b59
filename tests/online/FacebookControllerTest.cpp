// The social-network account: SDK start with its failure counting, login
// asked for before the SDK is ready, logged-in / failing / cancelled
// logins, logout, and the saved login kind.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "engine/MainThreadDispatcher.h"
#include "online/FacebookController.h"
#include "online/UiRefresh.h"
#include "persistence/SaveController.h"

namespace {

using core::TaskStatus;
using online::SocialNetwork;
using persistence::LoginType;
using persistence::SaveController;

// A network whose answers the test scripts; answers are posted to the main
// thread like an SDK's callbacks.
class ScriptedNetwork final : public SocialNetwork {
public:
    std::deque<bool> initAnswers;             // one per Init
    std::deque<LoginAnswer> loginAnswers;     // one per login
    PictureAnswer pictureAnswer{{}, "png-bytes"};
    // Changes only when the posted answer runs, so right after Init the network still counts as
    // not ready.
    bool initialized = false;
    bool loggedIn = false;
    int activations = 0;
    std::vector<std::string> pictureRequests;
    // Holds the last login's list only; a token refresh leaves it alone.
    std::vector<std::string> permissionsAsked;

    // Takes its answer at the call but delivers it later from the main thread's queue. With
    // nothing scripted the start fails.
    void Init(std::function<void(bool)> done) override {
        const bool ok = !initAnswers.empty() && initAnswers.front();
        if (!initAnswers.empty()) initAnswers.pop_front();
        // The flag is set before done runs, so a callback that asks IsInitialized sees the new
        // state. The task holds a bare this, so the network has to outlive it.
        engine::MainThreadDispatcher::Post([this, ok, done] {
            initialized = ok;
            done(ok);
        });
    }
    bool IsInitialized() const override { return initialized; }
    bool IsLoggedIn() const override { return loggedIn; }
    void ActivateApp() override { ++activations; }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginAnswer&)> done) override {
        permissionsAsked = permissions;
        Answer(std::move(done));
    }
    // Draws from the same queue as a login, so a test scripts loginAnswers for either path.
    void RefreshCurrentAccessToken(std::function<void(const LoginAnswer&)> done) override { Answer(std::move(done)); }
    void LogOut() override { loggedIn = false; }
    void GetPicture(const std::string& path, std::function<void(const PictureAnswer&)> done) override {
        pictureRequests.push_back(path);
        // The answer is copied at the request; changing pictureAnswer afterwards affects later
        // requests only.
        engine::MainThreadDispatcher::Post([answer = pictureAnswer, done] { done(answer); });
    }

private:
    // An unscripted login yields an error answer instead of silence, so an unexpected call shows
    // up as a failed login.
    void Answer(std::function<void(const LoginAnswer&)> done) {
        const LoginAnswer answer = loginAnswers.empty() ? LoginAnswer{"no answer scripted", false, {}} : loginAnswers.front();
        if (!loginAnswers.empty()) loginAnswers.pop_front();
        engine::MainThreadDispatcher::Post([this, answer, done] {
            // Sets the flag but never clears it: a failed or cancelled answer leaves an earlier
            // login standing, and only LogOut or the test itself resets it.
            if (answer.error.empty() && answer.loggedIn) loggedIn = true;
            done(answer);
        });
    }
};

class FacebookControllerTest : public onlinetest::SessionFixture {
protected:
    void SetUp() override {
        // Saved data is reset before loading, so a login kind left by an earlier test cannot leak
        // into this one.
        SaveController::ResetForTests();
        SaveController::Load();
        ASSERT_TRUE(SaveController::IsLoad());
        _network = std::make_shared<ScriptedNetwork>();
        Facebook().SetSocialNetwork(_network);
        // This token reappears at the end of the photo path checked below.
        Facebook().SetAppAccessToken("42|client");
        online::UiRefresh::Set([this] { ++_uiRefreshes; });
    }
    ~FacebookControllerTest() override {
        // The callback set in SetUp captures this fixture, so it must be removed before the
        // fixture is gone.
        online::UiRefresh::Set(nullptr);
        SaveController::ResetForTests();
    }
    // Looks the controller up on each use instead of keeping a pointer to it.
    online::FacebookController& Facebook() { return *online::FacebookController::Instance(); }
    // Runs frames so that posted answers get delivered. A login asked before the start goes
    // through three of them in turn: start, login and picture.
    void Settle() { _engine->RunFrames(3, 0.02); }

    std::shared_ptr<ScriptedNetwork> _network;
    int _uiRefreshes = 0;
};

TEST_F(FacebookControllerTest, FailedStartsCountAndTheThirdFailureCompletes) {
    _network->initAnswers = {false, false, false};
    // The first two failures end as Fail; the third ends as Complete although the network never
    // started.
    const TaskStatus expected[] = {TaskStatus::Fail, TaskStatus::Fail, TaskStatus::Complete};
    for (TaskStatus status : expected) {
        Facebook().Reload();
        // The answer is still queued here, so the status must read Start until frames have run.
        EXPECT_EQ(Facebook().GetStatus(), std::vector<TaskStatus>{TaskStatus::Start});
        Settle();
        EXPECT_EQ(Facebook().GetStatus(), std::vector<TaskStatus>{status});
    }
    // Reaching Complete through failures does not reset the count.
    EXPECT_EQ(Facebook().ErrorCounter(), 3);
    Facebook().Complete();
    EXPECT_EQ(Facebook().GetStatus(), std::vector<TaskStatus>{TaskStatus::Clear});
}

TEST_F(FacebookControllerTest, ALoginAskedBeforeTheSdkIsReadyRunsOnceItIs) {
    _network->initAnswers = {true};
    _network->loginAnswers = {{{}, true, "fb-77"}};
    // Init is not called by the test: asking for the login has to start the network by itself and
    // carry on once it is ready.
    Facebook().LogInFacebook();
    Settle();
    EXPECT_EQ(Facebook().GetStatus(), std::vector<TaskStatus>{TaskStatus::Complete});
    EXPECT_EQ(_network->activations, 1);
    EXPECT_EQ(_network->permissionsAsked, (std::vector<std::string>{"public_profile", "email"}));
    EXPECT_EQ(Facebook().UserId(), "fb-77");
    // Built from the user id of the login answer, a fixed picture size and the app token given in
    // SetUp.
    EXPECT_EQ(Facebook().UserPhotoPath(), "fb-77/picture?height=200&width=200&access_token=42|client");
    EXPECT_EQ(Facebook().UserPicture(), std::optional<std::string>("png-bytes"));
    EXPECT_EQ(SaveController::GetLoginType(), LoginType::Facebook);
}

TEST_F(FacebookControllerTest, LoginAnswers) {
    struct Case {
        const char* name;
        SocialNetwork::LoginAnswer answer;
        LoginType savedKind;
        bool picture;
    };
    const Case cases[] = {
        {"logged in", {{}, true, "fb-1"}, LoginType::Facebook, true},
        {"failed", {"network down", false, {}}, LoginType::Anonymously, false},
        {"cancelled", {{}, false, {}}, LoginType::Anonymously, false},
    };
    // One start serves the whole table, so the loop has to undo what each case leaves behind.
    _network->initAnswers = {true};
    Facebook().Init();
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, the Facebook kind saved by the first case would still be there when
        // the failed and cancelled ones expect Anonymously.
        SaveController::UpdateLogin(LoginType::Anonymously);
        _network->loggedIn = false;
        _network->pictureRequests.clear();
        _uiRefreshes = 0;
        _network->loginAnswers = {c.answer};
        Facebook().LogInFacebook();
        Settle();
        EXPECT_EQ(SaveController::GetLoginType(), c.savedKind);
        EXPECT_EQ(_network->pictureRequests.size(), c.picture ? 1u : 0u);
        // The screen is refreshed after failures and cancellations too; the exact number of
        // refreshes is left open.
        EXPECT_GE(_uiRefreshes, 1);
    }
}

TEST_F(FacebookControllerTest, AKeptLoginIsRefreshedAtStartAndLoggingOutForgetsIt) {
    _network->initAnswers = {true};
    _network->loggedIn = true;  // kept by the SDK from an earlier run
    _network->loginAnswers = {{{}, true, "fb-9"}};
    // No login is requested in this test; starting with a kept login must be enough to restore the
    // user and the picture.
    Facebook().Init();
    Settle();
    EXPECT_EQ(SaveController::GetLoginType(), LoginType::Facebook);
    EXPECT_EQ(Facebook().UserId(), "fb-9");
    EXPECT_TRUE(Facebook().UserPicture().has_value());

    Facebook().LogOut();
    // Checked without running frames: logging out takes effect within the call.
    EXPECT_EQ(SaveController::GetLoginType(), LoginType::Anonymously);
    EXPECT_FALSE(Facebook().UserPicture().has_value());

    // Logging out when nobody is logged in changes nothing.
    SaveController::UpdateLogin(LoginType::Facebook);
    // The saved kind was set to Facebook by hand, so a logout that reset it regardless would be
    // noticed.
    Facebook().LogOut();
    EXPECT_EQ(SaveController::GetLoginType(), LoginType::Facebook);
}

TEST_F(FacebookControllerTest, TheDefaultNetworkIsUnavailable) {
    Facebook().SetSocialNetwork(nullptr);
    // With no network set, the login's implied start fails. As the first failure it gives Fail,
    // not the Complete of a third one.
    Facebook().LogInFacebook();
    Settle();
    EXPECT_FALSE(Facebook().isInit());
    EXPECT_EQ(Facebook().GetStatus(), std::vector<TaskStatus>{TaskStatus::Fail});
    EXPECT_EQ(SaveController::GetLoginType(), LoginType::Anonymously);
}

}  // namespace
