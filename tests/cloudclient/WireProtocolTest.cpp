// What the client puts on the wire and how it reacts to what comes back,
// against a scripted peer: frame splitting, count frames, request ids,
// re-sending after a reconnect, transaction retries, refusals and hostile
// input.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <string>

#include "Await.h"
#include "ScriptedPeer.h"
#include "cloud/client/DatabaseClient.h"
#include "cloud/common/Node.h"
#include "cloud/common/NodeHash.h"

namespace {

using cloud::client::ClientLogLevel;
using cloud::client::ClientOptions;
using cloud::client::DatabaseClient;
using cloud::client::DatabaseError;
using cloud::client::DataSnapshot;
using cloudtest::Await;
using cloudtest::Collect;
using cloudtest::ScriptedPeer;
using nlohmann::json;

// Uses the library's own nodeHash, so the tests check which value the client hashed and not the
// hash algorithm.
std::string HashOf(const json& value) {
    return cloud::nodeHash(*cloud::Node::fromJson(value, cloud::TreeLimits{}, 0, nullptr));
}

// A message without an action gives an empty string, but "d" must be present: operator[] on a
// const json has no fallback for a missing key.
std::string Action(const ScriptedPeer::Received& r) { return r.message["d"].value("a", std::string()); }
std::uint64_t RequestId(const ScriptedPeer::Received& r) { return r.message["d"]["r"].get<std::uint64_t>(); }
// The reference points into r, so it must not outlive it. Used on a temporary, it holds until the
// end of that full expression.
const json& Body(const ScriptedPeer::Received& r) { return r.message["d"]["b"]; }

// Listens get their data and an ok; everything else gets a plain ok.
ScriptedPeer::Reply ServeWith(const ScriptedPeer::Received& r, const json& data) {
    // A listen names its path as "/c" while data messages use "c", so the slash is cut off. The
    // data has to precede the ok, because the client reports its first value when the ok arrives.
    if (Action(r) == "q") {
        return {{ScriptedPeer::Data(Body(r)["p"].get<std::string>().substr(1), data), ScriptedPeer::Ok(RequestId(r))}};
    }
    return {{ScriptedPeer::Ok(RequestId(r))}};
}

// Bundles the arguments of a transaction's completion callback, so that a test can wait for them
// as one value.
struct Outcome {
    DatabaseError error;
    bool committed = false;
    std::string value;
};

class WireProtocolTest : public ::testing::Test {
protected:
    // Returns a client that is already connecting. Its log callback writes to the fixture's
    // warnings, so the client must not outlive the fixture; the tests keep it as a local.
    std::unique_ptr<DatabaseClient> MakeClient(ScriptedPeer& peer, int maxTries = 25) {
        ClientOptions options = cloudtest::TestOptions(peer.Url(), [this](ClientLogLevel level, std::string_view line) {
            // Info lines are left out, so a count of warnings is not inflated by ordinary progress
            // messages.
            if (level != ClientLogLevel::Info) warnings.Add(std::string(line));
        });
        options.transactionMaxTries = maxTries;
        std::unique_ptr<DatabaseClient> client = DatabaseClient::Create(options);
        client->Connect();
        return client;
    }

    // Captures the Await by reference: it has to stay alive until the callback has run.
    static std::function<void(const DatabaseError&)> Into(Await<DatabaseError>& await) {
        return [&await](const DatabaseError& error) { await.Set(error); };
    }

    Collect<std::string> warnings;
};

TEST_F(WireProtocolTest, LongMessagesGoOutAsACountFrameAndPiecesThatKeepCharactersWhole) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) { return ServeWith(r, nullptr); });
    auto client = MakeClient(peer);
    // The emoji straddles the first piece boundary if pieces were cut blindly.
    const std::string text = std::string(16370, 'x') + "\xF0\x9F\x98\x80" + std::string(25000, 'y');
    Await<DatabaseError> big, small;
    client->Ref("big").SetValue(text, Into(big));
    ASSERT_TRUE(big.Get());
    EXPECT_TRUE(big.Get()->IsOk());
    client->Ref("small").SetValue(1, Into(small));
    ASSERT_TRUE(small.Get());

    std::vector<ScriptedPeer::Received> messages = peer.Messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::vector<std::string>& frames = messages[0].frames;
    // The text alone is 16370 + 4 + 25000 = 41374 bytes. Two pieces of 16384 hold only 32768, so
    // at least three are needed, plus the count frame in front.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], std::to_string(frames.size() - 1));
    // The size is an upper limit and not an exact length, since a piece may end early to keep a
    // character whole.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_LE(frames[i].size(), 16384u) << "piece " << i;
    EXPECT_EQ(Body(messages[0])["d"], text) << "the pieces join to the whole message";
    // A message that fits in one piece goes out alone, with no count frame.
    EXPECT_EQ(messages[1].frames.size(), 1u);
    EXPECT_EQ(Body(messages[1]), json::parse(R"({"p":"/small","d":1})"));
    EXPECT_GT(client->FramesSent(), frames.size());
}

TEST_F(WireProtocolTest, AcceptsACountFrameBeforeEveryIncomingMessage) {
    ScriptedPeer peer(
        [](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
            // A get is answered within the ok itself, with the value as its body, and no separate
            // data message is sent.
            return {{ScriptedPeer::Ok(RequestId(r), {{"a", 1}})}};
        },
        /*countFrameBeforeEveryMessage=*/true);
    auto client = MakeClient(peer);
    Await<std::string> got;
    client->Ref("g").GetValue([&](const DatabaseError& error, const DataSnapshot& s) {
        got.Set(error ? error.Code() : s.GetRawJsonValue());
    });
    EXPECT_EQ(got.Get(), R"({"a":1})");
    ASSERT_TRUE(peer.WaitForMessages(1));
    EXPECT_EQ(Body(peer.Messages()[0]), json::parse(R"({"p":"/g","q":{}})"));
}

TEST_F(WireProtocolTest, AfterAReconnectItSignsInAgainAndResendsListensWithTheirHashAndUnackedWrites) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
        // The first connection drops on the write without an answer, so the client cannot know
        // whether it was stored and has to send it again.
        if (r.connection == 0 && Action(r) == "p") return {{}, /*drop=*/true};  // lost before the ack
        if (r.connection == 1 && Action(r) == "q") return {{ScriptedPeer::Ok(RequestId(r))}};  // hash matched
        // The stored value is sent ahead of the ok. When the client then drops its pending write,
        // the service value beneath is already 11 and the listener sees no step back to 10.
        if (r.connection == 1 && Action(r) == "p") {
            return {{ScriptedPeer::Data("c", Body(r)["d"]), ScriptedPeer::Ok(RequestId(r))}};
        }
        return ServeWith(r, 10);
    });
    auto client = MakeClient(peer);
    client->SetAuthToken("token-1");
    Collect<std::string> values;
    auto listener = client->Ref("c").AddValueListener([&](const DataSnapshot& s) { values.Add(s.GetRawJsonValue()); });
    // The write must wait for the first value. This fixes the order of listen and write in the
    // checks below, and gives the client a cached value to hash when it reconnects.
    values.WaitForCount(1);
    Await<DatabaseError> written;
    client->Ref("c").SetValue(11, Into(written));
    ASSERT_TRUE(written.Get());
    EXPECT_TRUE(written.Get()->IsOk());
    // Sending the write twice must not complete it twice.
    EXPECT_EQ(written.Calls(), 1);

    std::vector<std::string> firstActions, secondActions;
    std::uint64_t lastId = 0;
    for (const auto& r : peer.Messages()) {
        (r.connection == 0 ? firstActions : secondActions).push_back(Action(r));
        EXPECT_GT(RequestId(r), lastId) << "request ids keep counting across connections";
        lastId = RequestId(r);
        if (r.connection != 1) continue;
        if (Action(r) == "auth") {
            EXPECT_EQ(Body(r)["cred"], "token-1");
        } else if (Action(r) == "q") {
            // The hash covers the service's value 10, although the view already shows the pending
            // 11. Hashing the view would claim data that the service never sent.
            EXPECT_EQ(Body(r)["h"], HashOf(10));
        } else if (Action(r) == "p") {
            EXPECT_EQ(Body(r)["d"], 11);
        }
    }
    EXPECT_EQ(firstActions, (std::vector<std::string>{"auth", "q", "p"}));
    EXPECT_EQ(secondActions, (std::vector<std::string>{"auth", "q", "p"}));
    EXPECT_EQ(values.Values(), (std::vector<std::string>{"10", "11"}));
    listener.Remove();
}

TEST_F(WireProtocolTest, TransactionRetriesOnStaleDataWithTheNewHashAndGivesUpAfterTheLimit) {
    struct Case {
        const char* name;
        int staleReplies;  // how many tries the peer refuses
        int maxTries;
        bool committed;
        const char* errorCode;
    };
    // In the first case the stored value goes from 10 to 15 during the one refusal, and the retry
    // commits 16. In the second, 100 refusals far exceed the limit of 3 tries, so the client must
    // stop by itself.
    const std::vector<Case> cases = {
        {"commits on the second try", 1, 25, true, ""},
        {"gives up after the limit", 100, 3, false, "maxretry"},
    };
    for (const Case& c : cases) {
        std::atomic<int> stored{10};
        std::atomic<int> refusals{0};
        ScriptedPeer peer([&](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
            if (Action(r) != "p") return ServeWith(r, stored.load());
            // The hash tells which value the client computed from. A try based on an older value
            // is refused here without using up one of the planned refusals.
            if (Body(r)["h"] != HashOf(stored.load())) {
                return {{ScriptedPeer::Status(RequestId(r), "datastale", "Transaction hash does not match")}};
            }
            // The old count is compared: with staleReplies 1, the first try sees 0 < 1 and is
            // refused, the second sees 1 < 1 and passes. The value changes before the reply is
            // built, so the data sent is the 15 that the next try must hash.
            if (refusals++ < c.staleReplies) {  // someone else got there first
                stored += 5;
                return {{ScriptedPeer::Data("c", stored.load()),
                         ScriptedPeer::Status(RequestId(r), "datastale", "Transaction hash does not match")}};
            }
            stored = Body(r)["d"].get<int>();
            return {{ScriptedPeer::Data("c", stored.load()), ScriptedPeer::Ok(RequestId(r))}};
        });
        auto client = MakeClient(peer, c.maxTries);
        Await<Outcome> outcome;
        std::atomic<int> runs{0};
        client->Ref("c").RunTransaction(
            [&](const json& current) -> std::optional<json> {
                ++runs;
                // get<int>() throws on null, so the test also relies on the function first being
                // run with the fetched value and not with an empty guess.
                return current.get<int>() + 1;
            },
            [&](const DatabaseError& error, bool committed, const DataSnapshot& s) {
                outcome.Set({error, committed, s.GetRawJsonValue()});
            });
        std::optional<Outcome> result = outcome.Get();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->committed, c.committed) << c.name;
        EXPECT_EQ(result->error.Code(), c.errorCode) << c.name;
        if (c.committed) {
            EXPECT_EQ(result->value, "16") << c.name << ": ran again on the newer value 15";
            EXPECT_EQ(runs.load(), 2) << c.name;
        } else {
            // The first run counts as a try, so a limit of 3 means three runs and not three
            // retries.
            EXPECT_EQ(runs.load(), c.maxTries) << c.name;
        }
    }
}

TEST_F(WireProtocolTest, AnAbortedTransactionSendsNoWriteAndReportsTheCurrentValue) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) { return ServeWith(r, 2); });
    auto client = MakeClient(peer);
    Await<Outcome> outcome;
    client->Ref("match/en/u1").RunTransaction(
        [](const json& current) -> std::optional<json> {
            // The peer serves 2, so the function gives up with nullopt and no value to write is
            // returned.
            if (current == 2) return std::nullopt;
            return 2;
        },
        [&](const DatabaseError& error, bool committed, const DataSnapshot& s) {
            outcome.Set({error, committed, s.GetRawJsonValue()});
        });
    std::optional<Outcome> result = outcome.Get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->error.IsOk());
    EXPECT_FALSE(result->committed);
    EXPECT_EQ(result->value, "2");
    // The end of the temporary listen may reach the peer after the result was reported, so the
    // test waits for it before reading the messages.
    ASSERT_TRUE(peer.WaitForMessages(2));
    std::vector<std::string> actions;
    for (const auto& r : peer.Messages()) actions.push_back(Action(r));
    EXPECT_EQ(actions, (std::vector<std::string>{"q", "n"})) << "only the temporary listen goes out";
}

TEST_F(WireProtocolTest, WorkInFlightWhenTheConnectionDropsFailsWithDisconnect) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
        // Listens are still served on the first connection. The transaction thus gets its value 1,
        // computes 2 and has its write in flight when the drop comes.
        if (r.connection == 0 && (Action(r) == "p" || Action(r) == "g")) return {{}, /*drop=*/true};
        return ServeWith(r, 1);
    });
    auto client = MakeClient(peer);
    Await<Outcome> transaction;
    client->Ref("t").RunTransaction([](const json& v) -> std::optional<json> { return v.get<int>() + 1; },
                                    [&](const DatabaseError& error, bool committed, const DataSnapshot&) {
                                        transaction.Set({error, committed, ""});
                                    });
    std::optional<Outcome> result = transaction.Get();
    ASSERT_TRUE(result);
    // A plain SetValue is sent again after a reconnect, but a transaction ends here: its write may
    // or may not have been stored, so running it again could count twice.
    EXPECT_EQ(result->error.Code(), "disconnect");
    EXPECT_FALSE(result->committed);

    Await<std::string> get;
    // An empty code means success. If no answer came at all, Get() would hold no value and would
    // not compare equal to it.
    client->Ref("other").GetValue([&](const DatabaseError& error, const DataSnapshot&) { get.Set(error.Code()); });
    EXPECT_EQ(get.Get(), "");  // the second connection answers the get
}

TEST_F(WireProtocolTest, ARefusedWriteReportsTheServiceStatusAndRevertsTheListenerView) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
        // The peer sends the status in lower case. The checks below expect the client to report it
        // in upper case and to put it in front of the message.
        if (Action(r) == "p") return {{ScriptedPeer::Status(RequestId(r), "permission_denied", "Permission denied")}};
        return ServeWith(r, "old");
    });
    auto client = MakeClient(peer);
    Collect<std::string> values;
    auto listener = client->Ref("u").AddValueListener([&](const DataSnapshot& s) { values.Add(s.GetRawJsonValue()); });
    // Without this wait the write could cover the location before the listen is answered, and
    // "new" would be the first value seen.
    values.WaitForCount(1);
    Await<DatabaseError> written;
    client->Ref("u").SetValue("new", Into(written));
    ASSERT_TRUE(written.Get());
    EXPECT_EQ(written.Get()->Code(), "PERMISSION_DENIED");
    EXPECT_EQ(written.Get()->Message(), "PERMISSION_DENIED: Permission denied");
    // The peer sends no data with the refusal, so the third value can only come from the client
    // taking back its own write.
    EXPECT_EQ(values.WaitForCount(3), (std::vector<std::string>{R"("old")", R"("new")", R"("old")"}));
    listener.Remove();
}

TEST_F(WireProtocolTest, HostileMessagesAreLoggedAndDroppedWhileTheSessionGoesOn) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
        // Only the first listen on the first connection gets the hostile batch. Later requests are
        // served normally, so the session can be seen to recover.
        if (r.connection > 0 || Action(r) != "q") return ServeWith(r, 3);
        // Four bad messages come first: text that is not JSON, a bad path, a bad key in the data,
        // and an answer to request 999, which was never sent. The valid data after them shows that
        // they did not end the session.
        return {{"not json", R"({"t":"d","d":{"a":"d","b":{"p":"c/$bad","d":1}}})",
                 R"({"t":"d","d":{"a":"d","b":{"p":"c","d":{"k.x":1}}}})", R"({"t":"d","d":{"r":999,"b":{"s":"ok"}}})",
                 ScriptedPeer::Data("c", 3), ScriptedPeer::Ok(RequestId(r)),
                 R"({"t":"c","d":{"t":"r","d":"evil.example:1"}})"}};  // the host named is not adopted
    });
    auto client = MakeClient(peer);
    Collect<std::string> values;
    auto listener = client->Ref("c").AddValueListener([&](const DataSnapshot& s) { values.Add(s.GetRawJsonValue()); });
    EXPECT_EQ(values.WaitForCount(1), std::vector<std::string>{"3"});
    // One warning is expected for each of the four bad messages; more are allowed, since the reset
    // may log as well.
    EXPECT_GE(warnings.WaitForCount(4).size(), 4u);
    // The second message is the listen sent again after the reset. It brings the same 3, which
    // must not be reported twice.
    ASSERT_TRUE(peer.WaitForMessages(2));
    EXPECT_EQ(peer.Messages()[1].connection, 1) << "the reset reconnects to the configured address";
    EXPECT_EQ(values.Values(), std::vector<std::string>{"3"});
    listener.Remove();
}

TEST_F(WireProtocolTest, AnIdleConnectionSendsKeepaliveFrames) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) { return ServeWith(r, nullptr); });
    // The options are built here and not in MakeClient because the short interval has to be set
    // before the client is created.
    ClientOptions options = cloudtest::TestOptions(peer.Url());
    options.keepaliveInterval = std::chrono::milliseconds(30);
    auto client = DatabaseClient::Create(options);
    client->Connect();
    Await<DatabaseError> written;
    client->Ref("a").SetValue(1, Into(written));  // traffic arms the keepalive
    ASSERT_TRUE(written.Get());
    const auto deadline = std::chrono::steady_clock::now() + cloudtest::kWait;
    // Waiting for two frames shows that the keepalive repeats and does not fire just once. The
    // deadline ends the loop if none come.
    while (peer.Keepalives() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(peer.Keepalives(), 2);
}

TEST_F(WireProtocolTest, CallbacksRunInlineOnTheIoThreadMayCallTheClientAgain) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
        if (Action(r) == "g") return {{ScriptedPeer::Ok(RequestId(r), "fresh")}};
        if (Action(r) == "p") return {{ScriptedPeer::Data("c", Body(r)["d"]), ScriptedPeer::Ok(RequestId(r))}};
        return ServeWith(r, 1);
    });
    ClientOptions options = cloudtest::TestOptions(peer.Url());
    // Runs each callback directly on the thread that delivers the event. If the client held a lock
    // of its own at that moment, the calls made from inside the listener could deadlock.
    options.executor = [](std::function<void()> task) { task(); };
    auto client = DatabaseClient::Create(options);
    client->Connect();
    Collect<std::string> values;
    Await<std::string> got;
    Await<DatabaseError> written;
    cloud::client::ListenerRegistration listener;
    std::mutex listenerMutex;
    std::unique_lock hold(listenerMutex);  // the first event waits until `listener` is assigned
    listener = client->Ref("c").AddValueListener([&](const DataSnapshot& s) {
        values.Add(s.GetRawJsonValue());
        std::lock_guard lock(listenerMutex);
        // The write that follows changes the same location, and the peer echoes it as data.
        // Neither may reach the listener, as it has been removed by then.
        listener.Remove();  // from inside its own event
        client->Ref("c").SetValue(2, Into(written));
        client->Ref("other").GetValue([&](const DatabaseError& e, const DataSnapshot& g) {
            got.Set(e ? e.Code() : g.GetRawJsonValue());
        });
    });
    // Must come before the waits below: the callback blocks on this mutex, and the get it issues
    // would otherwise never be sent.
    hold.unlock();
    EXPECT_EQ(got.Get(), R"("fresh")");
    ASSERT_TRUE(written.Get());
    EXPECT_TRUE(written.Get()->IsOk());
    EXPECT_EQ(values.Values(), std::vector<std::string>{"1"}) << "a removed listener hears nothing more";
}

TEST_F(WireProtocolTest, BadArgumentsFailWithoutReachingTheWire) {
    ScriptedPeer peer([](const ScriptedPeer::Received& r) { return ServeWith(r, nullptr); });
    auto client = MakeClient(peer);
    // Each case wraps its own call behind one signature, so that methods with different arguments
    // share the loop below.
    struct Case {
        const char* name;
        std::function<void(std::function<void(const DatabaseError&)>)> run;
    };
    const std::vector<Case> cases = {
        {"malformed path", [&](auto done) { client->Ref("a/b.c").SetValue(1, done); }},
        {"bad key in value", [&](auto done) { client->Ref("a").SetValue({{"x$", 1}}, done); }},
        {"unknown server value", [&](auto done) { client->Ref("a").SetValue({{".sv", "later"}}, done); }},
        {"raw text that is not JSON", [&](auto done) { client->Ref("a").SetRawJsonValue("{oops", done); }},
        {"overlapping update paths", [&](auto done) { client->Ref("a").UpdateChildren({{"x", 1}, {"x/y", 2}}, done); }},
        {"invalid UTF-8", [&](auto done) { client->Ref("a").SetValue(std::string("\xff\xfe"), done); }},
    };
    for (const Case& c : cases) {
        Await<DatabaseError> done;
        c.run([&](const DatabaseError& error) { done.Set(error); });
        // Each rejected call must still complete its callback; a caller waiting for the result
        // would otherwise hang.
        ASSERT_TRUE(done.Get()) << c.name;
        EXPECT_EQ(done.Get()->Code(), "invalid_argument") << c.name;
    }
    // This valid write closes the sequence. Messages arrive in the order they were sent, so once
    // it is acknowledged, anything from the bad calls would already be in the peer's list.
    Await<DatabaseError> ok;
    client->Ref("a").SetValue(1, [&](const DatabaseError& error) { ok.Set(error); });
    ASSERT_TRUE(ok.Get());
    std::vector<ScriptedPeer::Received> messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u) << "only the valid write went out";
    EXPECT_EQ(Body(messages[0]), json::parse(R"({"p":"/a","d":1})"));
}

}  // namespace
