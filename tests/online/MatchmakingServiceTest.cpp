// The matchmaking service inside the real quizmap-cloud, with players that
// write their cards and entries as the game does: room forming (five at
// once, or now with bots), the room's record and the order of the writes,
// more questions on request, the clean-up of a finished room, and what the
// access rules keep the players from writing.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "CloudPlayer.h"
#include "CloudService.h"

namespace {

using nlohmann::json;
using onlinetest::CloudPlayer;
using onlinetest::CloudService;

class MatchmakingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_service.Start({.testClock = true}, &error)) << error;
    }

    // `count` signed-in players; each has published its card.
    std::vector<std::unique_ptr<CloudPlayer>> Players(int count) {
        std::vector<std::unique_ptr<CloudPlayer>> out;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<CloudPlayer>(_service);
            EXPECT_TRUE(p->IsReady());
            if (!p->IsReady()) return {};
            EXPECT_EQ(p->Set("Users/" + p->Uid() + "/public_info", onlinetest::TestCard(i)), "");
            out.push_back(std::move(p));
        }
        return out;
    }

    // Waits until the player's gameId names a room; returns it.
    static std::string RoomOf(CloudPlayer& p) {
        std::string gid;
        p.WaitFor("Users/" + p.Uid() + "/gameId", [&gid](const json& v) {
            if (!v.is_string() || v.get<std::string>().empty()) return false;
            gid = v.get<std::string>();
            return true;
        });
        return gid;
    }

    CloudService _service;
};

// Every room the service writes has the form the clients read.
void ExpectRoomForm(const json& room, std::size_t humans) {
    ASSERT_TRUE(room.is_object()) << room.dump();
    EXPECT_TRUE(room["start"].is_number_integer());
    ASSERT_EQ(room["players"].size(), humans);
    for (const auto& [uid, entry] : room["players"].items()) {
        EXPECT_TRUE(entry["status"].is_string()) << uid;
        EXPECT_NE(entry["status"], "lost");
        EXPECT_TRUE(entry["public_info"].contains("extra_try")) << uid;
    }
    const std::size_t bots = 5 - humans;
    if (bots == 0) {
        EXPECT_FALSE(room.contains("botStrategies") && !room["botStrategies"].empty());
    } else {
        ASSERT_EQ(room["botStrategies"].size(), bots);
        ASSERT_EQ(room["botAvatars"].size(), bots);
        for (const auto& s : room["botStrategies"]) EXPECT_TRUE(s.get<int>() >= 0 && s.get<int>() < 10);
    }
    ASSERT_GE(room["questions"].size(), 4u);
    std::set<std::string> titles;
    for (const auto& [key, q] : room["questions"].items()) {
        titles.insert(q["title"].get<std::string>());
        EXPECT_TRUE(q.contains("id") && q["id"].is_string()) << key << ": the pool's id, for reports";
        ASSERT_EQ(q["answers"].size(), 4u) << key;
        int correct = 0;
        for (const auto& a : q["answers"]) correct += a["true_answer"].get<int>() == 1;
        EXPECT_EQ(correct, 1) << key;
    }
    EXPECT_EQ(titles.size(), room["questions"].size()) << "a question repeats in one room";
}

TEST_F(MatchmakingServiceTest, RoomsFormAsTheyShould) {
    struct Case {
        const char* lang;
        int players;
        int forcing;  // how many of them write 2
    };
    // Five waiting: a room at once. Two, one forcing: a room with three
    // bots. One forcing alone: four bots.
    for (const Case c : {Case{"en_US", 5, 0}, Case{"ru_RU", 2, 1}, Case{"de_DE", 1, 1}}) {
        SCOPED_TRACE(c.lang);
        auto players = Players(c.players);
        ASSERT_EQ(players.size(), static_cast<std::size_t>(c.players));
        for (auto& p : players) EXPECT_EQ(p->Set(std::string("match/") + c.lang + "/" + p->Uid(), 1), "");
        if (c.players < 5) {
            // Nobody is seated before someone asks for a room now.
            EXPECT_EQ(players[0]->Get("Users/" + players[0]->Uid() + "/gameId").value_or(json()), json());
        }
        for (int i = 0; i < c.forcing; ++i) {
            EXPECT_EQ(players[i]->Set(std::string("match/") + c.lang + "/" + players[i]->Uid(), 2), "");
        }
        std::set<std::string> rooms;
        for (auto& p : players) rooms.insert(RoomOf(*p));
        ASSERT_EQ(rooms.size(), 1u);
        const std::string gid = *rooms.begin();
        ASSERT_FALSE(gid.empty());
        const auto room = players[0]->Get("games/" + gid);
        ASSERT_TRUE(room.has_value());
        ExpectRoomForm(*room, players.size());
        // The room was written before the seats were named, and the entries
        // are consumed.
        for (auto& p : players) {
            EXPECT_TRUE(p->WaitFor(std::string("match/") + c.lang + "/" + p->Uid(),
                                   [](const json& v) { return v.is_null(); }));
        }
    }
}

TEST_F(MatchmakingServiceTest, ALateForceOfASeatedPlayerMakesNoSecondRoom) {
    auto players = Players(2);
    ASSERT_EQ(players.size(), 2u);
    CloudPlayer& first = *players[0];
    CloudPlayer& late = *players[1];
    const std::string lateEntry = "match/en_US/" + late.Uid();
    EXPECT_EQ(first.Set("match/en_US/" + first.Uid(), 1), "");
    EXPECT_EQ(late.Set(lateEntry, 1), "");
    EXPECT_EQ(first.Set("match/en_US/" + first.Uid(), 2), "");
    const std::string gid = RoomOf(first);
    ASSERT_FALSE(gid.empty());
    ASSERT_EQ(RoomOf(late), gid);
    // The late player's own 15 s wait ends after its room was named: its
    // entry of 2 is consumed and it stays in the room it has.
    EXPECT_EQ(late.Set(lateEntry, 2), "");
    EXPECT_TRUE(late.WaitFor(lateEntry, [](const json& v) { return v.is_null(); }));
    EXPECT_EQ(late.Get("Users/" + late.Uid() + "/gameId").value_or(json()), json(gid));
    // Once it has left that room, a new search gets a new room.
    EXPECT_EQ(late.Set("games/" + gid + "/players/" + late.Uid() + "/status", "lost"), "");
    EXPECT_EQ(late.Set("Users/" + late.Uid() + "/gameId", ""), "");
    EXPECT_EQ(late.Set(lateEntry, 2), "");
    const std::string next = RoomOf(late);
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, gid);
}

TEST_F(MatchmakingServiceTest, MoreQuestionsOnceAndTheFinishedRoomGoes) {
    auto players = Players(2);
    ASSERT_EQ(players.size(), 2u);
    for (auto& p : players) EXPECT_EQ(p->Set("match/fr_Fr/" + p->Uid(), 1), "");
    EXPECT_EQ(players[0]->Set("match/fr_Fr/" + players[0]->Uid(), 2), "");
    const std::string gid = RoomOf(*players[0]);
    ASSERT_FALSE(gid.empty());
    ASSERT_EQ(RoomOf(*players[1]), gid);
    const auto before = players[0]->Get("games/" + gid + "/questions");
    ASSERT_TRUE(before.has_value());
    const std::size_t firstBatch = before->size();

    // Both clients ask at the same moment, as the game does: empty or false
    // -> true, true -> abort.
    struct Outcome {
        std::string error;
        bool committed = false;
    };
    std::vector<std::shared_ptr<std::promise<Outcome>>> outcomes;
    for (auto& p : players) {
        auto done = std::make_shared<std::promise<Outcome>>();
        outcomes.push_back(done);
        p->Ref("games/" + gid + "/load_next_questions")
            .RunTransaction(
                [](const json& current) -> std::optional<json> {
                    if (current.is_boolean() && current.get<bool>()) return std::nullopt;
                    return json(true);
                },
                [done](const cloud::client::DatabaseError& e, bool committed, const cloud::client::DataSnapshot&) {
                    done->set_value({e.Code(), committed});
                });
    }
    int committed = 0;
    for (auto& o : outcomes) {
        auto f = o->get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const Outcome r = f.get();
        EXPECT_EQ(r.error, "");
        committed += r.committed;
    }
    // Either one asked and the other found the request pending, or the
    // service answered the first before the second asked: never more
    // requests than batches.
    ASSERT_GE(committed, 1);
    EXPECT_TRUE(players[0]->WaitFor("games/" + gid + "/load_next_questions",
                                    [](const json& v) { return v == json(false); }));
    const auto after = players[0]->Get("games/" + gid + "/questions");
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(after->size(), firstBatch);
    EXPECT_TRUE(after->contains(std::to_string(firstBatch))) << "the next batch follows the first's keys";
    std::set<std::string> titles;
    for (const auto& [k, q] : after->items()) titles.insert(q["title"].get<std::string>());
    EXPECT_EQ(titles.size(), after->size());

    // Both leave: the room is removed.
    EXPECT_EQ(players[0]->Set("games/" + gid + "/players/" + players[0]->Uid() + "/status", "win"), "");
    EXPECT_TRUE(players[1]->Get("games/" + gid + "/start").value_or(json()).is_number());
    EXPECT_EQ(players[1]->Set("games/" + gid + "/players/" + players[1]->Uid() + "/status", "lost"), "");
    // Once removed, the room is no longer readable by its former players.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < until) {
        std::string e;
        const auto v = players[1]->Get("games/" + gid, &e);
        gone = !v.has_value() || v->is_null();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

TEST_F(MatchmakingServiceTest, AQuestionReportIsWrittenOnceByItsOwnPlayerWithTheServerTime) {
    auto players = Players(2);
    ASSERT_EQ(players.size(), 2u);
    CloudPlayer& a = *players[0];
    CloudPlayer& b = *players[1];
    const std::string own = "reports/en_US/q17/" + a.Uid();
    const json stamp = {{".sv", "timestamp"}};
    EXPECT_NE(a.Set("reports/en_US/q17/" + b.Uid(), json{{"reason", 1}, {"created", stamp}}), "") << "another's entry";
    EXPECT_NE(a.Set(own, json{{"reason", 9}, {"created", stamp}}), "") << "an unknown reason";
    EXPECT_NE(a.Set(own, json{{"reason", 1}, {"created", 5}}), "") << "a time of the player's own";
    EXPECT_NE(a.Set(own, json{{"reason", 1}, {"created", stamp}, {"note", "x"}}), "") << "other fields";
    EXPECT_EQ(a.Set(own, json{{"reason", 1}, {"created", stamp}}), "");
    EXPECT_NE(a.Set(own, json{{"reason", 2}, {"created", stamp}}), "") << "once per player and question";
    EXPECT_FALSE(b.Get(own).has_value()) << "players do not read the reports";
}

TEST_F(MatchmakingServiceTest, RulesKeepPlayersToTheirOwnEntries) {
    auto players = Players(2);
    ASSERT_EQ(players.size(), 2u);
    CloudPlayer& a = *players[0];
    CloudPlayer& b = *players[1];
    // Nobody writes another's matchmaking entry or a value other than 1 or 2.
    EXPECT_NE(a.Set("match/pl_PL/" + b.Uid(), 1), "");
    EXPECT_NE(a.Set("match/pl_PL/" + a.Uid(), 3), "");
    EXPECT_NE(a.Set("Users/" + a.Uid() + "/AdminRewards/3", 500), "");
    for (auto& p : players) EXPECT_EQ(p->Set("match/pl_PL/" + p->Uid(), 1), "");
    EXPECT_EQ(a.Set("match/pl_PL/" + a.Uid(), 2), "");
    const std::string gid = RoomOf(a);
    ASSERT_FALSE(gid.empty());
    ASSERT_EQ(RoomOf(b), gid);
    const std::string mine = "games/" + gid + "/players/" + a.Uid();
    struct Row {
        const char* what;
        std::string path;
        json value;
        bool allowed;
    };
    const auto created = json{{".sv", "timestamp"}};
    const std::vector<Row> rows = {
        {"answer", mine + "/Answers", {{"1000", {{"question", true}, {"created", created}, {"current_question", 0}}}}, true},
        {"immunity", mine + "/Answers", {{"1001", {{"bonus", "immunity"}, {"created", created}, {"current_question", 1}}}}, true},
        {"emoji", mine + "/Answers", {{"1002", {{"emoji", 2}, {"created", created}}}}, true},
        {"fifty-fifty", mine + "/Answers", {{"1003", {{"fifty_fifty", "0"}, {"created", created}}}}, true},
        {"answer not a bool", mine + "/Answers", {{"1006", {{"question", "yes"}, {"created", created}, {"current_question", 0}}}}, false},
        {"unknown message", mine + "/Answers", {{"1006", {{"gift", 1}, {"created", created}}}}, false},
        {"emoji out of range", mine + "/Answers", {{"1006", {{"emoji", 7}, {"created", created}}}}, false},
        {"another's answers", "games/" + gid + "/players/" + b.Uid() + "/Answers", {{"1000", {{"emoji", 1}, {"created", created}}}}, false},
        {"another's status", "games/" + gid + "/players/" + b.Uid() + "/status", "lost", false},
        {"own status", mine + "/status", "lost", true},
        {"the questions", "games/" + gid + "/questions/0", {{"title", "x"}}, false},
        {"load more, not a bool", "games/" + gid + "/load_next_questions", 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string error = a.Set(row.path, row.value);
        EXPECT_EQ(error.empty(), row.allowed) << error;
    }
}

}  // namespace
