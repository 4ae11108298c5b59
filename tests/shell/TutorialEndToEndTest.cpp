// The tutorial end to end: the quizmap process under its driver (with its
// embedded cloud service on 127.0.0.1), played by its buttons as a new
// player would, and started again in the middle. Game time is virtual and
// starts at a set clock; every wait is bounded in game seconds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

constexpr const char* kTutorial = "Window:Tutorial";

class TutorialEndToEnd : public testing::Test {
protected:
    // Starts (or starts again) on the same data folder and brings the game
    // to the map.
    void Launch() {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--lang", "en_US.UTF-8"}, &error)) << error;
        ASSERT_TRUE(Send({{"cmd", "clock"}, {"utc", "2026-10-21T10:00:00Z"}})["ok"].get<bool>());
        ASSERT_TRUE(StepUntil(
            [&] {
                const json screen = Window("LoadingScreen");
                return screen["state"] == "visible:play" ||
                       screen["widgets"].value("Widget:LoadingScreen:Policy", "") == "visible";
            },
            120));
        if (Window("LoadingScreen")["state"] != "visible:play") Click("Button:LoadingScreen:Agree");
        Click("Button:LoadingScreen:Play");
        Step(1);
    }

    json Send(const json& command) { return game.Send(command); }
    void Step(double seconds) { ASSERT_TRUE(Send({{"cmd", "step"}, {"seconds", seconds}})["ok"].get<bool>()); }
    json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    std::string State(const std::string& id) { return Window(id)["state"].get<std::string>(); }
    json Record() { return Send({{"cmd", "save"}})["record"]; }
    void Click(const std::string& id) {
        const json answer = Send({{"cmd", "click"}, {"id", id}});
        ASSERT_TRUE(answer["ok"].get<bool>()) << id << ": " << answer.dump();
        Step(0.5);
    }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) { return game.StepUntil(done, maxSeconds); }
    // The tutorial shows `step`, and its message is that step's.
    void ExpectStep(int step) {
        const std::string state = "visible:step:" + std::to_string(step);
        ASSERT_TRUE(StepUntil([&] { return State(kTutorial) == state; }, 10)) << State(kTutorial) << " for " << state;
        const json window = Window(kTutorial);
        EXPECT_FALSE(window["texts"].value("Text:Tutorial:Message", "").empty());
        EXPECT_NE(window["texts"].value("Text:Tutorial:Message", ""), "tutorial:step:" + std::to_string(step))
            << "a translated message";
        EXPECT_TRUE(Window("Window:Fade")["open"].get<bool>()) << "the map is dimmed under step " << step;
    }

    // From a Play button that starts a match to the map again: the match is
    // played with right answers (or none), then Continue and Quit.
    void PlayMatchFrom(const std::string& playButton, bool answer) {
        Click(playButton);
        ASSERT_TRUE(StepUntil([&] { return Send({{"cmd", "quiz"}})["active"].get<bool>(); }, 20));
        int answered = -1;
        for (double t = 0.0; t < 400.0 && !Window("Window:QuizFinish")["open"].get<bool>(); t += 0.25) {
            const json q = Send({{"cmd", "quiz"}});
            if (answer && q.value("open", false) && q["question"].get<int>() != answered) {
                Send({{"cmd", "answer"}, {"index", q["correct"]}});
                answered = q["question"].get<int>();
            }
            Step(0.25);
        }
        ASSERT_TRUE(Window("Window:QuizFinish")["open"].get<bool>());
        Click("Button:GameFinish:Continue");
        Click("Button:QuizReward:Quit");
    }

    // A tutorial cell button, then the reward dialog's Collect.
    void CollectCell(const std::string& button) {
        Click(button);
        ASSERT_NE(State("Window:MapCellReward"), "hidden");
        Click("Button:MapCellReward:Collect");
    }

    TempFolder data;
    GameProcess game;
};

TEST_F(TutorialEndToEnd, ANewPlayerIsWalkedThroughAndTheMissionsFollowTheThirdMatch) {
    Launch();
    ExpectStep(1);
    PlayMatchFrom("Button:Tutorial:Play", true);
    ExpectStep(2);
    EXPECT_EQ(Record()["TutorialStep"], 1);
    const int starsBefore = Send({{"cmd", "save"}})["counters"]["stars"].get<int>();
    CollectCell("Button:Tutorial:OpenCell:Cell_0103_game");
    ExpectStep(3);
    CollectCell("Button:Tutorial:OpenCell:Cell_0104_game");
    ExpectStep(4);
    EXPECT_LT(Send({{"cmd", "save"}})["counters"]["stars"].get<int>(), starsBefore) << "both cells were bought";
    json record = Record();
    EXPECT_EQ(record["TutorialStep"], 3);
    EXPECT_FALSE(record["TutorialComplete"].get<bool>());

    // Step 4: Play opens the inventory, and the tutorial is complete.
    Click("Button:Tutorial:Play");
    EXPECT_EQ(State("Window:Inventory"), "visible");
    EXPECT_EQ(State(kTutorial), "hidden");
    EXPECT_TRUE(Record()["TutorialComplete"].get<bool>());

    // Matches 2 and 3 from the inventory; after the third, once the map is
    // back, the missions step.
    PlayMatchFrom("Button:Inventory:Play", true);
    EXPECT_EQ(State(kTutorial), "hidden") << "no step after the second match";
    Click("Button:Menu:Play");
    PlayMatchFrom("Button:Inventory:Play", true);
    ExpectStep(5);
    EXPECT_FALSE(Window("Window:Menu")["buttons"].value("Button:Menu:Missions", false));
    Click("Button:Tutorial:Missions");
    ASSERT_TRUE(StepUntil([&] { return State("Window:Missions") == "visible"; }, 5));
    EXPECT_EQ(State(kTutorial), "hidden");
    EXPECT_TRUE(Record()["MissionTutorial"].get<bool>());

    std::string events;
    const json analytics = Send({{"cmd", "analytics"}});
    ASSERT_TRUE(analytics.value("ok", false)) << analytics.dump().substr(0, 400);
    for (const json& e : analytics["events"]) events += e["name"].get<std::string>() + "\n";
    for (const char* name : {"tutorial step  1 Start", "tutorial button play", "tutorial step  3 Complete",
                             "tutorial step  4 Start", "Tutorial Complete", "tutorial step  5 Start"})
        EXPECT_NE(events.find(std::string(name) + "\n"), std::string::npos) << name << "\n" << events;
    game.Quit();
}

TEST_F(TutorialEndToEnd, ARestartInTheMiddleResumesAtTheFirstStepNotCompleted) {
    Launch();
    ExpectStep(1);
    // A lost first match (no answers) still leads to step 2.
    PlayMatchFrom("Button:Tutorial:Play", false);
    ExpectStep(2);
    // The app stops with the first cell's reward dialog open: step 2 is not
    // complete, and the cell recorded for reopening is dropped at the start.
    Click("Button:Tutorial:OpenCell:Cell_0103_game");
    ASSERT_NE(State("Window:MapCellReward"), "hidden");
    game.Quit();
    Launch();
    ExpectStep(2);
    EXPECT_EQ(State("Window:MapCellReward"), "hidden");
    EXPECT_EQ(Record()["saveOpenLastCell"], "");
    CollectCell("Button:Tutorial:OpenCell:Cell_0103_game");
    ExpectStep(3);
    // Stopped after step 2 was completed: the next start shows step 3.
    game.Quit();
    Launch();
    ExpectStep(3);
    CollectCell("Button:Tutorial:OpenCell:Cell_0104_game");
    ExpectStep(4);
    game.Quit();
}

}  // namespace
}  // namespace shelltest
