// Several quizmap-cloud gateways on one Redis (--store redis): each test
// starts a private redis-server and two real gateway processes on
// 127.0.0.1 that share the secrets and the signing key, and talks to them
// with the C++ client. Covered: transactions of clients of both gateways
// on one value, a gateway killed in the middle of a stream of writes (every
// acknowledged write is there through the other, and its listener saw
// them), and the matchmaking services of both gateways racing for the
// same entries (each entry gets one room, and the other service takes over
// when the active one dies, with the rooms it had formed); a write under a
// lease that passed on is refused; overlapping writes sent at once through
// one gateway apply in the order they came.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cloud/client/DatabaseClient.h"
#include "cloud/client/DatabaseReference.h"
#include "cloudclient/Await.h"
#include "support/ChildProcess.h"
#include "support/RedisProcess.h"

namespace {

using cloud::client::DatabaseClient;
using cloud::client::DatabaseError;
using cloud::client::DataSnapshot;
using cloudtest::Await;
using cloudtest::Collect;
using nlohmann::json;

class ScaleOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::RedisProcess::Installed()) GTEST_SKIP() << testsupport::RedisProcess::NotInstalled();
        std::string error;
        ASSERT_TRUE(_redis.Start(&error)) << error;
    }

    // Starts gateway `i` (0 or 1); `matchmaker`: with its matchmaking service.
    void StartGateway(int i, bool matchmaker = false) {
        std::vector<std::string> extra = {"--store",          "redis",
                                          "--redis",          _redis.Address(),
                                          "--dev-token-file", _shared.Path() + "/dev-token",
                                          "--admin-token-file", _shared.Path() + "/admin-token",
                                          "--signing-key-file", _shared.Path() + "/signing-key.pem"};
        if (!matchmaker) extra.push_back("--no-matchmaker");
        std::string error;
        ASSERT_TRUE(_gateways[i].Start(_data[i].Path(), _data[i].Path() + "/gateway.log", extra, &error)) << error;
    }

    std::string Url(int i) const {
        return "ws://127.0.0.1:" + std::to_string(_gateways[i].Port()) + "/.ws?v=5&ns=quizmap";
    }

    // A client of gateway `i` with the development token (or the service credential).
    std::unique_ptr<DatabaseClient> Client(int i, bool admin = false) {
        auto client = DatabaseClient::Create(cloudtest::TestOptions(Url(i)));
        client->SetAuthToken(testsupport::ReadLine(_shared.Path() + (admin ? "/admin-token" : "/dev-token")));
        client->Connect();
        return client;
    }

    static json Read(const cloud::client::DatabaseReference& ref) {
        Await<json> value;
        ref.GetValue([&](const DatabaseError& e, const DataSnapshot& s) { value.Set(e ? json("error") : s.Value()); });
        return value.Get().value_or(json("timeout"));
    }

    static bool Write(const cloud::client::DatabaseReference& ref, json value) {
        Await<bool> done;
        ref.SetValue(std::move(value), [&](const DatabaseError& e) { done.Set(!e); });
        return done.Get().value_or(false);
    }

    testsupport::RedisProcess _redis;
    testsupport::TempFolder _shared{"quizmap-scale-secrets"};
    testsupport::TempFolder _data[2] = {testsupport::TempFolder("quizmap-scale-a"), testsupport::TempFolder("quizmap-scale-b")};
    testsupport::ServiceProcess _gateways[2];
};

TEST_F(ScaleOutTest, TransactionsThroughBothGatewaysCountEveryCommitOnce) {
    StartGateway(0);
    StartGateway(1);
    constexpr int kClients = 6;
    constexpr int kIncrements = 10;
    std::vector<std::unique_ptr<DatabaseClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Client(i % 2));
    std::atomic<int> committed{0};
    std::atomic<int> failed{0};
    Collect<int> finished;
    std::vector<std::function<void(int)>> next(kClients);
    for (int i = 0; i < kClients; ++i) {
        next[i] = [&, i](int left) {
            if (left == 0) return finished.Add(i);
            clients[i]->Ref("counters/shared").RunTransaction(
                [](const json& current) -> std::optional<json> { return (current.is_number() ? current.get<int>() : 0) + 1; },
                [&, i, left](const DatabaseError& error, bool ok, const DataSnapshot&) {
                    if (ok) {
                        ++committed;
                        return next[i](left - 1);
                    }
                    if (error.Code() == "maxretry") return next[i](left);
                    ++failed;
                    finished.Add(-1);
                });
        };
    }
    for (int i = 0; i < kClients; ++i) next[i](kIncrements);
    ASSERT_EQ(finished.WaitForCount(kClients, std::chrono::seconds(120)).size(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(committed.load(), kClients * kIncrements);
    EXPECT_EQ(Read(Client(0)->Ref("counters/shared")), kClients * kIncrements);
    EXPECT_EQ(Read(Client(1)->Ref("counters/shared")), kClients * kIncrements);
}

TEST_F(ScaleOutTest, AGatewayKilledMidStreamLosesNoAcknowledgedWrite) {
    StartGateway(0);
    StartGateway(1);
    auto listener = Client(1);
    Collect<json> seen;
    auto registration = listener->Ref("stream").AddValueListener([&](const DataSnapshot& s) { seen.Add(s.Value()); });
    seen.WaitForCount(1);

    auto writer = Client(0);
    std::mutex mutex;
    std::vector<std::string> acked;
    std::atomic<bool> stop{false};
    Collect<int> progress;
    // Four chains of writes through gateway 0, each write after the last is acknowledged.
    std::vector<std::function<void(int)>> chains(4);
    for (int w = 0; w < 4; ++w) {
        chains[w] = [&, w](int i) {
            if (stop) return;
            const std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
            writer->Ref("stream/" + key).SetValue(json{{"w", w}, {"i", i}}, [&, w, i, key](const DatabaseError& e) {
                if (e) return;
                {
                    std::lock_guard lock(mutex);
                    acked.push_back(key);
                }
                progress.Add(1);
                chains[w](i + 1);
            });
        };
        chains[w](0);
    }
    ASSERT_GE(progress.WaitForCount(200, std::chrono::seconds(30)).size(), 200u);
    kill(_gateways[0].Pid(), SIGKILL);
    stop = true;
    std::vector<std::string> done;
    {
        std::lock_guard lock(mutex);
        done = acked;
    }
    // The writer's successor is a client of the other gateway. That gateway
    // serves the location it listens to from its own copy, which the last
    // changes published by the killed one may still be on their way to:
    // read again until every acknowledged write is there (or the cap).
    auto reader = Client(1);
    json stored;
    std::vector<std::string> missing;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        stored = Read(reader->Ref("stream"));
        missing.clear();
        for (const auto& key : done) {
            if (!stored.is_object() || !stored.contains(key)) missing.push_back(key);
        }
    } while (!missing.empty() && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_TRUE(missing.empty()) << missing.size() << " acknowledged writes missing, first " << missing.front();
    // The listener on the other gateway saw every acknowledged write too.
    const auto values = seen.WaitUntil([&](const std::vector<json>& v) {
        if (v.empty() || !v.back().is_object()) return false;
        for (const auto& key : done) {
            if (!v.back().contains(key)) return false;
        }
        return true;
    });
    ASSERT_FALSE(values.empty());
    for (const auto& key : done) EXPECT_TRUE(values.back().contains(key)) << key;
    writer.reset();
    registration.Remove();
}

TEST_F(ScaleOutTest, OverlappingWritesSentAtOnceApplyInTheOrderTheyCame) {
    // Writes at a unit, at several units, above the units and below them,
    // sent without waiting: each must see the ones before it that overlap.
    StartGateway(0);
    StartGateway(1);
    auto writer = Client(0);
    json expected = json::object();
    Collect<bool> acks;
    constexpr int kWrites = 240;
    for (int i = 0; i < kWrites; ++i) {
        auto done = [&](const DatabaseError& e) { acks.Add(!e); };
        switch (i % 4) {
            case 0:  // one unit
                writer->Ref("order/a").SetValue(json{{"x", i}}, done);
                expected["a"] = json{{"x", i}};
                break;
            case 1:  // two units in one update
                writer->Ref("order").UpdateChildren(json{{"a/x", i}, {"b/x", i}}, done);
                expected["a"]["x"] = i;
                expected["b"]["x"] = i;
                break;
            case 2:  // below a unit
                writer->Ref("order/b/y").SetValue(i, done);
                expected["b"]["y"] = i;
                break;
            default:  // above the units: replaces them all
                if (i % 24 == 3) {
                    writer->Ref("order").SetValue(json{{"c", i}}, done);
                    expected = json{{"c", i}};
                } else {
                    writer->Ref("order/c").SetValue(i, done);
                    expected["c"] = i;
                }
        }
    }
    const auto results = acks.WaitForCount(kWrites, std::chrono::seconds(60));
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kWrites));
    for (const bool ok : results) EXPECT_TRUE(ok);
    EXPECT_EQ(Read(Client(1)->Ref("order")), expected);
}

TEST_F(ScaleOutTest, AWriteUnderALeaseThatPassedOnIsRefused) {
    StartGateway(0);
    // A writer that believes it holds a lease that is not (or no longer) its own.
    auto options = cloudtest::TestOptions(Url(0));
    options.writeLease = [](const cloud::Path&, const json&) -> std::optional<json> {
        return json{{"n", "match/en_US"}, {"v", "gone-holder:1"}};
    };
    auto stale = DatabaseClient::Create(options);
    stale->SetAuthToken(testsupport::ReadLine(_shared.Path() + "/admin-token"));
    stale->Connect();
    Await<std::string> refused;
    stale->Ref("games/g1").SetValue(json{{"players", {{"u1", {{"status", "play"}}}}}},
                                    [&](const DatabaseError& e) { refused.Set(e ? e.Code() : "ok"); });
    EXPECT_EQ(refused.Get().value_or("timeout"), "PERMISSION_DENIED");
    auto admin = Client(0, /*admin=*/true);
    EXPECT_TRUE(Read(admin->Ref("games/g1")).is_null()) << "the refused write left nothing";
    EXPECT_TRUE(Write(admin->Ref("games/g1/load_next_questions"), false)) << "writes without a lease go on";
}

// Writes cards and entries of `count` players of en_US; returns their ids.
std::vector<std::string> AddPlayers(DatabaseClient& admin, const std::string& prefix, int count) {
    json update = json::object();
    std::vector<std::string> uids;
    for (int i = 0; i < count; ++i) {
        const std::string uid = prefix + std::to_string(i);
        uids.push_back(uid);
        update["Users/" + uid + "/public_info"] = {{"name", uid}, {"level", 1}};
    }
    Await<bool> cards;
    admin.Root().UpdateChildren(update, [&](const DatabaseError& e) { cards.Set(!e); });
    EXPECT_TRUE(cards.Get().value_or(false));
    json entries = json::object();
    for (const auto& uid : uids) entries["match/en_US/" + uid] = 1;
    Await<bool> written;
    admin.Root().UpdateChildren(entries, [&](const DatabaseError& e) { written.Set(!e); });
    EXPECT_TRUE(written.Get().value_or(false));
    return uids;
}

// Waits until every player has a gameId; checks each sits in exactly one
// room, the one its gameId names. Returns the rooms.
std::set<std::string> ExpectOneRoomEach(DatabaseClient& admin, const std::vector<std::string>& uids) {
    std::map<std::string, std::string> gameIds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gameIds.size() < uids.size() && std::chrono::steady_clock::now() < deadline) {
        const json users = [&] {
            Await<json> value;
            admin.Ref("Users").GetValue([&](const DatabaseError& e, const DataSnapshot& s) { value.Set(e ? json() : s.Value()); });
            return value.Get().value_or(json());
        }();
        for (const auto& uid : uids) {
            if (users.is_object() && users.contains(uid) && users[uid].contains("gameId")) gameIds[uid] = users[uid]["gameId"];
        }
        if (gameIds.size() < uids.size()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(gameIds.size(), uids.size()) << "players without a room";
    Await<json> games;
    admin.Ref("games").GetValue([&](const DatabaseError& e, const DataSnapshot& s) { games.Set(e ? json() : s.Value()); });
    const json rooms = games.Get().value_or(json());
    std::set<std::string> used;
    for (const auto& uid : uids) {
        int seats = 0;
        if (rooms.is_object()) {
            for (const auto& [gid, room] : rooms.items()) seats += room.contains("players") && room["players"].contains(uid);
        }
        EXPECT_EQ(seats, 1) << uid << " sits in " << seats << " rooms";
        if (gameIds.count(uid)) {
            used.insert(gameIds[uid]);
            EXPECT_TRUE(rooms.contains(gameIds[uid]) && rooms[gameIds[uid]]["players"].contains(uid)) << uid;
        }
    }
    return used;
}

TEST_F(ScaleOutTest, TwoMatchmakersFormOneRoomPerEntryAndTheOtherTakesOver) {
    StartGateway(0, /*matchmaker=*/true);
    StartGateway(1, /*matchmaker=*/true);
    auto admin = Client(1, /*admin=*/true);
    const auto first = AddPlayers(*admin, "p", 10);
    const auto firstRooms = ExpectOneRoomEach(*admin, first);
    EXPECT_EQ(firstRooms.size(), 2u) << "ten waiting players make two full rooms";

    // The gateway whose service held the lease dies; the other's takes over.
    const bool aHeld = _gateways[0].Log().find("lease of en_US taken") != std::string::npos;
    const int survivor = aHeld ? 1 : 0;
    kill(_gateways[aHeld ? 0 : 1].Pid(), SIGKILL);
    auto survivorAdmin = Client(survivor, /*admin=*/true);
    const auto second = AddPlayers(*survivorAdmin, "q", 5);
    EXPECT_EQ(ExpectOneRoomEach(*survivorAdmin, second).size(), 1u);
    EXPECT_NE(_gateways[survivor].Log().find("lease of en_US taken"), std::string::npos);

    // A room the dead service formed gets its next questions from the other.
    ASSERT_FALSE(firstRooms.empty());
    const std::string gid = *firstRooms.begin();
    const auto room = survivorAdmin->Ref("games/" + gid);
    Collect<json> seen;
    auto registration = room.AddValueListener([&](const DataSnapshot& s) { seen.Add(s.Value()); });
    ASSERT_TRUE(Write(survivorAdmin->Ref("games/" + gid + "/load_next_questions"), true));
    const auto values = seen.WaitUntil([](const std::vector<json>& v) {
        return !v.empty() && v.back().is_object() && v.back().value("load_next_questions", true) == false &&
               v.back().contains("questions") && v.back()["questions"].size() > 8;
    });
    ASSERT_FALSE(values.empty());
    EXPECT_GT(values.back().value("questions", json::object()).size(), 8u) << values.back().dump();
    registration.Remove();
}

}  // namespace
