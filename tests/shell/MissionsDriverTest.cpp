// The missions through the driver: the game process against the real cloud
// service on 127.0.0.1, matches reported as the finish dialog does, the
// missions window's buttons clicked. Game time is virtual.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

// Drives a chain of missions in the game process with JSON commands, from a first start to a
// running star multiplier. Setup starts the cloud service before the game, which needs its
// address, then takes the player past the loading screen. Reported matches move the missions
// forward, collecting goes through the missions window, and each query reads back the resulting
// state. Nothing is reset along the way, so an expected number depends on the matches and
// collections before it.
class MissionsDriver : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cloud.Start(&error)) << error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--cloud", cloud.Url(), "--lang", "en_US.UTF-8"}, &error))
            << error;
        // Ready is asked before each half-second step, so the wait ends as soon as it holds and
        // gives up after 240 steps, or 120 game seconds.
        for (double t = 0.0; t < 120.0 && !Ready(); t += 0.5) game.Send({{"cmd", "step"}, {"seconds", 0.5}});
        ASSERT_TRUE(Ready());
        ASSERT_TRUE(game.Send({{"cmd", "click"}, {"id", "Button:LoadingScreen:Agree"}})["ok"].get<bool>());
        ASSERT_TRUE(game.Send({{"cmd", "click"}, {"id", "Button:LoadingScreen:Play"}})["ok"].get<bool>());
        game.Send({{"cmd", "step"}, {"seconds", 1}});
    }
    void TearDown() override { game.Quit(); }

    // Loading counts as ended in either of two looks: Play is offered, or the policy is shown. A
    // missing policy widget reads as an empty string and so as not ready.
    bool Ready() {
        const json screen = game.Send({{"cmd", "window"}, {"id", "LoadingScreen"}});
        return screen["state"] == "visible:play" ||
               screen["widgets"].value("Widget:LoadingScreen:Policy", "") == "visible";
    }
    // The command is taken by value so that the "cmd" key can be added to it. With no argument it
    // is a plain query; with "matchEnd" or "open" it also acts and returns the answer.
    json Missions(json command = json::object()) {
        command["cmd"] = "missions";
        const json answer = game.Send(command);
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
        return answer;
    }
    void Match(json match) { Missions({{"matchEnd", std::move(match)}}); }
    // Opens the window, lets the rows settle and collects the one complete
    // mission.
    void CollectOne() {
        Missions({{"open", true}});
        game.Send({{"cmd", "step"}, {"seconds", 2}});
        const json click = game.Send({{"cmd", "click"}, {"id", "Button:MissionItem:CollectReward"}});
        ASSERT_TRUE(click.value("ok", false)) << click.dump();
        game.Send({{"cmd", "step"}, {"seconds", 1}});
    }

    // Members are destroyed in reverse order, so the game object goes before the data folder and
    // the service it was started with.
    CloudProcess cloud;
    TempFolder data;
    GameProcess game;
};

TEST_F(MissionsDriver, FiveMatchesTheTicketMissionAndTheStarCatcher) {
    json m = Missions();
    ASSERT_TRUE(m["loaded"].get<bool>()) << m.dump();
    ASSERT_EQ(m["missions"].size(), 3u);
    EXPECT_EQ(m["missions"][0]["id"], "quizComplete_accumulate");
    EXPECT_EQ(m["missions"][1]["id"], "answersCorrect_accumulate");
    EXPECT_EQ(m["missions"][2]["id"], "quizPrizes_stars_accumulate");
    for (const json& mission : m["missions"]) EXPECT_EQ(mission["progress"], 0);

    for (int i = 0; i < 4; ++i) Match({{"isWin", false}, {"stars", 4}});
    EXPECT_EQ(Missions()["missions"][0]["state"], "progress");
    Match({{"isWin", false}, {"stars", 4}});
    m = Missions();
    EXPECT_EQ(m["missions"][0]["state"], "complete");
    // Five matches of 4 stars each: 5 * 4 = 20. Lost matches count here too, as isWin is false in
    // all five.
    EXPECT_EQ(m["missions"][2]["progress"], 20);

    CollectOne();
    m = Missions();
    EXPECT_EQ(m["collected"], 1);
    EXPECT_EQ(m["trophies"], 7);
    EXPECT_EQ(m["missions"][0]["id"], "useBonuses_ticket_accumulate") << m.dump();
    EXPECT_EQ(m["missions"][0]["state"], "progress");
    EXPECT_EQ(game.Send({{"cmd", "save"}})["counters"]["energy"], 15) << "the mission's 5 energy";

    // 150 stars (13 trophies), then ten ticket matches (9): 29 of 25 start the
    // star catcher; a match started now counts each star twice.
    Match({{"isWin", true}, {"stars", 130}, {"coins", 100}});
    CollectOne();
    // 7 trophies from the first mission plus 13 from the stars mission make 20, still short of 25,
    // so the multiplier stays at 1.
    EXPECT_EQ(Missions()["trophies"], 20);
    EXPECT_EQ(Missions()["starMultiplier"], 1);
    for (int i = 0; i < 10; ++i) Match({{"isWin", false}, {"energyTicket", true}});
    CollectOne();
    m = Missions();
    // 20 + 9 = 29 trophies; reaching 25 uses those up and the remaining 4 carry over.
    EXPECT_EQ(m["trophies"], 4);
    EXPECT_GT(m["multiplierEnd"].get<int>(), 0);
    EXPECT_EQ(m["starMultiplier"], 2);
    const json window = game.Send({{"cmd", "window"}, {"id", "Window:Missions"}});
    EXPECT_EQ(window["widgets"]["Widget:Missions:StarscatcherReward"], "visible") << window.dump();
    EXPECT_EQ(window["widgets"]["Widget:Missions:Starcatcher:Timer"], "visible");
}

}  // namespace
}  // namespace shelltest
