// The protocol as a raw client sees it: ordering rules, statuses, limits,
// and hostile input that must never bring the server down.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "RawClient.h"
#include "ServerFixture.h"
#include "cloud/server/ServerClock.h"

namespace {

using nlohmann::json;

// After anything hostile, a well-behaved client still gets served.
void expectServerHealthy(ServerFixture& f) {
    // Goes through handshake, authentication and a write on a new connection, so it notices both a
    // dead server and one that no longer accepts. A failed ASSERT here leaves only this helper;
    // the calling test carries on.
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    client.request(1, "p", {{"p", "/health"}, {"d", 1}});
    const auto reply = client.awaitReply(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["s"], "ok");
}

TEST(ServerProtocol, HandshakeAndPing) {
    ServerFixture f;
    ASSERT_TRUE(f.started) << f.startError;
    RawClient client(f.port());
    const auto& hello = client.hello();
    EXPECT_EQ(hello["t"], "c");
    EXPECT_EQ(hello["d"]["t"], "h");
    EXPECT_EQ(hello["d"]["d"]["v"], "5");
    EXPECT_EQ(hello["d"]["d"]["h"], "127.0.0.1:" + std::to_string(f.port()));
    EXPECT_FALSE(hello["d"]["d"]["s"].get<std::string>().empty());
    // Both values are in milliseconds, so the greeting may differ from the local clock by up to a
    // minute.
    EXPECT_NEAR(hello["d"]["d"]["ts"].get<double>(), static_cast<double>(cloud::ServerClock::realNowMs()), 60000);
    client.sendFrame("0");  // keepalive: no answer
    client.sendFrame(R"({"t":"c","d":{"t":"p","d":{}}})");
    // This also proves the keepalive's silence: an answer to "0" would have been queued first and
    // read here in place of the pong.
    EXPECT_EQ(json::parse(*client.readFrame()), json::parse(R"({"t":"c","d":{"t":"o","d":{}}})"));
}

TEST(ServerProtocol, ListenDataComesBeforeOkAndWritesPushBeforeTheirAck) {
    ServerFixture f;
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    // Pipelined without waiting, as the SDK does.
    client.request(1, "p", {{"p", "/g/s"}, {"d", {{"r", 3}}}});
    client.request(2, "q", {{"p", "/g"}, {"h", ""}});
    client.request(3, "m", {{"p", "/g"}, {"d", {{"s/r", 5}, {"t", 1}}}});
    // Collects the pushes read while waiting for a reply. Listen data sent after its ok would be
    // missing from the count of one below.
    std::vector<json> pushes;
    ASSERT_EQ((*client.awaitReply(1, &pushes))["s"], "ok");
    ASSERT_EQ((*client.awaitReply(2, &pushes))["s"], "ok");
    ASSERT_EQ(pushes.size(), 1u);
    // The write went to /g/s, so the listen one level up at /g sees the value nested under "s".
    EXPECT_EQ(pushes[0]["d"]["b"], json::parse(R"({"p":"g","d":{"s":{"r":3}}})"));
    // Emptied so that the next count covers only what arrives between the ok of the listen and the
    // ok of the merge.
    pushes.clear();
    ASSERT_EQ((*client.awaitReply(3, &pushes))["s"], "ok");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0]["d"]["a"], "m");
    // A merge is pushed with its keys as the writer sent them: "s/r" stays one path key and is not
    // unfolded into nested objects.
    EXPECT_EQ(pushes[0]["d"]["b"], json::parse(R"({"p":"g","d":{"s/r":5,"t":1}})"));
}

TEST(ServerProtocol, StatusesForBadRequests) {
    cloud::ServerSettings settings;
    // Two listens fill the quota, which the last five rows of the table rely on.
    settings.maxListensPerConnection = 2;
    ServerFixture f(settings);
    RawClient client(f.port());
    // Sent before authentication on purpose. Neither this refusal nor the wrong token closes the
    // connection, since the same client authenticates afterwards.
    client.request(1, "p", {{"p", "/x"}, {"d", 1}});
    EXPECT_EQ((*client.awaitReply(1))["s"], "permission_denied");
    client.request(2, "gauth", {{"cred", "not-the-token"}});
    EXPECT_EQ((*client.awaitReply(2))["s"], "invalid_token");
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    struct Case { const char* action; json body; const char* status; };
    // The rows share one connection, so their order matters at the end: /l1 and /l2 take both
    // listen places, /l3 is refused, "n" gives up /l1, and the same request for /l3 then succeeds.
    // The merge of "a" with "a/b" is refused because one path lies inside the other. A hash of the
    // wrong type is invalid_request, while a string that does not match the data is datastale.
    const Case cases[] = {
        {"p", {{"p", "/a.b"}, {"d", 1}}, "invalid_request"},
        {"p", {{"p", "/k/" + std::string(769, 'k')}, {"d", 1}}, "invalid_request"},
        {"p", {{"p", "/x"}, {"d", {{std::string(800, 'k'), 1}}}}, "invalid_request"},
        {"p", {{"d", 1}}, "invalid_request"},
        {"p", {{"p", 5}, {"d", 1}}, "invalid_request"},
        {"p", {{"p", "/x"}, {"d", 1}, {"h", 5}}, "invalid_request"},
        {"p", {{"p", "/x"}, {"d", {{".sv", "nope"}}}}, "invalid_request"},
        {"m", {{"p", "/x"}, {"d", 5}}, "invalid_request"},
        {"m", {{"p", "/x"}, {"d", {{"a", 1}, {"a/b", 2}}}}, "invalid_request"},
        {"p", {{"p", "/x"}, {"d", 1}, {"h", "bogus"}}, "datastale"},
        {"zz", json::object(), "invalid_request"},
        {"o", {{"p", "/x"}, {"d", 1}}, "not_supported"},
        {"q", {{"p", "/l1"}, {"h", ""}}, "ok"},
        {"q", {{"p", "/l2"}, {"h", ""}}, "ok"},
        {"q", {{"p", "/l3"}, {"h", ""}}, "limit_exceeded"},
        {"n", {{"p", "/l1"}}, "ok"},
        {"q", {{"p", "/l3"}, {"h", ""}}, "ok"},
    };
    // Starts above the numbers used earlier, so no reply can be mistaken for one of those.
    std::int64_t r = 10;
    for (const auto& c : cases) {
        client.request(r, c.action, c.body);
        const auto reply = client.awaitReply(r);
        ASSERT_TRUE(reply) << c.action << " " << c.body.dump().substr(0, 80);
        EXPECT_EQ((*reply)["s"], c.status) << c.action << " " << c.body.dump().substr(0, 80);
        ++r;
    }
}

TEST(ServerProtocol, MalformedFramesCloseTheConnectionWithALogLine) {
    ServerFixture f;
    // Covers text that does not parse, a wrong top-level type, missing fields, a request number
    // sent as a string, an unknown type, and bytes that are never valid UTF-8.
    const std::string frames[] = {
        "{not json", "[]", R"({"t":"d"})", R"({"t":"d","d":{"a":"p"}})", R"({"t":"d","d":{"r":"1","a":"p"}})",
        R"({"t":"x","d":{}})", std::string(3, '\xff'),
    };
    for (const auto& frame : frames) {
        // Each frame costs its connection, so the next one needs a new client.
        RawClient client(f.port());
        client.sendFrame(frame);
        EXPECT_TRUE(client.closedByServer()) << frame;
    }
    EXPECT_TRUE(f.logged("event=connection_drop"));
    expectServerHealthy(f);
}

TEST(ServerProtocol, OversizedMessagesAreRefused) {
    cloud::ServerSettings settings;
    settings.maxMessageBytes = 4096;
    ServerFixture f(settings);
    {
        RawClient client(f.port());
        // Well-formed JSON whose 5000-byte string alone exceeds the 4096 limit, so its syntax
        // gives no reason to close.
        client.sendFrame(R"({"t":"d","d":{"r":1,"a":"p","b":{"p":"/x","d":")" + std::string(5000, 'x') + "\"}}}");
        EXPECT_TRUE(client.closedByServer());
    }
    {
        RawClient client(f.port());
        // Announces a message in three parts. Each part of 3000 bytes fits the limit but two make
        // 6000, and the close is expected without the third ever being sent.
        client.sendFrame("3");
        client.sendFrame(std::string(3000, 'x'));
        client.sendFrame(std::string(3000, 'x'));
        EXPECT_TRUE(client.closedByServer());
    }
    expectServerHealthy(f);
}

TEST(ServerProtocol, RandomAndTruncatedFramesNeverCrashTheServer) {
    ServerFixture f;
    // The fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    const std::string valid = R"({"t":"d","d":{"r":1,"a":"m","b":{"p":"/f","d":{"a/b":[1,{"c":null}],"x":{".sv":"timestamp"}}}}})";
    // Mostly JSON punctuation and protocol letters, plus a control character and the two bytes of
    // one UTF-8 letter, which are drawn singly and so often form broken text.
    const char alphabet[] = "{}[]\":,0123456789abtdrpqmnsh.$/\\ \x01\xc3\xa9";
    for (int round = 0; round < 60; ++round) {
        // A bad frame can end the connection, so each round opens another to keep later frames
        // reaching the server.
        RawClient client(f.port());
        client.authenticate(f.server->devToken());
        for (int i = 0; i < 20; ++i) {
            std::string frame;
            switch (rng() % 3) {
                // The length is at most one less than the full size, so this frame is always cut
                // short, possibly to nothing.
                case 0: frame = valid.substr(0, rng() % valid.size()); break;
                case 1:
                    frame = valid;
                    // The minus one keeps the string's terminating null out of the draw.
                    for (int k = 0; k < 3; ++k) frame[rng() % frame.size()] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                default:
                    frame.resize(rng() % 40);
                    for (auto& c : frame) c = alphabet[rng() % (sizeof alphabet - 1)];
            }
            client.sendFrame(frame);
        }
    }
    expectServerHealthy(f);
}

TEST(ServerProtocol, DeepNestingAndHugeKeysGetAnError) {
    ServerFixture f;
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    // Built as text, so the test never has to hold or serialise a json value 200000 levels deep
    // itself.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    client.sendFrame(R"({"t":"d","d":{"r":1,"a":"p","b":{"p":"/x","d":)" + deep + "}}}");
    // Excessive depth is answered, unlike a malformed frame: the connection must survive, as
    // requests 2 and 3 use it too.
    EXPECT_EQ((*client.awaitReply(1))["s"], "invalid_request");
    std::string wrapped;
    for (int i = 0; i < 50000; ++i) wrapped += R"({"a":)";
    wrapped += "1" + std::string(50000, '}');
    client.sendFrame(R"({"t":"d","d":{"r":2,"a":"m","b":{"p":"/x","d":{"k":)" + wrapped + "}}}}");
    EXPECT_EQ((*client.awaitReply(2))["s"], "invalid_request");
    client.request(3, "m", {{"p", "/x"}, {"d", {{std::string(1 << 20, 'k'), 1}}}});
    EXPECT_EQ((*client.awaitReply(3))["s"], "invalid_request");
    expectServerHealthy(f);
}

TEST(ServerProtocol, ASlowClientIsDroppedNotBuffered) {
    cloud::ServerSettings settings;
    // As large as one chunk below, so a single undelivered push already exceeds it once the socket
    // buffers are full.
    settings.maxSendQueueBytes = 256 * 1024;
    ServerFixture f(settings);
    RawClient slow(f.port());
    ASSERT_TRUE(slow.authenticate(f.server->devToken()));
    slow.request(1, "q", {{"p", "/flood"}, {"h", ""}});
    // The listen has to be in place before the flood, or the first writes would push nothing to
    // this client.
    ASSERT_TRUE(slow.awaitReply(1));
    // The slow client stops reading; the writer floods its listen.
    RawClient writer(f.port());
    ASSERT_TRUE(writer.authenticate(f.server->devToken()));
    const std::string chunk(256 * 1024, 'z');
    // How much the system's socket buffers absorb varies, so the loop runs until the log reports
    // the drop, giving up after 200 writes, about 50 MiB.
    for (int i = 0; i < 200 && !f.logged("slow client"); ++i) {
        // The appended index makes each value differ from the last, so each write is a real
        // change.
        writer.request(i + 1, "p", {{"p", "/flood/v"}, {"d", chunk + std::to_string(i)}});
        // The writer must get its ok each time, even while the listener is stuck.
        ASSERT_TRUE(writer.awaitReply(i + 1));
    }
    EXPECT_TRUE(f.logged("slow client"));
    expectServerHealthy(f);
}

TEST(ServerProtocol, WrongPathOrVersionIsNotUpgraded) {
    ServerFixture f;
    // The client's constructor throws when the upgrade is refused. The second path differs in its
    // version, 4 where the greeting reports 5.
    EXPECT_ANY_THROW(RawClient(f.port(), "/other"));
    EXPECT_ANY_THROW(RawClient(f.port(), "/.ws?v=4"));
    expectServerHealthy(f);
}

}  // namespace
