// The start-up routine against scripted services: progress points, the
// time-outs and retries of each request, the sign-in fallback, the load
// time, and waiting for the network.
#include "ShellFixture.h"

#include <algorithm>

namespace shelltest {
namespace {

using core::TaskStatus;
using Outcome = ScriptedRequest::Outcome;

// The scripted requests keep their default outcome here, an immediate Complete, so this is the
// path without time-outs or retries.
TEST_F(ShellTest, ProgressPointsReachAnalyticsInOrderAndTheScreenOffersPlay) {
    ASSERT_TRUE(RunStartup());
    const std::vector<std::string> expected = {
        "Loading... 10", "Loading... 14", "Loading... 15", "Loading... 20", "Loading... 30", "Loading... 40",
        "Loading... 45", "Loading... 50", "Loading... 55", "Loading... 60", "Loading... 75", "Loading... 80",
        "Loading... 85", "Loading... 90", "Loading... 91", "Loading... 100"};
    // Comparing the whole list makes a missing, repeated or reordered point fail. The prefix ends
    // in a space, which keeps the "Loading_wait" event out of it.
    EXPECT_EQ(EventNames("Loading... "), expected);
    EXPECT_EQ(EventNames("Loading_wait").size(), 1u);
    EXPECT_TRUE(persistence::SaveController::IsLoad());
    EXPECT_TRUE(Game().HudUIWindow->IsActivateWindow());
    ui::UIWindow* screen = Game()._LoadingWindow->GetGameObject().GetComponent<ui::UIWindow>();
    // The fixture starts from an empty temporary save folder, and RunStartup, unlike EnterMap,
    // does not accept the policy.
    EXPECT_EQ(Game()._LoadingWindow->_policy->GetCurrentState(), "visible") << "first launch asks for the policy";
    EXPECT_EQ(screen->GetCurrentState(), "visible:loading");
}

enum class Which { Cloud, UserData, ServerTime };

// outcomes[i] answers the i-th start, and the last one repeats. In an outcome with a negative
// delay the status is never delivered, so its value has no effect.
struct RetryCase {
    const char* name;
    Which request;
    std::vector<Outcome> outcomes;
    int expectedStarts;
    const char* expectedLog;  // logged at least once

    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // bytes of the struct.
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

class StartupRetries : public ShellTest, public testing::WithParamInterface<RetryCase> {
protected:
    // Returns a reference because the hooks bound in Game() read and change these very fixture
    // members; a script set on a copy would have no effect.
    ScriptedRequest& Pick(Which which) {
        switch (which) {
        case Which::Cloud: return cloud;
        case Which::UserData: return userData;
        default: return serverTime;
        }
    }
};

TEST_P(StartupRetries, RequestIsIssuedAgainUntilItCompletes) {
    const RetryCase& c = GetParam();
    // Set before RunStartup builds the controller, so the first start already follows the script.
    // With three failures and then a success, starts 1 to 3 fail after 0.1 s each and the fourth
    // completes, hence 4 expected starts.
    Pick(c.request).outcomes = c.outcomes;
    ASSERT_TRUE(RunStartup()) << c.name;
    EXPECT_EQ(Pick(c.request).starts, c.expectedStarts) << c.name;
    // At least once, because a case may log the same line on several attempts; the exact number of
    // attempts is checked through the starts.
    EXPECT_GE(Logged(c.expectedLog), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EachRequest, StartupRetries,
    testing::Values(
        RetryCase{"cloud silent past 10 s", Which::Cloud, {{-1, TaskStatus::Complete}, {0.5, TaskStatus::Complete}}, 2, "Reload"},
        RetryCase{"cloud fails once", Which::Cloud, {{0.3, TaskStatus::Fail}, {0.3, TaskStatus::Complete}}, 2, "Fail"},
        RetryCase{"cloud fails three times", Which::Cloud,
                  {{0.1, TaskStatus::Fail}, {0.1, TaskStatus::Fail}, {0.1, TaskStatus::Fail}, {0.1, TaskStatus::Complete}}, 4, "Fail"},
        RetryCase{"user data silent past 10 s", Which::UserData, {{-1, TaskStatus::Complete}, {0.5, TaskStatus::Complete}}, 2, "Reload"},
        RetryCase{"user data fails once", Which::UserData, {{0.3, TaskStatus::Fail}, {0.3, TaskStatus::Complete}}, 2, "AnoymousLogin"},
        RetryCase{"server time silent past 10 s", Which::ServerTime, {{-1, TaskStatus::Complete}, {0.5, TaskStatus::Complete}}, 2, "Reload"},
        RetryCase{"server time fails once", Which::ServerTime, {{0.3, TaskStatus::Fail}, {0.3, TaskStatus::Complete}}, 2, "Fail"}),
    [](const testing::TestParamInfo<RetryCase>& info) {
        std::string name = info.param.name;
        // GoogleTest does not accept spaces in a test name, so "cloud fails once" becomes
        // "cloud_fails_once". Case names must stay unique after this replacement. The cast is
        // needed because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The second request is issued somewhere between 10.5 s and 11.5 s of game time: the limit is
// passed when the eleventh second is full, not right after 10.0 s.
TEST_F(ShellTest, CloudTimeOutComesAfterTenWholeSeconds) {
    cloud.outcomes = {{-1, TaskStatus::Complete}, {0.0, TaskStatus::Complete}};
    Game();
    Run(10.5);
    EXPECT_EQ(cloud.starts, 1) << "10 s and a half is still within the limit";
    Run(1.0);
    EXPECT_EQ(cloud.starts, 2);
}

TEST_F(ShellTest, FreshRequestAfterTimeOutEndsAtOnceWhenTheEarlierOneIsDone) {
    // The first request is done behind the poller's back at 10.5 s; its
    // status only follows at 11.5 s.
    cloud.outcomes = {{11.5, TaskStatus::Complete}};
    // doneAt is an absolute game time, while the 11.5 above counts from the start of the request.
    // The time-out falls between the two, when isDone already answers true but the status is still
    // Start. A routine that looked at the status alone would issue a second request.
    cloud.doneAt = 10.5;
    ASSERT_TRUE(RunStartup());
    EXPECT_EQ(cloud.starts, 1) << "the fresh routine issued nothing";
    EXPECT_GE(Logged("Reload"), 1);
    const std::vector<std::string> loading = EventNames("Loading... ");
    EXPECT_EQ(std::count(loading.begin(), loading.end(), "Loading... 10"), 1) << "and did not touch the progress";
}

TEST_F(ShellTest, SilentSignInFallsBackToAnonymousAfterFiveSeconds) {
    // Both kinds of sign-in are issued on the same scripted request, so the outcomes are used in
    // order of attempt: the first sign-in stays silent, and the anonymous one completes after 0.5
    // s.
    auth.outcomes = {{-1, TaskStatus::Complete}, {0.5, TaskStatus::Complete}};
    Game();
    Run(5.5);
    EXPECT_EQ(anonymousLogins, 0);
    Run(1.0);
    EXPECT_EQ(anonymousLogins, 1);
    // Carries on with the controller already running, since Game() builds it only once. The log
    // count below therefore covers the whole start-up.
    ASSERT_TRUE(RunStartup());
    EXPECT_EQ(Logged("AnoymousLogin"), 1);
}

TEST_F(ShellTest, AnonymousSignInHasTenSeconds) {
    auth.outcomes = {{-1, TaskStatus::Complete}, {-1, TaskStatus::Complete}, {0.2, TaskStatus::Complete}};
    Game();
    Run(6.5);
    ASSERT_EQ(anonymousLogins, 1);
    // The anonymous attempt began between 5.5 s and 6.5 s. At 16 s it has waited 9.5 to 10.5 s and
    // must still be the only one; at 18 s it has waited at least 11.5 s and must have been
    // replaced.
    Run(9.5);
    EXPECT_EQ(anonymousLogins, 1) << "the anonymous attempt waits 10 s";
    Run(2.0);
    EXPECT_EQ(anonymousLogins, 2);
}

TEST_F(ShellTest, StartUpWaitsForTheNetworkAtFivePercent) {
    // Has to come before the first frame, or the cloud request could already be under way.
    engine::NetworkReachability::SetReachable(false);
    Game();
    // Far longer than the 10 s limit of a request, which shows that waiting for the network
    // neither times out nor starts anything.
    Run(30.0);
    EXPECT_EQ(cloud.starts, 0);
    EXPECT_FALSE(persistence::SaveController::IsLoad());
    EXPECT_TRUE(EventNames("Loading... ").empty()) << "the 5 % point moves only the bar";
    ui::UIWindow* screen = Game()._LoadingWindow->GetGameObject().GetComponent<ui::UIWindow>();
    EXPECT_EQ(screen->GetTextByName("Text:LoadingScreen:LoadingProgress")->text, "Loading 5%");
    EXPECT_EQ(Game()._LoadingWindow->NoInternet->GetCurrentState(), "visible");
    engine::NetworkReachability::SetReachable(true);
    ASSERT_TRUE(RunStartup());
    EXPECT_EQ(Game()._LoadingWindow->NoInternet->GetCurrentState(), "hidden");
}

TEST_F(ShellTest, LoadTimeReportsTheSecondsFieldOfTheSpan) {
    // 75 s in all: the seconds field is 15, the band "15-20".
    engine::NetworkReachability::SetReachable(false);
    Game();
    // The part of start-up after the network returns supplies the rest of the 75 s. If it took
    // less than 0.5 s, the total would stay under 75 s and the field would be 14, outside the
    // expected band.
    Run(74.5);
    engine::NetworkReachability::SetReachable(true);
    ASSERT_TRUE(RunStartup());
    EXPECT_EQ(EventNames("Loading_wait"), std::vector<std::string>{"Loading_wait 15-20"});
}

TEST_F(ShellTest, SecondsFieldOfSpans) {
    struct Case {
        std::int64_t spanMs;
        int field;
    };
    // The fraction is cut off, not rounded, and whole minutes and hours drop out: 75 s gives 15,
    // and an hour and 5 s gives 5. The start of 1000 ms is not zero on purpose of the check: a
    // span of 10'999 ends at 11'999, so reading the end time alone would give 11 instead of 10.
    for (const Case& c : {Case{0, 0}, Case{10'999, 10}, Case{11'000, 11}, Case{59'999, 59}, Case{60'000, 0},
                          Case{75'000, 15}, Case{3'600'000 + 5'000, 5}})
        EXPECT_EQ(shell::GameController::SecondsField(1000, 1000 + c.spanMs), c.field) << c.spanMs;
}

TEST_F(ShellTest, StartUpStepsOfThisBuildRunInOrder) {
    std::vector<std::string> order;
    // The name is captured by value because the parameter is gone when the hook runs; the list is
    // captured by reference and outlives the run.
    const auto record = [&order](const char* name) { return [&order, name] { order.push_back(name); }; };
    // Game() copies these slots when it builds the controller, so they must be filled before
    // RunStartup calls it.
    extra.initSocial = record("social");
    extra.initLanguage = record("language");
    extra.createRewards = record("rewards");
    extra.initCollections = record("collections");
    extra.initAds = record("ads");
    extra.checkLink = record("link");
    extra.initNotifications = record("notifications");
    ASSERT_TRUE(RunStartup());
    // Equality of the whole list also catches a step that runs twice or is skipped.
    EXPECT_EQ(order, (std::vector<std::string>{"social", "language", "rewards", "collections", "ads", "link",
                                               "notifications"}));
}

}  // namespace
}  // namespace shelltest
