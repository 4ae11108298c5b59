// Matches end to end: the quizmap process under its driver with its own
// embedded cloud service, played as a player would: Play on the map, Play
// in the inventory, answers pressed on the quiz screen, the result dialogs'
// buttons. Game time is virtual (driver steps); every wait is bounded in
// game seconds.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "support/TestPaths.h"

namespace shelltest {
namespace {

using nlohmann::json;

// What the player does on a question: an answer index, or -1 to let it run out.
using Policy = std::function<int(const json& quiz)>;

int Right(const json& q) { return q["correct"].get<int>(); }
int Wrong(const json& q) { return (q["correct"].get<int>() + 1) % 4; }
int Never(const json&) { return -1; }

class MatchEndToEnd : public testing::Test {
protected:
    void Launch() {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data.Path(), "--lang", "en_US.UTF-8"}, &error)) << error;
        ASSERT_TRUE(StepUntil([&] { return LoadingEnded(); }, 120)) << LogText();
        if (LoadingScreen()["state"] != "visible:play") Click("Button:LoadingScreen:Agree");
        Click("Button:LoadingScreen:Play");
        Step(1);
    }

    // Quits, changes the saved record and launches again (the record is
    // read from backup.json when State.json is missing).
    void Relaunch(const std::function<void(json&)>& change) {
        game.Quit();
        const std::filesystem::path folder(data.Path());
        json record = json::parse(std::ifstream(folder / "backup.json"));
        change(record);
        std::filesystem::remove(folder / "State.json");
        std::ofstream(folder / "backup.json") << record.dump(2);
        Launch();
    }

    json Send(const json& command) { return game.Send(command); }
    void Step(double seconds) { ASSERT_TRUE(Send({{"cmd", "step"}, {"seconds", seconds}})["ok"].get<bool>()); }
    void Click(const std::string& id) {
        const json answer = Send({{"cmd", "click"}, {"id", id}});
        ASSERT_TRUE(answer["ok"].get<bool>()) << id << ": " << answer.dump();
    }
    // The button of that id in the n-th row that shows it, top first.
    void ClickRow(const std::string& id, int n) {
        const json answer = Send({{"cmd", "click"}, {"id", id}, {"index", n}});
        ASSERT_TRUE(answer["ok"].get<bool>()) << id << " " << n << ": " << answer.dump();
    }
    json Quiz() { return Send({{"cmd", "quiz"}}); }
    json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    json Counters() { return Send({{"cmd", "save"}})["counters"]; }
    json LoadingScreen() { return Window("LoadingScreen"); }
    bool LoadingEnded() { return game.LoadingEnded(); }
    bool FinishOpen() { return Window("Window:QuizFinish")["open"].get<bool>(); }

    bool StepUntil(const std::function<bool()>& done, double maxSeconds, double stepSeconds = 0.5) {
        return game.StepUntil(done, maxSeconds, stepSeconds);
    }

    std::string LogText() { return game.LogText(); }

    // From the map into a match: the first question is on screen.
    void StartMatch() {
        Click("Button:Menu:Play");
        Step(0.5);
        ASSERT_TRUE(Window("Window:Inventory")["open"].get<bool>());
        Click("Button:Inventory:Play");
        Send({{"cmd", "click"}, {"id", "Button:Inventory:Play"}});   // a second press starts nothing more
        ASSERT_TRUE(StepUntil([&] { return Quiz()["active"].get<bool>(); }, 15)) << LogText();
    }

    // Plays until the finish dialog opens; `policy` picks each answer.
    // Answers what the screen showed last.
    json PlayMatch(const Policy& policy) {
        json q = Quiz();
        int answered = -1;
        for (double t = 0.0; t < 400.0 && !FinishOpen(); t += 0.25) {
            q = Quiz();
            const json screen = Window("Game:Quiz");
            if (screen["widgets"].value("Widget:Quiz:IncreaseReward", "") == "visible") {
                increasedRewardText = screen["texts"].value("Text:Quiz:IncreaseReward", "");
                EXPECT_FALSE(q["open"].get<bool>()) << "no answers under the increased-reward card";
            }
            if (q["open"].get<bool>() && q["question"].get<int>() != answered) {
                const int index = policy(q);
                if (index >= 0) { EXPECT_TRUE(Send({{"cmd", "answer"}, {"index", index}})["ok"].get<bool>()); }
                answered = q["question"].get<int>();
            }
            Step(0.25);
        }
        EXPECT_TRUE(FinishOpen()) << LogText();
        return q;
    }

    // Continue on the finish dialog; the reward dialog is open after it.
    json ContinueToReward() {
        Click("Button:GameFinish:Continue");
        Step(0.5);
        return Window("Window:QuizReward");
    }

    TempFolder data;
    GameProcess game;
    std::string increasedRewardText;   // the last increased-reward card PlayMatch saw
};

TEST_F(MatchEndToEnd, WonMatchKeepsTheBankAndTheStarsAndTheRewardDialogLeadsOn) {
    Launch();
    const json before = Counters();
    StartMatch();
    json q = Quiz();
    EXPECT_EQ(q["mode"], "offline");
    EXPECT_EQ(q["question"], 0);
    EXPECT_EQ(q["seats"].size(), 5u);
    EXPECT_FALSE(q["seats"][0]["bot"].get<bool>());
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(q["seats"][i]["bot"].get<bool>()) << q.dump();
    EXPECT_FALSE(q["open"].get<bool>()) << "the first second of a question takes no press";
    EXPECT_FALSE(Send({{"cmd", "answer"}, {"index", 0}})["ok"].get<bool>());

    q = PlayMatch(Right);
    EXPECT_EQ(Window("Window:QuizFinish")["state"], "visible:1");
    EXPECT_EQ(increasedRewardText.rfind("@ ", 0), 0u) << "a removed bot raises the coins per answer: " << increasedRewardText;
    EXPECT_NE(increasedRewardText, "@ 1");
    const json after = Counters();
    const int bank = q["bank"].get<int>();
    EXPECT_GT(bank, 0);
    EXPECT_EQ(after["coins"].get<int>(), before["coins"].get<int>() + bank);
    EXPECT_GT(after["stars"].get<int>(), before["stars"].get<int>());
    EXPECT_EQ(after["energy"].get<int>(), before["energy"].get<int>() - 1) << "one energy per match";

    json reward = ContinueToReward();
    EXPECT_EQ(reward["state"], "visible:reward:2");
    EXPECT_EQ(reward["texts"]["Text:QuizReward:FirstRewardAmount"], std::to_string(bank));
    EXPECT_EQ(reward["texts"]["Text:QuizReward:SecondRewardAmount"],
              std::to_string(after["stars"].get<int>() - before["stars"].get<int>()));
    EXPECT_EQ(reward["widgets"]["Widget:QuizReward:EnergyReward"], "win:withoutTicket");
    EXPECT_FALSE(Quiz()["active"].get<bool>()) << "continue clears the quiz screen";

    // New game: back on the map with the inventory open, from which the next match starts.
    Click("Button:QuizReward:NewGame");
    Step(1);
    EXPECT_TRUE(Window("Window:Inventory")["open"].get<bool>());
    EXPECT_FALSE(Window("Game:Quiz")["open"].get<bool>());
    Click("Button:Inventory:Play");
    ASSERT_TRUE(StepUntil([&] { return Quiz()["active"].get<bool>(); }, 15));
    PlayMatch(Right);
    ContinueToReward();
    // Missions: the missions window opens over the map.
    Click("Button:QuizReward:Missions");
    Step(1);
    EXPECT_TRUE(Window("Window:Missions")["open"].get<bool>());
    EXPECT_TRUE(Window("Window:Menu")["open"].get<bool>());
    EXPECT_FALSE(Window("Window:QuizReward")["open"].get<bool>());
}

TEST_F(MatchEndToEnd, APlayedMatchAdvancesTheMissionsItCounts) {
    Launch();
    const json before = Send({{"cmd", "missions"}});
    ASSERT_TRUE(before["loaded"].get<bool>()) << before.dump();
    StartMatch();
    PlayMatch(Right);
    ContinueToReward();
    const json after = Send({{"cmd", "missions"}});
    // Every mission of the three that a won match of right answers counts
    // (correct answers, collected stars or coins, match results) moved on;
    // none went back.
    ASSERT_EQ(after["missions"].size(), before["missions"].size());
    int moved = 0;
    for (std::size_t i = 0; i < after["missions"].size(); ++i) {
        const json& was = before["missions"][i];
        const json& now = after["missions"][i];
        ASSERT_EQ(now["id"], was["id"]);
        EXPECT_GE(now["progress"].get<int>(), was["progress"].get<int>()) << now.dump();
        if (now["progress"].get<int>() > was["progress"].get<int>() || now["state"] != was["state"]) ++moved;
    }
    EXPECT_GT(moved, 0) << before.dump() << "\n" << after.dump();
    EXPECT_EQ(LogText().find("the missions have no kind"), std::string::npos) << LogText();
}

// A fresh game's missions through real matches: five won offline matches
// complete the three first missions; the reward dialog leads to the missions
// window, whose rows collect them (the first collection brings the ticket
// mission, the trophies start the star catcher); the next match, searched
// for online, counts every star it wins twice.
TEST_F(MatchEndToEnd, FiveMatchesCompleteTheFirstMissionsAndTheStarCatcherDoublesTheNextMatchsStars) {
    Launch();
    // The missions tutorial is taken as done: the HUD shows its missions
    // button and the reward dialog offers the missions window.
    Relaunch([](json& record) { record["MissionTutorial"] = true; });
    json m = Send({{"cmd", "missions"}});
    ASSERT_TRUE(m["loaded"].get<bool>()) << m.dump();
    ASSERT_EQ(m["missions"].size(), 3u);
    EXPECT_EQ(m["missions"][0]["id"], "quizComplete_accumulate");
    EXPECT_EQ(m["missions"][1]["id"], "answersCorrect_accumulate");
    EXPECT_EQ(m["missions"][2]["id"], "quizPrizes_stars_accumulate");
    for (const json& mission : m["missions"]) EXPECT_EQ(mission["progress"], 0);

    int starsWon = 0;
    int rightAnswers = 0;
    for (int match = 0; match < 5; ++match) {
        StartMatch();
        const json q = PlayMatch([&](const json& question) {
            ++rightAnswers;
            return Right(question);
        });
        starsWon += q["stars"].get<int>();
        const json reward = ContinueToReward();
        m = Send({{"cmd", "missions"}});
        EXPECT_EQ(m["missions"][0]["progress"], match + 1) << m.dump();
        EXPECT_EQ(m["missions"][2]["progress"], starsWon) << "the stars the screen awarded";
        if (match < 4) {
            EXPECT_EQ(m["missions"][0]["state"], "progress");
            EXPECT_NE(reward["widgets"]["Button:QuizReward:NewGame"], "visible:missions");
            Click("Button:QuizReward:Quit");
            Step(1);
            continue;
        }
        ASSERT_GE(rightAnswers, 50) << "five won matches answer the 50 questions of the second mission";
        ASSERT_GE(starsWon, 150);
        for (const json& mission : m["missions"]) EXPECT_EQ(mission["state"], "complete") << m.dump();
        // A complete mission: the reward dialog leads to the missions window.
        EXPECT_EQ(reward["widgets"]["Button:QuizReward:NewGame"], "visible:missions") << reward.dump();
        Click("Button:QuizReward:Missions");
        Step(2);
    }
    ASSERT_TRUE(Window("Window:Missions")["open"].get<bool>());
    const int energy = Counters()["energy"].get<int>();
    // The first collection ever: the row is replaced at the next tick by
    // the ticket mission.
    EXPECT_FALSE(Send({{"cmd", "click"}, {"id", "Button:MissionItem:CollectReward"}})["ok"].get<bool>())
        << "three rows show the button";
    ClickRow("Button:MissionItem:CollectReward", 0);
    Step(1);
    m = Send({{"cmd", "missions"}});
    EXPECT_EQ(m["collected"], 1);
    EXPECT_EQ(m["trophies"], 7);
    EXPECT_EQ(m["missions"][0]["id"], "useBonuses_ticket_accumulate") << m.dump();
    EXPECT_EQ(m["missions"][0]["state"], "progress");
    EXPECT_EQ(Counters()["energy"], energy + 5) << "the mission's 5 energy";
    EXPECT_EQ(m["starMultiplier"], 1);
    // The other two: 7 + 10 + 13 trophies of 25 start the star catcher.
    for (int left = 2; left > 0; --left) {
        ClickRow("Button:MissionItem:CollectReward", 0);
        Step(1);
    }
    m = Send({{"cmd", "missions"}});
    EXPECT_EQ(m["collected"], 3);
    EXPECT_EQ(m["trophies"], 5);
    EXPECT_GT(m["multiplierEnd"].get<int>(), 0);
    EXPECT_EQ(m["starMultiplier"], 2);
    EXPECT_EQ(m["missions"][1]["state"], "wait");
    EXPECT_EQ(m["missions"][2]["state"], "wait");
    json window = Window("Window:Missions");
    EXPECT_EQ(window["widgets"]["Widget:Missions:StarscatcherReward"], "visible") << window.dump();
    EXPECT_EQ(window["widgets"]["Widget:Missions:Starcatcher:Timer"], "visible");
    EXPECT_EQ(window["texts"]["Text:Missions:Multiplier:Value:Reward"], "x2");
    Click("Button:Missions:Collect:Starscatcher");
    Click("Button:DuelingClub:Close");
    Step(1);
    EXPECT_FALSE(Window("Window:Missions")["open"].get<bool>());
    EXPECT_TRUE(Window("Window:Menu")["open"].get<bool>());

    // The sixth match, online against bots, four right answers and then
    // wrong ones until the player is out: every right answer's stars count
    // twice, on the screen and in the saved stars.
    const int before = Counters()["stars"].get<int>();
    Click("Button:Menu:Play");
    Step(0.5);
    const json inventory = Window("Window:Inventory");
    EXPECT_EQ(inventory["widgets"]["Widget:Inventory:StarscatcherTimer"], "visible") << inventory.dump();
    EXPECT_EQ(inventory["texts"]["Text:Inventory:StarscatcherTimer"].get<std::string>().rfind("01:59:", 0), 0u)
        << "the two hours of the period, counting down";
    Click("Button:Inventory:Play");
    ASSERT_TRUE(StepUntil([&] { return Quiz()["active"].get<bool>(); }, 60)) << LogText();
    EXPECT_EQ(Quiz()["mode"], "online");
    int difficulties = 0;
    int right = 4;
    const json q = PlayMatch([&](const json& question) {
        if (right-- <= 0) return Wrong(question);
        difficulties += question["difficulty"].get<int>();
        return Right(question);
    });
    ASSERT_GT(difficulties, 0);
    EXPECT_EQ(q["stars"], 2 * difficulties) << "the screen's stars";
    EXPECT_EQ(Counters()["stars"].get<int>() - before, 2 * difficulties) << "the saved stars";
    EXPECT_EQ(ContinueToReward()["texts"]["Text:QuizReward:SecondRewardAmount"], std::to_string(2 * difficulties));
    m = Send({{"cmd", "missions"}});
    EXPECT_EQ(m["missions"][0]["progress"], 0) << "no energy ticket in this match";
}

// The dueling club is reached from the inventory and closes back to it, by
// its button and by the back key; a task started there counts the next match.
TEST_F(MatchEndToEnd, TheDuelingClubOpensFromTheInventoryAndClosesBackToIt) {
    Launch();
    StartMatch();
    PlayMatch(Right);
    ContinueToReward();
    Click("Button:QuizReward:Quit");
    Step(1);

    Click("Button:Menu:Play");
    Step(0.5);
    Click("Button:Inventory:DuelingClub");
    Step(0.5);
    EXPECT_FALSE(Window("Window:Inventory")["open"].get<bool>());
    EXPECT_FALSE(Window("Transition")["open"].get<bool>()) << "the inventory's backdrop would cover the club";
    json club = Window("Window:DuelingClub");
    ASSERT_TRUE(club["open"].get<bool>());
    EXPECT_EQ(club["texts"]["Text:DuelingClub:Task"], "Start a duel: race a rival to the goal and win 100 coins.");
    Click("Button:Search:Duel");
    Step(0.5);
    const json duel = Send({{"cmd", "duel"}});
    ASSERT_TRUE(duel["task"].is_object()) << duel.dump();
    const int count = duel["task"]["count"].get<int>();
    EXPECT_GE(count, 1) << "c (1 to 23) times the one match played";
    EXPECT_LE(count, 23);
    club = Window("Window:DuelingClub");
    EXPECT_EQ(club["widgets"]["Button:Search:Duel"], "hidden");
    EXPECT_EQ(club["texts"]["Text:DuelingClub:Player"], "0/" + std::to_string(count));

    ASSERT_TRUE(game.PressBack());
    Step(0.5);
    EXPECT_FALSE(Window("Window:DuelingClub")["open"].get<bool>());
    EXPECT_TRUE(Window("Window:Inventory")["open"].get<bool>());
    EXPECT_TRUE(Window("Transition")["open"].get<bool>()) << "the inventory opens as the HUD's Play opens it";
    Click("Button:Inventory:DuelingClub");
    Step(0.5);
    Click("Button:DuelingClub:Close");
    Step(0.5);
    EXPECT_FALSE(Window("Window:DuelingClub")["open"].get<bool>());
    ASSERT_TRUE(Window("Window:Inventory")["open"].get<bool>());

    // The match started from there: the task moved on, or was settled (the
    // rival of a short task may finish first; a win pays 100 coins).
    Click("Button:Inventory:Play");
    ASSERT_TRUE(StepUntil([&] { return Quiz()["active"].get<bool>(); }, 15));
    PlayMatch(Right);
    const json after = Send({{"cmd", "duel"}, {"settle", true}});
    if (after["task"].is_object()) {
        EXPECT_GT(after["task"]["progress"].get<int>(), 0) << after.dump();
    }
}

TEST_F(MatchEndToEnd, LostMatchKeepsOnlyTheStarsAndTheLockedImmunityRemovesThePlayerAfterFiveSeconds) {
    Launch();
    const json before = Counters();
    StartMatch();
    int right = 2;   // two right answers, then wrong ones
    json last;
    for (double t = 0.0; t < 200.0; t += 0.25) {
        if (Window("Window:QuizImmunity")["open"].get<bool>()) break;
        const json q = Quiz();
        if (q["open"].get<bool>() && !q["seats"][0]["answered"].get<bool>()) {
            ASSERT_TRUE(Send({{"cmd", "answer"}, {"index", right-- > 0 ? Right(q) : Wrong(q)}})["ok"].get<bool>());
        }
        last = q;
        Step(0.25);
    }
    json immunity = Window("Window:QuizImmunity");
    ASSERT_TRUE(immunity["open"].get<bool>()) << LogText();
    EXPECT_EQ(immunity["state"], "visible:lock");
    EXPECT_EQ(Quiz()["seats"][0]["errors"], 3);
    Step(4.5);
    EXPECT_FALSE(FinishOpen()) << "five seconds to decide";
    ASSERT_TRUE(StepUntil([&] { return FinishOpen(); }, 1.0, 0.1));
    EXPECT_NE(LogText().find("Imunity Kick"), std::string::npos);
    Step(0.5);
    EXPECT_FALSE(Window("Window:QuizImmunity")["open"].get<bool>());
    EXPECT_NE(Window("Window:QuizFinish")["state"], "visible:1");

    const json q = Quiz();
    EXPECT_GT(q["bank"].get<int>(), 0) << "others' right answers filled the bank";
    const json after = Counters();
    EXPECT_EQ(after["coins"], before["coins"]) << "only the winner keeps the bank";
    EXPECT_GT(after["stars"].get<int>(), before["stars"].get<int>()) << "the stars are kept";
    const json reward = ContinueToReward();
    EXPECT_EQ(reward["state"], "visible:reward:1");
    EXPECT_EQ(reward["widgets"]["Widget:QuizReward:EnergyReward"], "lost");
    Click("Button:QuizReward:Quit");
    Step(1);
    EXPECT_TRUE(Window("Window:Menu")["open"].get<bool>());
}

TEST_F(MatchEndToEnd, TwoUnansweredQuestionsInARowRemoveTheLocalPlayer) {
    Launch();
    StartMatch();
    PlayMatch(Never);
    const json q = Quiz();
    EXPECT_EQ(q["question"], 1) << "removed when the second question ran out";
    EXPECT_TRUE(q["seats"][0]["removed"].get<bool>());
    EXPECT_EQ(q["seats"][0]["errors"], 2);
    EXPECT_NE(Window("Window:QuizFinish")["state"], "visible:1");
}

TEST_F(MatchEndToEnd, ImmunitiesCostOneThenTwoThenFourAndTooFewRemoveThePlayer) {
    Launch();
    Relaunch([](json& record) {
        record["ImmunityOpen"] = true;
        record["Immunity"] = "3";
    });
    ASSERT_EQ(Counters()["immunity"], 3);
    StartMatch();
    const auto waitForDialog = [&] {
        for (double t = 0.0; t < 120.0; t += 0.25) {
            if (Window("Window:QuizImmunity")["open"].get<bool>()) return true;
            const json q = Quiz();
            if (q["open"].get<bool>() && !q["seats"][0]["answered"].get<bool>())
                Send({{"cmd", "answer"}, {"index", Wrong(q)}});
            Step(0.25);
        }
        return false;
    };
    struct Use {
        const char* state;
        const char* cost;
        int left;
    };
    for (const Use& use : {Use{"visible", "Use 1", 2}, Use{"visible", "Use 2", 0}}) {
        ASSERT_TRUE(waitForDialog()) << LogText();
        const json dialog = Window("Window:QuizImmunity");
        EXPECT_EQ(dialog["state"], use.state);
        EXPECT_EQ(dialog["texts"]["Text:QuizImmunity:GameCost"], use.cost);
        Click("Button:QuizImmunity:UseImmunity");
        Step(0.5);
        EXPECT_EQ(Counters()["immunity"], use.left);
        EXPECT_EQ(Quiz()["seats"][0]["errors"], 2) << "an immunity cancels one error";
        EXPECT_FALSE(Window("Window:QuizImmunity")["open"].get<bool>());
    }
    ASSERT_TRUE(waitForDialog());
    EXPECT_EQ(Window("Window:QuizImmunity")["state"], "visible:notEnough") << "the third costs 4";
    // Within the five seconds the match ends: by the dialog's time-out, or
    // won when the last bot drops out meanwhile (they are at their limits too).
    ASSERT_TRUE(StepUntil([&] { return FinishOpen(); }, 5.5, 0.1));
    Step(0.5);
    EXPECT_FALSE(Window("Window:QuizImmunity")["open"].get<bool>());
}

TEST_F(MatchEndToEnd, FiveOfflineMatchesUseTheirQuestionsAndTheSixthIsPlayedOnline) {
    Launch();
    const json file = json::parse(std::ifstream(testsupport::AssetsDir() / "resources" / "Question_en_US.json"));
    for (int match = 0; match < 5; ++match) {
        const int energy = Counters()["energy"].get<int>();
        StartMatch();
        const json q = Quiz();
        EXPECT_EQ(q["mode"], "offline");
        EXPECT_EQ(q["text"], file["Question"][match * 14]["question"]) << "match " << match;
        PlayMatch(Right);
        EXPECT_EQ(Counters()["energy"].get<int>(), energy - 1) << "match " << match;
        ContinueToReward();
        Click("Button:QuizReward:Quit");
        Step(1);
    }
    ASSERT_EQ(Send({{"cmd", "save"}})["record"]["quizCounter"], 5);
    const int energy = Counters()["energy"].get<int>();
    Click("Button:Menu:Play");
    Step(0.5);
    Click("Button:Inventory:Play");
    // The sixth match is searched for online: alone in its language, the
    // player gets a room with four bots once the 15 s search ends.
    ASSERT_TRUE(StepUntil([&] { return Quiz()["active"].get<bool>(); }, 60)) << LogText();
    const json q = Quiz();
    EXPECT_EQ(q["mode"], "online");
    int bots = 0;
    for (const json& seat : q["seats"]) bots += seat["bot"].get<bool>() ? 1 : 0;
    EXPECT_EQ(bots, 4);
    EXPECT_EQ(Counters()["energy"].get<int>(), energy - 1) << "the room's match spends one energy unit";
}

TEST_F(MatchEndToEnd, AShortPauseInAQuestionChangesNothingAndALongOneRemovesThePlayer) {
    Launch();
    StartMatch();
    ASSERT_TRUE(StepUntil([&] { return Quiz()["open"].get<bool>(); }, 5));
    const json before = Quiz();
    ASSERT_TRUE(Send({{"cmd", "pause"}})["ok"].get<bool>());
    Step(5);
    ASSERT_TRUE(Send({{"cmd", "resume"}})["ok"].get<bool>());
    Step(0.1);
    json q = Quiz();
    EXPECT_EQ(q["question"], before["question"]);
    EXPECT_FALSE(q["seats"][0]["removed"].get<bool>());
    EXPECT_FALSE(FinishOpen());

    ASSERT_TRUE(Send({{"cmd", "pause"}})["ok"].get<bool>());
    Step(40);
    ASSERT_TRUE(Send({{"cmd", "resume"}})["ok"].get<bool>());
    Step(0.1);
    EXPECT_TRUE(FinishOpen());
    EXPECT_TRUE(Quiz()["seats"][0]["removed"].get<bool>());
    EXPECT_NE(LogText().find(" from pause Kick"), std::string::npos);
}

TEST_F(MatchEndToEnd, TheLastQuestionIsReportedFromTheQuizScreenAndFromTheFinishDialogOnceEach) {
    Launch();
    StartMatch();
    const auto flag = [&](const std::string& window, const std::string& id) {
        return Window(window)["widgets"].value(id, "");
    };
    EXPECT_EQ(flag("Game:Quiz", "Button:Quiz:ReportQuestion"), "hidden") << "no previous question yet";
    ASSERT_TRUE(StepUntil([&] { return Quiz()["open"].get<bool>(); }, 10));
    Send({{"cmd", "answer"}, {"index", Quiz()["correct"]}});
    ASSERT_TRUE(StepUntil([&] { return flag("Game:Quiz", "Button:Quiz:ReportQuestion") == "visible"; }, 5));

    // The flag opens the reasons; one of them reports the question and the flag shows it.
    Click("Button:Quiz:ReportQuestion");
    Step(0.5);
    ASSERT_TRUE(Window("Window:QuestionReport")["open"].get<bool>());
    Click("Button:QuestionReport:Reason:1");
    Step(0.5);
    EXPECT_FALSE(Window("Window:QuestionReport")["open"].get<bool>());
    EXPECT_EQ(flag("Game:Quiz", "Button:Quiz:ReportQuestion"), "sent");
    const json second = Send({{"cmd", "click"}, {"id", "Button:Quiz:ReportQuestion"}});
    Step(0.5);
    EXPECT_FALSE(Window("Window:QuestionReport")["open"].get<bool>()) << "a sent flag opens nothing: " << second.dump();

    // The finish dialog offers the match's last question; Close reports nothing.
    PlayMatch(Never);
    ASSERT_EQ(flag("Window:QuizFinish", "Button:GameFinish:Report"), "visible");
    Click("Button:GameFinish:Report");
    Step(0.5);
    Click("Button:QuestionReport:Close");
    Step(0.5);
    EXPECT_EQ(flag("Window:QuizFinish", "Button:GameFinish:Report"), "visible");
    Click("Button:GameFinish:Report");
    Step(0.5);
    Click("Button:QuestionReport:Reason:4");
    Step(0.5);
    EXPECT_EQ(flag("Window:QuizFinish", "Button:GameFinish:Report"), "sent");

    // Both went to the embedded cloud; the kept list names both questions.
    const std::filesystem::path list = std::filesystem::path(data.Path()) / "QuestionReports.json";
    ASSERT_TRUE(StepUntil([&] {
        const json kept = json::parse(std::ifstream(list), nullptr, false);
        return kept.is_object() && kept["pending"].empty();
    }, 5)) << testsupport::ReadFile(list.string());
    const json kept = json::parse(std::ifstream(list));
    EXPECT_EQ(kept["sent"].size(), 2u) << kept.dump();
    EXPECT_EQ(kept["sent"][0], "en_US/en_US-off-001") << kept.dump();
}

TEST_F(MatchEndToEnd, FiftyFiftyTakesTwoWrongAnswersOncePerQuestion) {
    Launch();
    Relaunch([](json& record) {
        record["FiftyFiftyOpen"] = true;
        record["FiftyFifty"] = "2";
    });
    StartMatch();
    ASSERT_TRUE(StepUntil([&] { return Quiz()["open"].get<bool>(); }, 5));
    Click("BonusFiftyFifty_Button");
    json q = Quiz();
    int disabled = 0;
    for (int i = 0; i < 4; ++i) {
        if (q["buttons"][i] != "disabled") continue;
        ++disabled;
        EXPECT_NE(i, q["correct"].get<int>()) << "the right answer stays";
        EXPECT_FALSE(Send({{"cmd", "answer"}, {"index", i}})["ok"].get<bool>()) << "a removed answer takes no press";
    }
    EXPECT_EQ(disabled, 2);
    EXPECT_EQ(Counters()["fiftyFifty"], 1);
    EXPECT_EQ(Window("Game:Quiz")["texts"]["Text:Quiz:FiftyFiftyCounter"], "1");
    Click("BonusFiftyFifty_Button");
    EXPECT_EQ(Counters()["fiftyFifty"], 1) << "pressed again on the same question it does nothing";
}

TEST_F(MatchEndToEnd, WithoutEnergyTheInventoryHidesPlayAndOffersTheNoEnergyDialog) {
    Launch();
    Relaunch([](json& record) {
        record["Energy"] = "0";
        record["EnergyDate"] = static_cast<std::int64_t>(std::time(nullptr)) + 2700;   // the next unit is 45 min away
    });
    Click("Button:Menu:Play");
    Step(0.5);
    json inventory = Window("Window:Inventory");
    ASSERT_TRUE(inventory["open"].get<bool>());
    EXPECT_EQ(inventory["widgets"]["Button:Inventory:Play"], "hidden");
    EXPECT_FALSE(inventory["buttons"]["Button:Inventory:Play"].get<bool>());
    // The energy button opens the no-energy dialog; its back key returns to
    // the inventory with the fade off.
    Click("Button:Inventory:Energy");
    Step(0.5);
    EXPECT_EQ(Window("Window:NoEnergy")["state"], "visible");
    ASSERT_TRUE(game.PressBack());
    Step(0.5);
    EXPECT_EQ(Window("Window:NoEnergy")["state"], "hidden");
    EXPECT_TRUE(Window("Window:Inventory")["open"].get<bool>());
    // Closing it brings the map back, without the transition or the fade.
    Click("Button:Inventory:Hide");
    Step(0.5);
    EXPECT_FALSE(Window("Window:Inventory")["open"].get<bool>());
    EXPECT_FALSE(Window("Transition")["open"].get<bool>());
    EXPECT_FALSE(Window("Window:Fade")["open"].get<bool>());
    EXPECT_TRUE(Window("Window:Menu")["open"].get<bool>());
}

}  // namespace
}  // namespace shelltest
