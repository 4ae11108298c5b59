// Two games in one online match, end to end: one quizmap-cloud on its test
// clock and two quizmap processes under their drivers, both past their five
// offline matches. Only the first game holds the service credential, so
// only its steps move the service's clock; the test steps the two games
// alternately in small steps, so both stay within one step of the service.
// Every wait is bounded in game seconds. A game "in the background" runs no
// frame; its clock is moved on by the time it was away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "ChildProcess.h"

namespace shelltest {
namespace {

using nlohmann::json;

constexpr double kStep = 0.25;

struct Player {
    TempFolder data;
    GameProcess game;
    bool movesClock = false;
    std::string uid;

    json Send(const json& command) { return game.Send(command); }
    json Quiz() { return Send({{"cmd", "quiz"}}); }
    json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    bool Step(double seconds) { return Send({{"cmd", "step"}, {"seconds", seconds}})["ok"].get<bool>(); }
    bool Click(const std::string& id) { return Send({{"cmd", "click"}, {"id", id}})["ok"].get<bool>(); }
    bool LoadingEnded() {
        const json screen = Window("LoadingScreen");
        return screen["state"] == "visible:play" ||
               screen["widgets"].value("Widget:LoadingScreen:Policy", "") == "visible";
    }
    // The game's log file (the driver's "log" answer stops at its first lines).
    std::string LogText() const {
        std::ifstream in(std::filesystem::path(data.Path()) / "quizmap.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

class TwoPlayerMatch : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(service.Start(&error, {"--test-clock"})) << error;
        a.movesClock = true;
    }

    void Start(Player& p) {
        std::vector<std::string> args = {"--data-dir", p.data.Path(), "--cloud", service.Url(), "--lang", "en_US.UTF-8"};
        if (p.movesClock) {
            args.push_back("--cloud-admin-token-file");
            args.push_back(service.AdminTokenFile());
        }
        std::string error;
        ASSERT_TRUE(p.game.Start(args, &error)) << error;
    }

    // Both games: started, loaded, on the map.
    void LaunchBoth() {
        Start(a);
        Start(b);
        ASSERT_TRUE(StepBothUntil([&] { return a.LoadingEnded() && b.LoadingEnded(); }, 120))
            << a.LogText() << "\n----\n" << b.LogText();
        for (Player* p : {&a, &b}) {
            if (p->Window("LoadingScreen")["state"] != "visible:play") {
                ASSERT_TRUE(p->Click("Button:LoadingScreen:Agree"));
            }
            ASSERT_TRUE(p->Click("Button:LoadingScreen:Play"));
        }
        StepBoth(1);
        for (Player* p : {&a, &b}) p->uid = p->Send({{"cmd", "save"}})["userId"].get<std::string>();
    }

    // Quits both, marks five offline matches played in both saves, and
    // launches them again (the record is read from backup.json when
    // State.json is missing; the kept sign-in keeps the user ids).
    void RelaunchPastOfflineMatches() {
        for (Player* p : {&a, &b}) {
            p->game.Quit();
            const std::filesystem::path folder(p->data.Path());
            json record = json::parse(std::ifstream(folder / "backup.json"));
            record["quizCounter"] = 5;
            std::filesystem::remove(folder / "State.json");
            std::ofstream(folder / "backup.json") << record.dump(2);
        }
        LaunchBoth();
        for (Player* p : {&a, &b}) ASSERT_EQ(p->Send({{"cmd", "save"}})["record"]["quizCounter"], 5);
    }

    void StepBoth(double seconds) {
        for (double t = 0.0; t < seconds; t += kStep) {
            ASSERT_TRUE(a.Step(kStep));
            ASSERT_TRUE(b.Step(kStep));
        }
    }
    // Steps both, `a` first, until `done`.
    bool StepBothUntil(const std::function<bool()>& done, double maxSeconds) {
        for (double t = 0.0; t < maxSeconds; t += kStep) {
            if (done()) return true;
            if (!a.Step(kStep)) return false;
            if (!b.Step(kStep)) return false;
        }
        return done();
    }

    void PressPlay(Player& p) {
        ASSERT_TRUE(p.Click("Button:Menu:Play"));
        ASSERT_TRUE(p.Step(0.5));
        ASSERT_TRUE(p.Window("Window:Inventory")["open"].get<bool>());
        ASSERT_TRUE(p.Click("Button:Inventory:Play"));
    }

    // Both past their offline matches, Play pressed on both, both on the
    // first question of one room.
    void IntoOneRoom() {
        LaunchBoth();
        RelaunchPastOfflineMatches();
        ASSERT_NE(a.uid, b.uid);
        PressPlay(a);
        PressPlay(b);
        ASSERT_TRUE(StepBothUntil([&] { return a.Quiz()["active"].get<bool>() && b.Quiz()["active"].get<bool>(); }, 60))
            << a.LogText() << "\n----\n" << b.LogText();
    }

    bool FinishOpen(Player& p) { return p.Window("Window:QuizFinish")["open"].get<bool>(); }

    // Answers the open question (right or wrong) unless already answered.
    static void AnswerIfOpen(Player& p, bool right) {
        const json q = p.Quiz();
        if (!q["active"].get<bool>() || !q["open"].get<bool>() || q["seats"][0]["answered"].get<bool>()) return;
        const int correct = q["correct"].get<int>();
        p.Send({{"cmd", "answer"}, {"index", right ? correct : (correct + 1) % 4}});
    }
    // `viewer` shows `uid`'s seat as removed (or is out of its match).
    static bool SeesRemoved(Player& viewer, const std::string& uid) {
        const json q = viewer.Quiz();
        const json* seat = SeatOf(q, uid);
        return q["active"].get<bool>() && seat != nullptr && (*seat)["removed"].get<bool>();
    }
    // b goes to the background for `seconds`: no frame of b runs while a
    // plays on (answering right) and moves the service's clock; b's own
    // clock then moves on by the same time and b comes back.
    void BInBackground(double seconds) {
        ASSERT_TRUE(b.Send({{"cmd", "pause"}})["ok"].get<bool>());
        for (double t = 0.0; t < seconds; t += kStep) {
            AnswerIfOpen(a, true);
            ASSERT_TRUE(a.Step(kStep));
        }
        ASSERT_TRUE(b.Send({{"cmd", "clock"}, {"advance", seconds}})["ok"].get<bool>());
        ASSERT_TRUE(b.Send({{"cmd", "resume"}})["ok"].get<bool>());
    }
    // Both on an open question with at least `left` seconds to go.
    void BothOpenWith(double left) {
        ASSERT_TRUE(StepBothUntil(
            [&] {
                const json x = a.Quiz();
                const json y = b.Quiz();
                return x["open"].get<bool>() && y["open"].get<bool>() && x["question"] == y["question"] &&
                       x["timeLeft"].get<double>() > left && y["timeLeft"].get<double>() > left;
            },
            40))
            << a.Quiz().dump() << "\n" << b.Quiz().dump();
    }

    static const json* SeatOf(const json& quiz, const std::string& uid) {
        for (const json& seat : quiz["seats"])
            if (seat["id"] == uid) return &seat;
        return nullptr;
    }

    CloudProcess service;
    Player a;
    Player b;
};

TEST_F(TwoPlayerMatch, TwoGamesShareOneRoomSeeEachOthersAnswersAndAKilledGameIsRemoved) {
    // One room: both players and three bots, once the first 15 s wait ends.
    IntoOneRoom();
    for (Player* p : {&a, &b}) {
        const json q = p->Quiz();
        EXPECT_EQ(q["mode"], "online");
        int bots = 0;
        std::set<std::string> people;
        for (const json& seat : q["seats"]) {
            if (seat["bot"].get<bool>()) {
                ++bots;
            } else {
                people.insert(seat["id"].get<std::string>());
            }
        }
        EXPECT_EQ(bots, 3) << q.dump();
        EXPECT_EQ(people, (std::set<std::string>{a.uid, b.uid})) << q.dump();
        EXPECT_EQ(q["seats"][0]["id"], p->uid) << "the local player sits in seat 0";
    }
    const json firstA = a.Quiz();
    const json firstB = b.Quiz();
    EXPECT_EQ(firstA["text"], firstB["text"]) << "one room, one question list";

    // The first question: a answers right, b wrong; each sees the other's answer.
    ASSERT_TRUE(StepBothUntil([&] { return a.Quiz()["open"].get<bool>() && b.Quiz()["open"].get<bool>(); }, 10));
    const json qa = a.Quiz();
    const json qb = b.Quiz();
    ASSERT_EQ(qa["question"], qb["question"]);
    ASSERT_TRUE(a.Send({{"cmd", "answer"}, {"index", qa["correct"]}})["ok"].get<bool>());
    ASSERT_TRUE(b.Send({{"cmd", "answer"}, {"index", (qb["correct"].get<int>() + 1) % 4}})["ok"].get<bool>());
    const int question = qa["question"].get<int>();
    const auto seesOther = [&](Player& self, const Player& other) {
        const json q = self.Quiz();
        const json* seat = SeatOf(q, other.uid);
        return q["question"].get<int>() > question || (seat != nullptr && (*seat)["answered"].get<bool>());
    };
    ASSERT_TRUE(StepBothUntil([&] { return seesOther(a, b) && seesOther(b, a); }, 5))
        << a.Quiz().dump() << "\n" << b.Quiz().dump();
    {
        const json q = a.Quiz();
        if (q["question"].get<int>() == question) {
            EXPECT_EQ((*SeatOf(q, b.uid))["errors"], 1) << "b's wrong answer counts on a: " << q.dump();
        }
        const json r = b.Quiz();
        if (r["question"].get<int>() == question) {
            EXPECT_EQ((*SeatOf(r, a.uid))["errors"], 0) << r.dump();
        }
    }

    // When both are on the next question the bank and the removed seats agree.
    ASSERT_TRUE(StepBothUntil(
        [&] {
            const json x = a.Quiz();
            const json y = b.Quiz();
            return x["question"].get<int>() > question && y["question"].get<int>() == x["question"].get<int>() &&
                   x["open"].get<bool>() && y["open"].get<bool>();
        },
        30))
        << a.Quiz().dump() << "\n" << b.Quiz().dump();
    {
        const json x = a.Quiz();
        const json y = b.Quiz();
        EXPECT_EQ(x["bank"], y["bank"]) << x.dump() << "\n" << y.dump();
        EXPECT_GT(x["bank"].get<int>(), 0);
        // Bots carry ids of each game's own; the people are compared.
        for (const json& seat : x["seats"]) {
            if (seat["bot"].get<bool>()) continue;
            const json* same = SeatOf(y, seat["id"].get<std::string>());
            ASSERT_NE(same, nullptr) << seat.dump();
            EXPECT_EQ((*same)["removed"], seat["removed"]) << seat.dump();
            EXPECT_EQ((*same)["errors"], seat["errors"]) << seat.dump();
        }
    }

    // b's game is killed: a removes b after two questions without its answer.
    b.game.Stop();
    const auto bRemoved = [&] {
        const json q = a.Quiz();
        if (!q["active"].get<bool>()) return true;
        const json* seat = SeatOf(q, b.uid);
        return seat == nullptr || (*seat)["removed"].get<bool>();
    };
    for (double t = 0.0; t < 90.0 && !bRemoved(); t += kStep) {
        const json q = a.Quiz();
        if (q["active"].get<bool>() && q["open"].get<bool>() && !q["seats"][0]["answered"].get<bool>())
            a.Send({{"cmd", "answer"}, {"index", q["correct"]}});
        ASSERT_TRUE(a.Step(kStep));
    }
    const json last = a.Quiz();
    ASSERT_TRUE(last["active"].get<bool>()) << "a is still playing: " << a.LogText();
    const json* seat = SeatOf(last, b.uid);
    ASSERT_NE(seat, nullptr);
    EXPECT_TRUE((*seat)["removed"].get<bool>()) << last.dump();
    a.game.Quit();
}

TEST_F(TwoPlayerMatch, APlayerWhoLosesLeavesTheRoomAndTheOtherRemovesItByItsStatus) {
    IntoOneRoom();
    // b answers every question wrong and spends no immunity: its own game
    // removes it, its finish dialog opens and it leaves the room as lost;
    // a answers right and sees b removed through b's entry.
    bool bLeft = false;
    for (double t = 0.0; t < 120.0 && !bLeft; t += kStep) {
        for (Player* p : {&a, &b}) {
            const json q = p->Quiz();
            if (!q["active"].get<bool>() || !q["open"].get<bool>() || q["seats"][0]["answered"].get<bool>()) continue;
            const int right = q["correct"].get<int>();
            p->Send({{"cmd", "answer"}, {"index", p == &a ? right : (right + 1) % 4}});
        }
        bLeft = FinishOpen(b);
        ASSERT_TRUE(a.Step(kStep));
        ASSERT_TRUE(b.Step(kStep));
    }
    ASSERT_TRUE(bLeft) << b.LogText();
    EXPECT_NE(b.Window("Window:QuizFinish")["state"], "visible:1") << "b lost";
    ASSERT_TRUE(StepBothUntil(
        [&] {
            const json q = a.Quiz();
            const json* seat = SeatOf(q, b.uid);
            return seat != nullptr && (*seat)["removed"].get<bool>() &&
                   a.LogText().find("Player Lost = Kick") != std::string::npos;
        },
        10))
        << a.Quiz().dump() << "\n" << a.LogText();
    EXPECT_FALSE(FinishOpen(a)) << "a plays on against the bots";

    // a now answers wrong and leaves too; once both have left, the service
    // removes the room.
    for (double t = 0.0; t < 120.0 && !FinishOpen(a); t += kStep) {
        const json q = a.Quiz();
        if (q["active"].get<bool>() && q["open"].get<bool>() && !q["seats"][0]["answered"].get<bool>())
            a.Send({{"cmd", "answer"}, {"index", (q["correct"].get<int>() + 1) % 4}});
        ASSERT_TRUE(a.Step(kStep));
        ASSERT_TRUE(b.Step(kStep));
    }
    ASSERT_TRUE(FinishOpen(a)) << a.LogText();
    ASSERT_TRUE(StepBothUntil([&] { return service.Log().find("removed (finished)") != std::string::npos; }, 10))
        << service.Log();
    a.game.Quit();
    b.game.Quit();
}

TEST_F(TwoPlayerMatch, AGameAwayMoreThan30SecondsIsRemovedWhenItComesBack) {
    IntoOneRoom();
    BothOpenWith(10);
    BInBackground(31);
    ASSERT_TRUE(StepBothUntil([&] { return FinishOpen(b); }, 5)) << b.Quiz().dump() << "\n" << b.LogText();
    EXPECT_NE(b.LogText().find(" from pause Kick"), std::string::npos) << b.LogText();
    EXPECT_TRUE(SeesRemoved(a, b.uid)) << a.Quiz().dump();
    a.game.Quit();
    b.game.Quit();
}

TEST_F(TwoPlayerMatch, AGameThatAnsweredAndWentAwayMidQuestionIsRemovedAndTheOtherSeesItLost) {
    IntoOneRoom();
    BothOpenWith(10);
    AnswerIfOpen(b, true);
    const int question = a.Quiz()["question"].get<int>();
    BInBackground(2);
    ASSERT_TRUE(StepBothUntil([&] { return FinishOpen(b); }, 3)) << b.Quiz().dump() << "\n" << b.LogText();
    EXPECT_NE(b.LogText().find(" from pause CheckQuestTimer < 0 Kick"), std::string::npos) << b.LogText();
    // a learns it from b's status, still in the same question (not from
    // b's missing answers, which would take two questions).
    ASSERT_TRUE(StepBothUntil([&] { return SeesRemoved(a, b.uid); }, 5)) << a.Quiz().dump();
    EXPECT_EQ(a.Quiz()["question"].get<int>(), question);
    EXPECT_NE(a.LogText().find("Player Lost = Kick"), std::string::npos);
    a.game.Quit();
    b.game.Quit();
}

TEST_F(TwoPlayerMatch, AGameThatLosesTheNetworkInAMatchIsRemovedWhenTheNetworkReturns) {
    IntoOneRoom();
    BothOpenWith(10);
    ASSERT_TRUE(b.Send({{"cmd", "network"}, {"reachable", false}})["ok"].get<bool>());
    // The network watch looks every 3 s: it stops b's match and waits.
    ASSERT_TRUE(StepBothUntil([&] { return b.Window("Window:SystemMessage")["state"] == "visible:noInternet"; }, 4));
    StepBoth(1);
    EXPECT_FALSE(FinishOpen(b));
    ASSERT_TRUE(b.Send({{"cmd", "network"}, {"reachable", true}})["ok"].get<bool>());
    ASSERT_TRUE(StepBothUntil([&] { return FinishOpen(b); }, 4)) << b.Quiz().dump() << "\n" << b.LogText();
    EXPECT_NE(b.Window("Window:QuizFinish")["state"], "visible:1") << "b lost";
    ASSERT_TRUE(StepBothUntil([&] { return SeesRemoved(a, b.uid); }, 5)) << a.Quiz().dump();
    a.game.Quit();
    b.game.Quit();
}

TEST_F(TwoPlayerMatch, ALostStatusRemovesThePlayerOnEveryOtherGameAndTheNextQuestionStarts2sLater) {
    // A third player waits with a and b; it never plays: its status is
    // written "lost" during the first question, before it has answered.
    LaunchBoth();
    RelaunchPastOfflineMatches();
    std::string error, out;
    const std::string ghost = "ghostPlayer01";
    ASSERT_TRUE(service.Admin({"set", "Users/" + ghost + "/public_info",
                               R"({"fb_id": "", "extra_try": false, "Frame": "", "useTicket": false, "user_photo": "", "avatar_index": 2})"},
                              &error))
        << error;
    ASSERT_TRUE(service.Admin({"set", "match/en_US/" + ghost, "1"}, &error)) << error;
    PressPlay(a);
    PressPlay(b);
    ASSERT_TRUE(StepBothUntil([&] { return a.Quiz()["active"].get<bool>() && b.Quiz()["active"].get<bool>(); }, 60));
    ASSERT_NE(SeatOf(a.Quiz(), ghost), nullptr) << a.Quiz().dump();
    BothOpenWith(10);
    const json first = a.Quiz();
    const double start = first["roundStart"].get<double>();
    ASSERT_EQ(b.Quiz()["roundStart"].get<double>(), start);

    ASSERT_TRUE(service.Admin({"get", "Users/" + ghost + "/gameId"}, &error, &out)) << error;
    const std::string gid = json::parse(out).get<std::string>();
    ASSERT_TRUE(service.Admin({"set", "games/" + gid + "/players/" + ghost + "/status", R"("lost")"}, &error)) << error;
    ASSERT_TRUE(StepBothUntil([&] { return SeesRemoved(a, ghost) && SeesRemoved(b, ghost); }, 2))
        << a.Quiz().dump() << "\n" << b.Quiz().dump();
    EXPECT_EQ(a.Quiz()["question"], first["question"]) << "at once, not after two missed questions";

    // Neither answers: the question runs to its end, and the next one
    // starts 15 + 1 + 2 s after it began, on both games.
    ASSERT_TRUE(StepBothUntil(
        [&] { return a.Quiz()["question"] != first["question"] && b.Quiz()["question"] != first["question"]; }, 25));
    EXPECT_NEAR(a.Quiz()["roundStart"].get<double>() - start, 18.0, 0.05) << a.Quiz().dump();
    EXPECT_NEAR(b.Quiz()["roundStart"].get<double>() - start, 18.0, 0.05) << b.Quiz().dump();
    a.game.Quit();
    b.game.Quit();
}

}  // namespace
}  // namespace shelltest
