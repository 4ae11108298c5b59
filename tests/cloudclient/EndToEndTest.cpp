// The client against the real service process on 127.0.0.1: the scenarios
// the game relies on, from plain writes to contended transactions and a
// service restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Await.h"
#include "ServerProcess.h"
#include "cloud/client/DatabaseClient.h"

namespace {

using cloud::client::ClientOptions;
using cloud::client::DatabaseClient;
using cloud::client::DatabaseError;
using cloud::client::DatabaseReference;
using cloud::client::DataSnapshot;
using cloudtest::Await;
using cloudtest::Collect;
using cloudtest::ServerProcess;
using nlohmann::json;

// Runs DatabaseClient instances against a service process that the fixture starts for each test.
// Completions and listener reports arrive through callbacks, so the test thread waits in Await or
// Collect, and Write and Read wrap one asynchronous call into a blocking one. Many tests write
// with one client and read or listen with another, so that the checked value has gone through the
// service and is not the writer's local view. Tests that compare exact report lists first wait for
// the initial report, since a write sent earlier could change what that report holds. Clock checks
// allow a minute either way.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
    }

    // Sets the token before connecting and returns without waiting for the connection itself; a
    // test that needs the connection to be up must wait with a connection listener. The caller
    // owns the client.
    std::unique_ptr<DatabaseClient> Client() {
        std::unique_ptr<DatabaseClient> client = DatabaseClient::Create(cloudtest::TestOptions(server.Url()));
        client->SetAuthToken(server.Token());
        client->Connect();
        return client;
    }

    // Takes a function that starts a write with the callback it is handed, then blocks until that
    // callback has run. If no completion comes, the result is an error with the code "timeout", so
    // a check of IsOk() fails instead of the test hanging.
    static DatabaseError Write(const std::function<void(DatabaseReference::CompletionCallback)>& write) {
        Await<DatabaseError> done;
        write([&](const DatabaseError& error) { done.Set(error); });
        return done.Get().value_or(DatabaseError("timeout", "no completion within the wait"));
    }

    // Failures are folded into the returned JSON as text, "error ..." or "timeout", so a
    // comparison with the expected value fails and prints the cause.
    static json Read(const DatabaseReference& ref) {
        Await<json> got;
        ref.GetValue([&](const DatabaseError& error, const DataSnapshot& s) {
            got.Set(error ? json("error " + error.Message()) : s.Value());
        });
        return got.Get().value_or(json("timeout"));
    }

    // A fixture member outlives the locals of a test body, so the clients are destroyed before the
    // process they talk to.
    ServerProcess server;
};

TEST_F(EndToEndTest, SetGetUpdateAndRemoveNestedDataWithServerTimestamps) {
    auto writer = Client();
    auto reader = Client();
    DatabaseReference game = writer->Ref("games/g1");
    // Several entries are not stored as written: the array becomes an object keyed by index, the
    // timestamp placeholder becomes a number, and the empty object and the null leave no key at
    // all.
    const json value = {{"arr", {"x", "y"}},
                        {"createdAt", DatabaseReference::ServerTimestamp()},
                        {"flag", true},
                        {"pi", 3.5},
                        {"settings", {{"rounds", 3}, {"timer", {{"seconds", 20}}}}},
                        {"title", "Quiz"},
                        {"empty", json::object()},
                        {"nothing", nullptr}};
    const std::int64_t before = NowMs();
    ASSERT_TRUE(Write([&](auto done) { game.SetValue(value, done); }).IsOk());

    json stored = Read(reader->Ref("games/g1"));
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored["arr"], json::parse(R"({"0":"x","1":"y"})"));
    ASSERT_TRUE(stored["createdAt"].is_number());
    EXPECT_NEAR(stored["createdAt"].get<double>(), static_cast<double>(before), 60000.0);
    EXPECT_FALSE(stored.contains("empty"));
    EXPECT_FALSE(stored.contains("nothing"));
    EXPECT_EQ(stored["settings"], json::parse(R"({"rounds":3,"timer":{"seconds":20}})"));

    ASSERT_TRUE(Write([&](auto done) {
                    // The keys are paths below the reference, so only the named places change, and
                    // a null deletes. Settings go from {"rounds":3,"timer":{"seconds":20}} to
                    // {"rounds":5}; replacing the whole settings object is not needed.
                    game.UpdateChildren({{"settings/rounds", 5},
                                         {"status", "open"},
                                         {"settings/timer", nullptr},
                                         {"updatedAt", DatabaseReference::ServerTimestamp()}},
                                        done);
                }).IsOk());
    EXPECT_EQ(Read(reader->Ref("games/g1/settings")), json::parse(R"({"rounds":5})"));
    EXPECT_EQ(Read(reader->Ref("games/g1/status")), "open");
    EXPECT_TRUE(Read(reader->Ref("games/g1/updatedAt")).is_number());

    ASSERT_TRUE(Write([&](auto done) { game.Child("status").RemoveValue(done); }).IsOk());
    // A place without data reads as JSON null, which is what the comparison with nullptr tests.
    EXPECT_EQ(Read(reader->Ref("games/g1/status")), nullptr);

    ASSERT_TRUE(Write([&](auto done) {
                    writer->Ref("Users/u1").SetRawJsonValue(R"({"gameId":"","data":{"Stars":"12"}})", done);
                }).IsOk());
    // The text "12" must stay text and not turn into a number.
    EXPECT_EQ(Read(reader->Ref("Users/u1/data/Stars")), "12");
}

TEST_F(EndToEndTest, ValueListenerGetsTheCurrentValueThenEachChangeWithoutFlickerForOwnWrites) {
    auto writer = Client();
    auto watcher = Client();
    DatabaseReference counter = writer->Ref("rc/v");
    ASSERT_TRUE(Write([&](auto done) { counter.SetValue(0, done); }).IsOk());

    Collect<std::string> own, other;
    auto ownListener = counter.AddValueListener([&](const DataSnapshot& s) { own.Add(s.GetRawJsonValue()); });
    auto otherListener =
        watcher->Ref("rc/v").AddValueListener([&](const DataSnapshot& s) { other.Add(s.GetRawJsonValue()); });
    // Both listeners must have reported 0 before the writes begin; otherwise the first report
    // could already be 1 or 2.
    own.WaitForCount(1);
    other.WaitForCount(1);
    Await<DatabaseError> last;
    counter.SetValue(1);
    counter.SetValue(2, [&](const DatabaseError& e) { last.Set(e); });
    ASSERT_TRUE(last.Get());
    auto atTwo = [](const std::vector<std::string>& v) { return !v.empty() && v.back() == "2"; };
    // The writer's listener must give exactly one report per value. The service's confirmation of
    // a write must not add a repeat, nor may the value fall back to an older one on the way to 2.
    EXPECT_EQ(own.WaitUntil(atTwo), (std::vector<std::string>{"0", "1", "2"}));
    std::vector<std::string> seen = other.WaitUntil(atTwo);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "0");
    EXPECT_EQ(seen.back(), "2");
    // The other client is held to the first value, the last value and the order, so a skipped 1 is
    // accepted. Comparing as text works because the values have a single digit.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "another client sees the values in order";
    ownListener.Remove();
    otherListener.Remove();
}

TEST_F(EndToEndTest, ChildAddedReportsExistingChildrenInKeyOrderThenNewOnesWithTheirPreviousKey) {
    auto client = Client();
    ASSERT_TRUE(Write([&](auto done) {
                    client->Ref("list").SetValue({{"a", 1}, {"10", 1}, {"2", 1}, {"1", 1}, {"0", 1}}, done);
                }).IsOk());
    auto watcher = Client();
    Collect<std::string> added;  // "key<previous"
    auto listener = watcher->Ref("list").AddChildAddedListener(
        [&](const DataSnapshot& child, const std::optional<std::string>& previous) {
            // Records the child with the key that sorts just before it, or "-" for the first. With
            // 0, 1, 2, 10 and a present, adding 5 gives "5<2" and adding b then gives "b<a".
            added.Add(child.Key() + "<" + previous.value_or("-"));
        });
    // The five existing children must be reported before new ones are written, or a new child
    // could be reported as part of the initial set and in another position.
    added.WaitForCount(5);
    ASSERT_TRUE(Write([&](auto done) { client->Ref("list/5").SetValue(true, done); }).IsOk());
    ASSERT_TRUE(Write([&](auto done) { client->Ref("list/b").SetValue(true, done); }).IsOk());
    EXPECT_EQ(added.WaitForCount(7),
              (std::vector<std::string>{"0<-", "1<0", "2<1", "10<2", "a<10", "5<2", "b<a"}));
    listener.Remove();
}

TEST_F(EndToEndTest, EightClientsIncrementingTenTimesEachEndExactlyAtEighty) {
    constexpr int kClients = 8;
    constexpr int kIncrements = 10;
    std::vector<std::unique_ptr<DatabaseClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Client());

    std::atomic<int> committed{0};
    std::atomic<int> gaveUp{0};
    std::atomic<int> failed{0};
    Collect<int> finished;  // one entry per client that did all its increments
    // Each client runs its increments one after another; a try that ends in
    // "maxretry" is started again, as the game's callers do.
    std::vector<std::function<void(int)>> next(kClients);
    for (int i = 0; i < kClients; ++i) {
        // Starts one transaction; its completion starts the next, so a client has one increment
        // under way at a time while the eight clients compete. The argument counts the commits
        // still due: it goes from 10 down to 0, and at 0 the client reports itself finished.
        next[i] = [&, i](int left) {
            if (left == 0) return finished.Add(i);
            clients[i]->Ref("counters/c1").RunTransaction(
                [](const json& current) -> std::optional<json> {
                    // A missing counter counts as 0, so the first commit stores 1. The result
                    // depends on the argument alone, which keeps it right when the function is
                    // called again with a newer value.
                    return (current.is_number() ? current.get<int>() : 0) + 1;
                },
                [&, i, left](const DatabaseError& error, bool ok, const DataSnapshot&) {
                    if (ok) {
                        ++committed;
                        return next[i](left - 1);
                    }
                    // Giving up after too many tries committed nothing, so the same number of
                    // increments is still due and the count is not lowered.
                    if (error.Code() == "maxretry") {
                        ++gaveUp;
                        return next[i](left);
                    }
                    ++failed;
                    // A client that fails also adds an entry. The wait for eight entries then ends
                    // at once, and the check of the failure count shows the cause instead of a
                    // time-out.
                    finished.Add(-1);
                });
        };
    }
    for (int i = 0; i < kClients; ++i) next[i](kIncrements);
    // Contended increments can take far longer than one call, hence a longer wait than the
    // default.
    ASSERT_EQ(finished.WaitForCount(kClients, std::chrono::seconds(120)).size(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(committed.load(), kClients * kIncrements);
    // Two clients that both turned 5 into 6 would leave the counter below the number of reported
    // commits, so a lost update shows here even when the commit count is right.
    EXPECT_EQ(Read(Client()->Ref("counters/c1")), kClients * kIncrements)
        << "every commit counted once (" << gaveUp.load() << " tries gave up and were started again)";
}

TEST_F(EndToEndTest, AnAbortedTransactionLeavesTheValueAndReportsItNotCommitted) {
    auto client = Client();
    ASSERT_TRUE(Write([&](auto done) { client->Ref("match/en_US/u1").SetValue(2, done); }).IsOk());
    Await<std::pair<bool, std::string>> outcome;
    // The matchmaking force step: empty counts as 1, 2 stays (abort), else 2.
    client->Ref("match/en_US/u1")
        .RunTransaction(
            [](const json& current) -> std::optional<json> {
                // An empty optional aborts the transaction, whereas a JSON null inside it would be
                // a value. The stored 2 takes this branch.
                if (current == 2) return std::nullopt;
                return current.is_null() ? 1 : 2;
            },
            [&](const DatabaseError& error, bool committed, const DataSnapshot& s) {
                // Holds the error code or the value, so the expected "2" shows both that an abort
                // is not an error and that the snapshot carries the value that was left in place.
                outcome.Set({committed, error ? error.Code() : s.GetRawJsonValue()});
            });
    auto result = outcome.Get();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->first);
    EXPECT_EQ(result->second, "2");
    EXPECT_EQ(Read(client->Ref("match/en_US/u1")), 2);
}

TEST_F(EndToEndTest, ListenersOnAParentAndItsChildBothFollowWritesFromAnotherClient) {
    auto watcher = Client();
    auto writer = Client();
    Collect<std::string> parent, child;
    auto parentListener =
        watcher->Ref("g").AddValueListener([&](const DataSnapshot& s) { parent.Add(s.GetRawJsonValue()); });
    auto childListener =
        watcher->Ref("g/p1").AddValueListener([&](const DataSnapshot& s) { child.Add(s.GetRawJsonValue()); });
    // Both places are empty at first, and that is itself reported as null. Waiting for it makes
    // the exact lists below predictable.
    parent.WaitForCount(1);
    child.WaitForCount(1);
    ASSERT_TRUE(Write([&](auto done) { writer->Ref("g/p1").SetValue(5, done); }).IsOk());
    ASSERT_TRUE(Write([&](auto done) { writer->Ref("g/p2").SetValue(6, done); }).IsOk());
    EXPECT_EQ(parent.WaitForCount(3), (std::vector<std::string>{"null", R"({"p1":5})", R"({"p1":5,"p2":6})"}));
    // The write to p2 reaches the parent's listener but must not give the child's listener a
    // further report, so two entries are the whole list.
    EXPECT_EQ(child.WaitForCount(2), (std::vector<std::string>{"null", "5"}));
    parentListener.Remove();
    childListener.Remove();
}

TEST_F(EndToEndTest, AfterAServiceRestartDataIsIntactListensResumeAndOfflineWritesArrive) {
    auto client = Client();
    ASSERT_TRUE(Write([&](auto done) { client->Ref("r").SetValue({{"v", 1}, {"keep", "yes"}}, done); }).IsOk());
    Collect<std::string> values;
    auto listener = client->Ref("r/v").AddValueListener([&](const DataSnapshot& s) { values.Add(s.GetRawJsonValue()); });
    values.WaitForCount(1);
    Collect<bool> connection;
    client->AddConnectionListener([&](bool up) { connection.Add(up); });
    connection.WaitForCount(1);

    server.Stop();
    // Waits for the client to notice the loss, so that the next write is really made while it is
    // offline.
    connection.WaitUntil([](const std::vector<bool>& v) { return !v.empty() && !v.back(); });
    Await<DatabaseError> offlineWrite;
    client->Ref("r/v").SetValue(2, [&](const DatabaseError& e) { offlineWrite.Set(e); });
    // This is checked before the service is back, so the 2 can only come from the client's own
    // view.
    EXPECT_EQ(values.WaitForCount(2), (std::vector<std::string>{"1", "2"})) << "the own write shows at once";

    std::string error;
    // The client keeps the address it was created with, so the restarted process has to answer at
    // the same one.
    ASSERT_TRUE(server.Start(&error)) << error;
    // The write was made once, while offline, and is not repeated by the test; its completion
    // shows that the client held it and sent it after reconnecting.
    ASSERT_TRUE(offlineWrite.Get());
    EXPECT_TRUE(offlineWrite.Get()->IsOk()) << offlineWrite.Get()->Message();

    auto other = Client();
    EXPECT_EQ(Read(other->Ref("r")), json::parse(R"({"v":2,"keep":"yes"})"));
    // The first client has neither added its listener again nor set its token again, so it hears
    // of the 3 only if it restored both by itself.
    ASSERT_TRUE(Write([&](auto done) { other->Ref("r/v").SetValue(3, done); }).IsOk());
    EXPECT_EQ(values.WaitForCount(3), (std::vector<std::string>{"1", "2", "3"})) << "the listen was sent again";
    listener.Remove();
}

TEST_F(EndToEndTest, WithoutValidCredentialsWritesAndListensAreRefusedAndTheTokenIsNotLogged) {
    Collect<std::string> log;
    // The line is copied into a string because a string_view does not keep the text alive after
    // the callback returns. Both clients below share these options, so their lines land in one
    // list.
    const ClientOptions options = cloudtest::TestOptions(
        server.Url(), [&](cloud::client::ClientLogLevel, std::string_view line) { log.Add(std::string(line)); });
    auto anonymous = DatabaseClient::Create(options);
    anonymous->Connect();
    DatabaseError written = Write([&](auto done) { anonymous->Ref("Users/u1/gameId").SetValue("g", done); });
    EXPECT_EQ(written.Code(), "PERMISSION_DENIED");
    Await<DatabaseError> cancelled;
    auto listener = anonymous->Ref("Users/u1").AddValueListener([](const DataSnapshot&) {},
                                                                [&](const DatabaseError& e) { cancelled.Set(e); });
    ASSERT_TRUE(cancelled.Get());
    // The code is in lower case for a refused listen and in upper case for a refused write; code
    // that compares codes must allow for both.
    EXPECT_EQ(cancelled.Get()->Code(), "permission_denied");
    EXPECT_EQ(cancelled.Get()->Message(),
              "permission_denied at /Users/u1: Client doesn't have permission to access the desired data.");
    // A refusal ends the listener by itself, without a call to Remove().
    EXPECT_FALSE(listener.IsActive());

    const std::string secret = "not-the-token-" + server.Token().substr(0, 4);
    auto wrong = DatabaseClient::Create(options);
    wrong->SetAuthToken(secret);
    wrong->Connect();
    // Waiting for the refusal makes the search below meaningful: by then the token has been sent
    // and answered, and the lines of that exchange are in the list.
    std::vector<std::string> lines =
        log.WaitUntil([](const std::vector<std::string>& v) {
            return std::any_of(v.begin(), v.end(), [](const std::string& l) { return l.find("auth refused") != std::string::npos; });
        });
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("auth refused") != std::string::npos; }));
    for (const std::string& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(EndToEndTest, TheHelloClockIsExposedForTheGamesServerClock) {
    auto client = Client();
    Collect<bool> connection;
    client->AddConnectionListener([&](bool up) { connection.Add(up); });
    // The service's clock comes with the hello, so the time is read only once the connection is
    // reported as up.
    connection.WaitUntil([](const std::vector<bool>& v) { return !v.empty() && v.back(); });
    const cloud::client::ServerTimeInfo time = client->ServerTime();
    ASSERT_TRUE(time.known);
    EXPECT_NEAR(static_cast<double>(time.serverTimeMs), static_cast<double>(NowMs()), 60000.0);
    // Service and test run on one machine and share its clock, so the offset must be close to
    // zero.
    EXPECT_NEAR(static_cast<double>(time.offsetMs), 0.0, 60000.0);
}

}  // namespace
