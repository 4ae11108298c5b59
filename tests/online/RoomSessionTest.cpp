// The game's side of an online match against the real quizmap-cloud with
// its matchmaking service, on the service's test clock: the game (the
// signed-in player, through FireBaseController) and other players of the
// same room (CloudPlayer, writing what their games write). What the room
// hands to the match model is recorded through RoomHooks.
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CloudPlayer.h"
#include "CloudService.h"
#include "SessionFixture.h"
#include "engine/Log.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"
#include "online/RoomSession.h"

namespace {

using core::TaskStatus;
using nlohmann::json;
using onlinetest::CloudPlayer;
using onlinetest::CloudService;
using online::FireBaseAuthController;
using online::FireBaseCore;

// 2026-03-01 10:00:00 UTC, the device's and the service's clock.
constexpr std::int64_t kNowMs = 1'772'359'200'000;

struct Recorded {
    std::vector<std::string> seats;
    std::vector<double> startTimers;
    int bots = -1;
    int energySpent = 0;
    std::map<std::string, json> questions;
    std::vector<std::pair<std::string, json>> answers;
    std::vector<std::string> kicked;
    std::vector<std::string> immunities;
    std::vector<std::pair<std::string, int>> emoji;
    std::vector<std::string> fiftyFifty;
};

class RoomSessionTest : public onlinetest::SessionFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_service.Start({.testClock = true}, &error)) << error;
        ASSERT_TRUE(_service.SetServerClock(kNowMs, &error)) << error;
        FireBaseCore::SetDefaultUrl(_service.Url());
        ASSERT_TRUE(SignInAnonymously(_service.Port()));
        Controller().InitFireBase();
        ASSERT_TRUE(PumpUntil([&] { return Controller().GetFireBaseStatus() != TaskStatus::Start; }));
        ASSERT_EQ(Controller().GetFireBaseStatus(), TaskStatus::Complete);
        Controller().SetServerTimeForTests(std::chrono::system_clock::time_point(std::chrono::milliseconds(kNowMs)));
        online::RoomHooks h;
        h.publicCard = [] {
            online::PublicInfo card;
            card.avatar_index = 3;
            return card;
        };
        h.language = [this] { return _lang; };
        h.isStartFindGame = [] { return true; };
        h.clearSeats = [this] { _rec.seats.clear(); };
        h.seatPlayer = [this](const std::string& uid) { _rec.seats.push_back(uid); };
        h.setStartTimer = [this](double t) { _rec.startTimers.push_back(t); };
        h.setBots = [this](const online::RoomHooks::Snapshot& s, const online::RoomHooks::Snapshot&) {
            _rec.bots = static_cast<int>(s.ChildrenCount());
        };
        h.spendEnergy = [this] { ++_rec.energySpent; };
        h.hasSeat = [this](const std::string& uid) {
            return std::find(_rec.seats.begin(), _rec.seats.end(), uid) != _rec.seats.end();
        };
        h.kick = [this](const std::string& uid) { _rec.kicked.push_back(uid); };
        h.updateAnswer = [this](const std::string& uid, const online::RoomHooks::Snapshot& m) {
            _rec.answers.emplace_back(uid, m.Value());
        };
        h.useImmunity = [this](const std::string& uid) { _rec.immunities.push_back(uid); };
        h.playEmoji = [this](const std::string& uid, int e) { _rec.emoji.emplace_back(uid, e); };
        h.viewFiftyFifty = [this](const std::string& uid) { _rec.fiftyFifty.push_back(uid); };
        h.question = [this](const std::string& key, const online::RoomHooks::Snapshot& q) { _rec.questions[key] = q.Value(); };
        Controller().SetRoomHooks(std::move(h));
    }
    ~RoomSessionTest() override { FireBaseCore::SetDefaultUrl(_savedUrl); }

    std::vector<std::unique_ptr<CloudPlayer>> Others(int count) {
        std::vector<std::unique_ptr<CloudPlayer>> out;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<CloudPlayer>(_service);
            EXPECT_TRUE(p->IsReady());
            EXPECT_EQ(p->Set("Users/" + p->Uid() + "/public_info", onlinetest::TestCard(i)), "");
            out.push_back(std::move(p));
        }
        return out;
    }
    online::RoomSession& Room() { return *Controller().GetRoom(); }
    const std::string& Me() const { return FireBaseAuthController::ID(); }

    CloudService _service;
    std::string _savedUrl = FireBaseCore::DefaultUrl();
    std::string _lang = "en_US";
    Recorded _rec;
};

TEST_F(RoomSessionTest, FivePlayersShareOneRoomAndSeeEachOther) {
    auto others = Others(4);
    for (auto& p : others) EXPECT_EQ(p->Set("match/en_US/" + p->Uid(), 1), "");
    Controller().FindGame();
    ASSERT_TRUE(PumpUntil([&] { return _rec.energySpent == 1 && _rec.questions.size() >= 4; }));
    const std::string gid = Room()._currentGame;
    for (auto& p : others) {
        std::string theirs;
        p->WaitFor("Users/" + p->Uid() + "/gameId", [&](const json& v) {
            theirs = v.is_string() ? v.get<std::string>() : "";
            return !theirs.empty();
        });
        EXPECT_EQ(theirs, gid);
    }
    ASSERT_EQ(_rec.seats.size(), 5u);
    EXPECT_NE(std::find(_rec.seats.begin(), _rec.seats.end(), Me()), _rec.seats.end());
    EXPECT_EQ(_rec.bots, 0);
    // The first question starts 2 s after the room's start (the service's clock).
    ASSERT_EQ(_rec.startTimers.size(), 1u);
    EXPECT_DOUBLE_EQ(_rec.startTimers[0], std::fmod(kNowMs / 1000.0, 86400.0) + 2.0);

    Controller().QuizeSubscribe();
    // Another player's answer, emoji and fifty-fifty reach the model; the
    // local answer goes to the others under 1000 and echoes back.
    const std::string other = others[0]->Uid();
    const std::string theirAnswers = "games/" + gid + "/players/" + other + "/Answers";
    EXPECT_EQ(others[0]->Set(theirAnswers, {{"1000", {{"question", true}, {"created", {{".sv", "timestamp"}}}, {"current_question", 0}}}}), "");
    ASSERT_TRUE(PumpUntil([&] {
        return std::any_of(_rec.answers.begin(), _rec.answers.end(), [&](const auto& a) { return a.first == other; });
    }));
    Controller().SetPlayerAnswer(0, false, 4);
    EXPECT_TRUE(Room().IsPlayerAnswer());
    ASSERT_TRUE(PumpUntil([&] {
        return std::any_of(_rec.answers.begin(), _rec.answers.end(), [&](const auto& a) { return a.first == Me(); });
    }));
    EXPECT_TRUE(others[1]->WaitFor("games/" + gid + "/players/" + Me() + "/Answers",
                                   [](const json& v) { return v.contains("1000") && v["1000"]["question"] == false; }));
    EXPECT_EQ(others[0]->Set(theirAnswers, {{"1001", {{"emoji", 2}, {"created", {{".sv", "timestamp"}}}}}}), "");
    ASSERT_TRUE(PumpUntil([&] { return !_rec.emoji.empty(); }));
    EXPECT_EQ(_rec.emoji[0], std::make_pair(other, 2));
    // The local emoji is not played back to the local player.
    Controller().SendEmoji(1);
    EXPECT_TRUE(others[1]->WaitFor("games/" + gid + "/players/" + Me() + "/Answers",
                                   [](const json& v) { return v.contains("1001") && v["1001"]["emoji"] == 1; }));

    // A player who leaves is removed here; the local player's own "lost" is not.
    EXPECT_EQ(others[2]->Set("games/" + gid + "/players/" + others[2]->Uid() + "/status", "lost"), "");
    ASSERT_TRUE(PumpUntil([&] { return !_rec.kicked.empty(); }));
    EXPECT_EQ(_rec.kicked, std::vector<std::string>{others[2]->Uid()});

    // Leaving: "win" and an empty gameId.
    Controller().Disconect(true);
    EXPECT_TRUE(others[1]->WaitFor("games/" + gid + "/players/" + Me() + "/status",
                                   [](const json& v) { return v == "win"; }));
    ASSERT_TRUE(PumpUntil([&] { return !Room().HasRoom(); }));
    EXPECT_EQ(_rec.kicked.size(), 1u);
}

TEST_F(RoomSessionTest, AloneAfterTheWaitARoomWithFourBots) {
    _lang = "ja_JP";
    Controller().FindGame();
    // 15 s of frames without a room: the entry turns 2 and the service
    // seats four bots.
    ASSERT_TRUE(PumpUntilLogged("force complete"));
    EXPECT_GE(Room().forceElapsed, 15.0f);
    ASSERT_TRUE(PumpUntil([&] { return _rec.energySpent == 1 && _rec.questions.size() >= 4; }));
    EXPECT_EQ(_rec.bots, 4);
    EXPECT_EQ(_rec.seats, std::vector<std::string>{Me()});
}

TEST_F(RoomSessionTest, TwoPlayersAfterTheWaitGetThreeBots) {
    _lang = "pt_BR";
    auto others = Others(1);
    EXPECT_EQ(others[0]->Set("match/pt_BR/" + others[0]->Uid(), 1), "");
    Controller().FindGame();
    ASSERT_TRUE(PumpUntil([&] { return _rec.energySpent == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(_rec.bots, 3);
    EXPECT_EQ(_rec.seats.size(), 2u);
}

TEST_F(RoomSessionTest, AStaleRoomIsRefusedAndAFreshOneForced) {
    _lang = "tl_TL";
    // The game's clock runs 6 s ahead of the room's start.
    Controller().SetServerTimeForTests(std::chrono::system_clock::time_point(std::chrono::milliseconds(kNowMs + 6000)));
    Controller().FindGame();
    Room().SendForceGame();
    ASSERT_TRUE(PumpUntilLogged("Force create new game"));
    EXPECT_EQ(_rec.energySpent, 0);
    EXPECT_TRUE(_rec.startTimers.empty());
    // Back to matchmaking, asking for a room now.
    ASSERT_TRUE(PumpUntilLogged("force complete"));
}

TEST_F(RoomSessionTest, ARoomFourSecondsOldIsTaken) {
    _lang = "fr_Fr";
    Controller().SetServerTimeForTests(std::chrono::system_clock::time_point(std::chrono::milliseconds(kNowMs + 4000)));
    Controller().FindGame();
    Room().SendForceGame();
    ASSERT_TRUE(PumpUntil([&] { return _rec.energySpent == 1; }));
    ASSERT_EQ(_rec.startTimers.size(), 1u);
    EXPECT_DOUBLE_EQ(_rec.startTimers[0], std::fmod(kNowMs / 1000.0, 86400.0) + 2.0);
}

TEST_F(RoomSessionTest, TwoClientsAskingForMoreQuestionsMakeOneRequest) {
    _lang = "pl_PL";
    auto others = Others(1);
    EXPECT_EQ(others[0]->Set("match/pl_PL/" + others[0]->Uid(), 1), "");
    Controller().FindGame();
    Room().SendForceGame();  // after the entry of 1, on the same connection
    ASSERT_TRUE(PumpUntil([&] { return _rec.energySpent == 1 && _rec.questions.size() >= 4; }));
    ASSERT_EQ(_rec.seats.size(), 2u);
    const std::string gid = Room()._currentGame;
    const std::size_t first = _rec.questions.size();
    // The other client's request is pending when the game asks (unless the
    // service has answered it already): a pending request is not repeated.
    std::atomic<int> localRequests{0};
    engine::LogSubscription log([&](engine::LogLevel, std::string_view line) {
        if (line == "load_next_questions") ++localRequests;
    });
    EXPECT_EQ(others[0]->Set("games/" + gid + "/load_next_questions", true), "");
    Controller().LoadQuestion();
    Controller().LoadQuestion();
    ASSERT_TRUE(PumpUntil([&] { return _rec.questions.size() > first; }));
    ASSERT_TRUE(others[0]->WaitFor("games/" + gid + "/load_next_questions", [](const json& v) { return v == false; }));
    ASSERT_TRUE(PumpUntil([&] { return Room().LoadRequestsInFlight() == 0; }));
    ASSERT_TRUE(others[0]->WaitFor("games/" + gid + "/load_next_questions", [](const json& v) { return v == false; }));
    // The first batch and one per request made: the other's, and the game's only
    // when it found none pending.
    const auto all = others[0]->Get("games/" + gid + "/questions");
    ASSERT_TRUE(all.has_value());
    ASSERT_TRUE(PumpUntil([&] { return _rec.questions.size() == all->size(); }));
    EXPECT_EQ(all->size(), first * (2 + static_cast<std::size_t>(localRequests.load())));
}

TEST_F(RoomSessionTest, AStaleGameIdAtStartUpIsClosed) {
    auto others = Others(1);
    EXPECT_EQ(others[0]->Set("match/de_DE/" + others[0]->Uid(), 1), "");
    _lang = "de_DE";
    Controller().FindGame();
    Room().SendForceGame();
    ASSERT_TRUE(PumpUntil([&] { return _rec.energySpent == 1; }));
    const std::string gid = Room()._currentGame;
    // A new run of the game finds the id and closes the room for this player.
    Controller().CheckOldGame();
    ASSERT_TRUE(PumpUntilLogged("Clear old Game  Data complete"));
    EXPECT_TRUE(others[0]->WaitFor("games/" + gid + "/players/" + Me() + "/status",
                                   [](const json& v) { return v == "lost"; }));
}

}  // namespace
