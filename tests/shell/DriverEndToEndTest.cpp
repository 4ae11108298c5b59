// The game end to end: the quizmap process under its driver, against the
// real cloud service process on 127.0.0.1. Game time is virtual (driver
// steps); every wait below is bounded in game seconds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ChildProcess.h"
#include "online/HttpClient.h"

#include <chrono>
#include <fstream>
#include <future>

namespace shelltest {
namespace {

using nlohmann::json;

// Plays the game's start-up against a cloud service and checks what the driver reports of the
// loading screen, the HUD and the save, including when the network or the service goes away. The
// fixture starts a service for each of its tests, and Launch connects a game to it on a given data
// folder, so launching twice on one folder brings back the same player. Tests that need another
// service, the game's own or one on a test clock, start their processes without Launch.
constexpr const char* kPolicy = "Widget:LoadingScreen:Policy";

class DriverEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cloud.Start(&error)) << error;
    }

    void Launch(GameProcess& game, const std::string& dataDir) {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", dataDir, "--cloud", cloud.Url(), "--lang", "en_US.UTF-8"}, &error)) << error;
        // The first answer shows that the driver is responding before the test sends anything
        // else.
        ASSERT_TRUE(game.Send({{"cmd", "windows"}})["ok"].get<bool>());
    }

    static json LoadingScreen(GameProcess& game) { return game.Send({{"cmd", "window"}, {"id", "LoadingScreen"}}); }

    // Steps in half seconds until `done` holds; false after `maxSeconds`.
    static bool StepUntil(GameProcess& game, const std::function<bool()>& done, double maxSeconds) {
        return game.StepUntil(done, maxSeconds);
    }

    static bool LoadingEnded(GameProcess& game) { return game.LoadingEnded(); }

    static std::string LogText(GameProcess& game) { return game.LogText(); }

    // As a fixture member the service outlives the games, which are local to the test bodies.
    CloudProcess cloud;
    TempFolder data;
};

TEST_F(DriverEndToEnd, FirstLaunchAsksConsentThenSecondLaunchKeepsThePlayer) {
    // Kept outside the block to be compared after the second launch. The block itself ends the
    // first game before another opens the same folder.
    std::string userId;
    {
        GameProcess game;
        Launch(game, data.Path());
        ASSERT_TRUE(StepUntil(game, [&] { return LoadingEnded(game); }, 120)) << LogText(game);
        json screen = LoadingScreen(game);
        EXPECT_EQ(screen["widgets"][kPolicy], "visible") << screen.dump();
        EXPECT_TRUE(screen["buttons"]["Button:LoadingScreen:Agree"].get<bool>());
        // Play must not be offered until the policy has been accepted.
        EXPECT_FALSE(screen["buttons"]["Button:LoadingScreen:Play"].get<bool>());

        ASSERT_TRUE(game.Send({{"cmd", "click"}, {"id", "Button:LoadingScreen:Agree"}})["ok"].get<bool>());
        screen = LoadingScreen(game);
        EXPECT_EQ(screen["state"], "visible:play");
        EXPECT_EQ(screen["widgets"][kPolicy], "hidden");
        ASSERT_TRUE(game.Send({{"cmd", "click"}, {"id", "Button:LoadingScreen:Play"}})["ok"].get<bool>());
        game.Send({{"cmd", "step"}, {"seconds", 1}});

        const json windows = game.Send({{"cmd", "windows"}});
        EXPECT_TRUE(windows["map"].get<bool>());
        EXPECT_FALSE(LoadingScreen(game)["open"].get<bool>());
        const json hud = game.Send({{"cmd", "window"}, {"id", "Window:Menu"}});
        EXPECT_TRUE(hud["open"].get<bool>());
        // The HUD gives the counters as text; the second launch finds the same amounts as numbers
        // in the save.
        EXPECT_EQ(hud["texts"]["Text:Menu:CoinsCounter"], "3000");
        EXPECT_EQ(hud["texts"]["Text:Menu:StarsCounter"], "35");
        EXPECT_EQ(hud["texts"]["Text:Menu:EnergyCounter"], "10");

        const json save = game.Send({{"cmd", "save"}});
        userId = save["userId"].get<std::string>();
        EXPECT_FALSE(userId.empty());
        EXPECT_TRUE(save["record"].is_object());
        game.Quit();
    }
    GameProcess again;
    Launch(again, data.Path());
    ASSERT_TRUE(StepUntil(again, [&] { return LoadingEnded(again); }, 120)) << LogText(again);
    const json screen = LoadingScreen(again);
    EXPECT_EQ(screen["state"], "visible:play") << "the policy is asked only once";
    EXPECT_NE(screen["widgets"][kPolicy], "visible");
    const json save = again.Send({{"cmd", "save"}});
    EXPECT_EQ(save["userId"], userId);
    EXPECT_EQ(save["counters"]["coins"], 3000);
    EXPECT_EQ(save["counters"]["stars"], 35);
    EXPECT_EQ(save["counters"]["energy"], 10);
    again.Quit();
}

TEST_F(DriverEndToEnd, WithoutNetworkStartUpWaitsAtFivePercentUntilItReturns) {
    GameProcess game;
    Launch(game, data.Path());
    // Sent before the first step, so start-up finds no connection from the beginning.
    ASSERT_TRUE(game.Send({{"cmd", "network"}, {"reachable", false}})["ok"].get<bool>());
    // Long enough for start-up to arrive at its network wait, where it must then stay.
    game.Send({{"cmd", "step"}, {"seconds", 20}});
    json screen = LoadingScreen(game);
    EXPECT_EQ(screen["state"], "visible:loading");
    EXPECT_EQ(screen["texts"]["Text:LoadingScreen:LoadingProgress"], "Loading 5%");
    EXPECT_EQ(screen["widgets"]["Widget:LoadingScreen:NoInternet"], "visible");
    EXPECT_FALSE(game.Send({{"cmd", "save"}})["loaded"].get<bool>()) << "nothing after the network wait has run";

    ASSERT_TRUE(game.Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    ASSERT_TRUE(StepUntil(game, [&] { return LoadingEnded(game); }, 120)) << LogText(game);
    EXPECT_EQ(LoadingScreen(game)["widgets"]["Widget:LoadingScreen:NoInternet"], "hidden");
    game.Quit();
}

TEST_F(DriverEndToEnd, CloudStoppedDuringStartUpIsRetriedUntilItReturns) {
    GameProcess game;
    Launch(game, data.Path());
    // The device keeps its network; only the service is gone.
    ASSERT_TRUE(game.Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    // No game time has been stepped yet, so the 25 seconds that follow pass entirely without the
    // service.
    cloud.Stop();
    game.Send({{"cmd", "step"}, {"seconds", 25}});
    EXPECT_EQ(LoadingScreen(game)["state"], "visible:loading");
    const std::string retries = LogText(game);
    // The line feeds on both sides match a whole log line and not a word inside a longer message.
    EXPECT_TRUE(retries.find("\nFail\n") != std::string::npos || retries.find("\nReload\n") != std::string::npos)
        << retries;

    std::string error;
    // A restarted CloudProcess comes back on its earlier port, so the address given to the game at
    // launch becomes valid again.
    ASSERT_TRUE(cloud.Start(&error)) << error;
    ASSERT_TRUE(StepUntil(game, [&] { return LoadingEnded(game); }, 180)) << LogText(game);
    EXPECT_TRUE(game.Send({{"cmd", "windows"}})["startupComplete"].get<bool>());
    game.Quit();
}

TEST_F(DriverEndToEnd, AloneTheGameRunsItsOwnServiceAndASecondGameJoinsIt) {
    TempFolder aloneData;
    GameProcess alone;
    std::string error;
    // No --cloud option is given, which makes the game run a service of its own.
    ASSERT_TRUE(alone.Start({"--data-dir", aloneData.Path()}, &error)) << error;
    ASSERT_TRUE(StepUntil(alone, [&] { return LoadingEnded(alone); }, 120)) << LogText(alone);
    const std::string aloneId = alone.Send({{"cmd", "save"}})["userId"].get<std::string>();
    EXPECT_FALSE(aloneId.empty());

    // The driver reports the address of the service in use, and the second game is launched with
    // exactly that.
    const std::string url = alone.Send({{"cmd", "windows"}})["cloud"].get<std::string>();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(url.rfind("ws://127.0.0.1:", 0), 0u) << url;
    TempFolder joinerData;
    GameProcess joiner;
    ASSERT_TRUE(joiner.Start({"--data-dir", joinerData.Path(), "--cloud", url}, &error)) << error;
    ASSERT_TRUE(StepUntil(joiner, [&] { return LoadingEnded(joiner); }, 120)) << LogText(joiner);
    const std::string joinerId = joiner.Send({{"cmd", "save"}})["userId"].get<std::string>();
    EXPECT_FALSE(joinerId.empty());
    EXPECT_NE(joinerId, aloneId) << "two devices, two players";
    // The joiner quits first because its service lives inside the other game.
    joiner.Quit();
    alone.Quit();
}

// The service's virtual clock, read through its admin endpoint; -1 when it
// does not answer.
long long ServiceClockMs(const CloudProcess& service) {
    std::ifstream in(service.AdminTokenFile());
    std::string token;
    std::getline(in, token);
    online::HttpRequest request;
    request.port = std::to_string(service.Port());
    request.target = "/.admin/clock";
    request.headers.emplace_back("Authorization", "Bearer " + token);
    online::HttpClient http;
    // Shared ownership keeps the promise alive as long as the callback holds it, even when this
    // function has stopped waiting, and makes the callback copyable, which a promise captured by
    // value would not be.
    auto answer = std::make_shared<std::promise<online::HttpResponse>>();
    auto future = answer->get_future();
    http.Send(request, [answer](online::HttpResponse r) { answer->set_value(std::move(r)); });
    // This limit is real time, since no game is being stepped here.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return -1;
    const online::HttpResponse response = future.get();
    if (response.status != 200) return -1;
    return json::parse(response.body, nullptr, false).value("now", -1LL);
}

TEST(DriverRemoteClock, StepsMoveAServiceOnItsTestClockByTheSameAmount) {
    CloudProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(&error, {"--test-clock"})) << error;
    const long long before = ServiceClockMs(service);
    // A reading of -1 means that the clock could not be read, and the difference taken below would
    // then mean nothing.
    ASSERT_GE(before, 0) << service.Log();

    TempFolder data;
    GameProcess game;
    // The game gets the address and the service's own token file, which it needs to move that
    // clock along with its steps.
    ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--cloud", service.Url(), "--cloud-admin-token-file",
                            service.AdminTokenFile()},
                           &error))
        << error;
    ASSERT_TRUE(game.Send({{"cmd", "step"}, {"seconds", 10}})["ok"].get<bool>());
    const long long after = ServiceClockMs(service);
    // Ten stepped seconds are 10000 ms; the accepted range leaves 100 ms below that and 500 ms
    // above.
    EXPECT_GE(after - before, 9900) << "the service clock must follow the game's steps";
    EXPECT_LE(after - before, 10500);
    game.Quit();
}

TEST_F(DriverEndToEnd, BadCommandsAnswerErrorsAndTheDriverGoesOn) {
    GameProcess game;
    Launch(game, data.Path());
    // errorPart must occur in the error text, so that the message points to the bad value or the
    // field at fault.
    struct Case {
        json command;
        std::string errorPart;
    };
    // The first case is sent as a JSON string, which is valid JSON but not a command object. The
    // others are objects with an unknown command, a wrong type, an unknown id, an unreadable time
    // and a missing field.
    const Case cases[] = {
        {"not json at all", "malformed"},
        {{{"cmd", "fly"}}, "unknown command"},
        {{{"cmd", "step"}, {"seconds", "ten"}}, "seconds"},
        {{{"cmd", "click"}, {"id", "Button:Nowhere"}}, "Button:Nowhere"},
        {{{"cmd", "clock"}, {"utc", "yesterday"}}, "yesterday"},
        {{{"cmd", "network"}}, "reachable"},
    };
    // The cases share one process, so each answer also shows that the driver survived the command
    // before it.
    for (const Case& c : cases) {
        const json answer = game.Send(c.command);
        EXPECT_FALSE(answer["ok"].get<bool>()) << c.command.dump();
        EXPECT_NE(answer.value("error", "").find(c.errorPart), std::string::npos) << answer.dump();
    }
    EXPECT_TRUE(game.Send({{"cmd", "clock"}, {"utc", "2026-10-21T10:00:00Z"}})["ok"].get<bool>());
    // Asking about an unknown window is no error: the command succeeds and "exists" is false,
    // whereas clicking an unknown button was refused above.
    EXPECT_TRUE(game.Send({{"cmd", "window"}, {"id", "Window:Nowhere"}})["ok"].get<bool>());
    EXPECT_FALSE(game.Send({{"cmd", "window"}, {"id", "Window:Nowhere"}})["exists"].get<bool>());
    game.Quit();
}

}  // namespace
}  // namespace shelltest
