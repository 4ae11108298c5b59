// The limits that keep one client from stalling or bloating the service,
// and the fan-out and auth re-checks that keep it correct while connections
// come and go, against a real server on 127.0.0.1. Every attack here is
// bounded in count and time and stops by itself.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "HttpProbe.h"
#include "RawClient.h"
#include "ServerFixture.h"
#include "cloud/common/FrameAssembler.h"
#include "cloud/server/ServerClock.h"

namespace {

using nlohmann::json;
using boost::asio::ip::tcp;

// After anything hostile, a well-behaved client still gets served.
void expectServerHealthy(ServerFixture& f) {
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    client.request(1, "p", {{"p", "/health"}, {"d", 1}});
    const auto reply = client.awaitReply(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["s"], "ok");
}

// A TCP socket that connects and sends nothing.
struct SilentSocket {
    explicit SilentSocket(boost::asio::io_context& io, std::uint16_t port) : socket(io) {
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }
    // True when the server closed it within `seconds`.
    bool closedByServer(int seconds) {
        timeval tv{seconds, 0};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char byte;
        const ssize_t n = ::recv(socket.native_handle(), &byte, 1, 0);  // not asio's: it would wait past the timeout
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }
    tcp::socket socket;
};

// Waits (bounded) until the log has `text`.
bool waitLogged(ServerFixture& f, const std::string& text, int seconds = 10) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (f.logged(text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ServerLimits, SocketsThatNeverUpgradeOrAuthenticateAreClosedByDeadlines) {
    cloud::ServerSettings settings;
    settings.handshakeTimeoutMs = 200;
    settings.authTimeoutMs = 200;
    ServerFixture f(settings);
    ASSERT_TRUE(f.started) << f.startError;
    boost::asio::io_context io;
    SilentSocket silent(io, f.port());
    RawClient upgraded(f.port());
    EXPECT_TRUE(silent.closedByServer(5));
    EXPECT_TRUE(upgraded.closedByServer(5));
    EXPECT_TRUE(f.logged("reason=\"no auth in time\""));
    expectServerHealthy(f);
}

TEST(ServerLimits, UnauthenticatedSocketsCannotLockOutAClientWithAToken) {
    cloud::ServerSettings settings;
    settings.maxConnections = 20;
    ServerFixture f(settings);
    ASSERT_TRUE(f.started) << f.startError;
    // More silent WebSockets and raw sockets than there are slots.
    boost::asio::io_context io;
    std::vector<std::unique_ptr<RawClient>> silentClients;
    std::vector<std::unique_ptr<SilentSocket>> silentSockets;
    for (int i = 0; i < 20; ++i) silentClients.push_back(std::make_unique<RawClient>(f.port()));
    for (int i = 0; i < 15; ++i) silentSockets.push_back(std::make_unique<SilentSocket>(io, f.port()));
    // The oldest of them make room for the newcomer, which signs in and is
    // then safe from eviction.
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    EXPECT_TRUE(silentClients.front()->closedByServer(5));
    for (int i = 0; i < 20; ++i) silentSockets.push_back(std::make_unique<SilentSocket>(io, f.port()));
    client.request(1, "p", {{"p", "/x"}, {"d", 1}});
    const auto reply = client.awaitReply(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["s"], "ok");
    EXPECT_TRUE(f.logged("evicted"));
}

TEST(ServerLimits, ConnectionsPerAddressAreCapped) {
    cloud::ServerSettings settings;
    settings.maxConnectionsPerAddress = 3;
    ServerFixture f(settings);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(f.port()));
        ASSERT_TRUE(clients.back()->authenticate(f.server->devToken()));
    }
    EXPECT_ANY_THROW(RawClient(f.port()));
    EXPECT_TRUE(f.logged("cause=\"per-address limit\""));
    clients.pop_back();  // a closed connection frees its place
    for (int i = 0; i < 500; ++i) {
        try {
            RawClient again(f.port());
            EXPECT_TRUE(again.authenticate(f.server->devToken()));
            return;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the close is still on its way
        }
    }
    ADD_FAILURE() << "the freed place was never given out again";
}

TEST(ServerLimits, MessageSizeDependsOnTheRole) {
    cloud::ServerSettings settings;
    settings.maxUnauthenticatedMessageBytes = 4096;
    settings.maxPlayerMessageBytes = 64 * 1024;
    ServerFixture f(settings);
    ASSERT_TRUE(f.started) << f.startError;
    struct Case { const char* who; std::size_t bytes; bool closes; };
    const Case cases[] = {
        {"nobody", 3000, false}, {"nobody", 20000, true},
        {"player", 50000, false}, {"player", 200000, true},
        {"developer", 200000, false},
    };
    for (const auto& c : cases) {
        RawClient client(f.port());
        const std::string who = c.who;
        if (who == "player") {
            const json account = signUpAnonymously(f.port());
            ASSERT_TRUE(client.authenticate(account["idToken"]));
        } else if (who == "developer") {
            ASSERT_TRUE(client.authenticate(f.server->devToken()));
        }
        // Sent in pieces as the SDK does, so the joined size counts.
        const std::string message =
            json{{"t", "d"}, {"d", {{"r", 1}, {"a", "p"}, {"b", {{"p", "/big"}, {"d", std::string(c.bytes, 'x')}}}}}}.dump();
        for (const auto& frame : cloud::FrameAssembler::split(message, 16384)) client.sendFrame(frame);
        if (c.closes) {
            EXPECT_TRUE(client.closedByServer()) << c.who << " " << c.bytes;
        } else {
            EXPECT_TRUE(client.awaitReply(1)) << c.who << " " << c.bytes;
        }
    }
    expectServerHealthy(f);
}

TEST(ServerLimits, PipelinedRequestsPauseReadingAndAreAllAnswered) {
    cloud::ServerSettings settings;
    settings.maxPendingRequests = 2;
    ServerFixture f(settings);
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    // Every get waits for the journal to take the put before it (the put's
    // completion comes back from the journal thread): a put in the store and
    // a get behind it already reach the bound, so reading pauses.
    const int pairs = 400;
    for (int i = 0; i < pairs; ++i) {
        client.request(2 * i + 1, "p", {{"p", "/pipe/" + std::to_string(i % 10)}, {"d", i}});
        client.request(2 * i + 2, "g", {{"p", "/pipe"}, {"q", json::object()}});
    }
    const auto last = client.awaitReply(2 * pairs);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["s"], "ok");
    EXPECT_TRUE(f.logged("event=reading_paused"));
    EXPECT_FALSE(f.logged("too many pending requests"));
}

TEST(ServerLimits, TheServiceWideSendQueueDropsTheLargestQueues) {
    cloud::ServerSettings settings;
    settings.maxSendQueueBytes = 64u << 20;
    settings.maxTotalSendQueueBytes = 24u << 20;
    ServerFixture f(settings);
    RawClient writer(f.port());
    ASSERT_TRUE(writer.authenticate(f.server->devToken()));
    writer.request(1, "p", {{"p", "/big"}, {"d", std::string(1u << 20, 'b')}});
    ASSERT_TRUE(writer.awaitReply(1));
    // Stalled readers, each asking for far more than the service-wide bound.
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int c = 0; c < 4 && !f.logged("service-wide send queue full"); ++c) {
        stalled.push_back(std::make_unique<RawClient>(f.port()));
        ASSERT_TRUE(stalled.back()->authenticate(f.server->devToken()));
        for (int i = 0; i < 30; ++i) stalled.back()->request(i + 1, "g", {{"p", "/big"}, {"q", json::object()}});
    }
    EXPECT_TRUE(waitLogged(f, "service-wide send queue full"));
    expectServerHealthy(f);
}

TEST(ServerLimits, QueryListensPerLocationAreCapped) {
    cloud::ServerSettings settings;
    settings.maxQueriesPerLocation = 3;
    ServerFixture f(settings);
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    for (int i = 0; i < 4; ++i) {
        client.request(i + 1, "q", {{"p", "/room"}, {"q", {{"l", i + 1}}}, {"t", i + 1}, {"h", ""}});
        const auto reply = client.awaitReply(i + 1);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["s"], i < 3 ? "ok" : "limit_exceeded") << i;
    }
    client.request(9, "q", {{"p", "/room/other"}, {"q", {{"l", 1}}}, {"t", 9}, {"h", ""}});
    EXPECT_EQ((*client.awaitReply(9))["s"], "ok");
}

TEST(ServerLimits, ALoneSurrogateGetsAnErrorAndTheConnectionStays) {
    ServerFixture f;
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    // What JSON.stringify writes for a string holding half a surrogate pair.
    client.sendFrame(R"({"t":"d","d":{"r":1,"a":"p","b":{"p":"/s","d":"a\ud83db"}}})");
    client.sendFrame(R"({"t":"d","d":{"r":2,"a":"m","b":{"p":"/s","d":{"k\udc00":1}}}})");
    client.sendFrame(R"({"t":"d","d":{"r":3,"a":"p","b":{"p":"/s","d":"\\ud83d \ud83d\ude00"}}})");
    const auto first = client.awaitReply(1);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["s"], "invalid_request");
    EXPECT_EQ((*client.awaitReply(2))["s"], "invalid_request");
    EXPECT_EQ((*client.awaitReply(3))["s"], "ok");  // an escaped backslash and a whole pair are fine
    client.request(4, "g", {{"p", "/s"}, {"q", json::object()}});
    EXPECT_EQ((*client.awaitReply(4))["d"], "\\ud83d \xF0\x9F\x98\x80");
}

// A push that overflows one listener's send queue drops that connection in
// the middle of the fan-out; every other listener still gets every change.
TEST(ServerLimits, FanOutSurvivesConnectionsDroppedDuringIt) {
    cloud::ServerSettings settings;
    settings.maxSendQueueBytes = 30000;
    ServerFixture f(settings);
    // Alternate plain listens (sent only what changed) and query listens
    // (sent the whole location, which outgrows the send queue).
    std::vector<std::unique_ptr<RawClient>> listeners;
    for (int i = 0; i < 6; ++i) {
        listeners.push_back(std::make_unique<RawClient>(f.port()));
        auto& l = *listeners.back();
        ASSERT_TRUE(l.authenticate(f.server->devToken()));
        if (i % 2 == 0) {
            l.request(1, "q", {{"p", "/room"}, {"h", ""}});
        } else {
            l.request(1, "q", {{"p", "/room"}, {"q", {{"l", 10}}}, {"t", 1}, {"h", ""}});
        }
        ASSERT_TRUE(l.awaitReply(1));
    }
    RawClient writer(f.port());
    ASSERT_TRUE(writer.authenticate(f.server->devToken()));
    for (int w = 0; w < 4; ++w) {
        const std::string key = "k" + std::to_string(w);
        writer.request(w + 1, "p", {{"p", "/room/" + key}, {"d", std::string(9000, 'a' + w)}});
        ASSERT_TRUE(writer.awaitReply(w + 1));
        for (int i = 0; i < 6; i += 2) {
            const auto frame = listeners[i]->readFrame(5);
            ASSERT_TRUE(frame) << "listener " << i << " missed write " << w;
            EXPECT_EQ(json::parse(*frame)["d"]["b"]["p"], "room/" + key) << "listener " << i;
        }
    }
    EXPECT_TRUE(waitLogged(f, "slow client"));
    expectServerHealthy(f);
}

class AuthRecheck : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::ServerSettings settings;
        settings.testClock = true;
        f = std::make_unique<ServerFixture>(settings);
        ASSERT_TRUE(f->started) << f->startError;
        account = signUpAnonymously(f->port());
        uid = account["localId"];
        service = std::make_unique<RawClient>(f->port());
        ASSERT_TRUE(service->authenticate(f->server->adminToken()));
        player = std::make_unique<RawClient>(f->port());
        ASSERT_TRUE(player->authenticate(account["idToken"]));
    }
    void serviceWrite(const std::string& path, const json& value) {
        service->request(++r, "p", {{"p", path}, {"d", value}});
        ASSERT_EQ((*service->awaitReply(r))["s"], "ok");
    }
    // What the player was pushed up to now (a request's reply marks the end).
    std::vector<json> playerPushes() {
        std::vector<json> pushes;
        player->request(++pr, "s", {{"c", json::object()}});
        EXPECT_TRUE(player->awaitReply(pr, &pushes));
        return pushes;
    }
    static bool has(const std::vector<json>& pushes, const std::string& action) {
        for (const auto& p : pushes) {
            if (p["d"].value("a", "") == action) return true;
        }
        return false;
    }

    std::unique_ptr<ServerFixture> f;
    json account;
    std::string uid;
    std::unique_ptr<RawClient> service;
    std::unique_ptr<RawClient> player;
    std::int64_t r = 0;
    std::int64_t pr = 100;
};

TEST_F(AuthRecheck, AnExpiredTokenStopsItsListensAtOnce) {
    player->request(1, "q", {{"p", "/Users/" + uid}, {"h", ""}});
    ASSERT_EQ((*player->awaitReply(1))["s"], "ok");
    serviceWrite("/Users/" + uid + "/coins", 1);
    EXPECT_TRUE(has(playerPushes(), "d"));
    f->server->clock().advance(2 * 3600 * 1000);
    // The next change is not delivered: the token is revoked first, and with
    // it the listen, without the player sending anything.
    serviceWrite("/Users/" + uid + "/coins", 2);
    const auto pushes = playerPushes();
    EXPECT_TRUE(has(pushes, "ac"));
    EXPECT_TRUE(has(pushes, "c"));
    EXPECT_FALSE(has(pushes, "d"));
    serviceWrite("/Users/" + uid + "/coins", 3);
    EXPECT_TRUE(playerPushes().empty());
}

TEST_F(AuthRecheck, APlayerWhoLeavesARoomStopsReceivingIt) {
    serviceWrite("/games/g1", {{"state", 1}, {"players", {{uid, {{"status", "in"}}}, {"other", {{"status", "in"}}}}}});
    player->request(1, "q", {{"p", "/games/g1"}, {"h", ""}});
    ASSERT_EQ((*player->awaitReply(1))["s"], "ok");
    serviceWrite("/games/g1/players/" + uid, nullptr);
    // The revocation follows the write that made the rules refuse.
    bool revoked = false;
    for (int i = 0; i < 5 && !revoked; ++i) revoked = has(playerPushes(), "c");
    EXPECT_TRUE(revoked);
    serviceWrite("/games/g1/state", 2);
    EXPECT_TRUE(playerPushes().empty());
    EXPECT_TRUE(f->logged("event=listen_revoked"));
}

TEST_F(AuthRecheck, UnauthRevokesTheListensTheRulesNowRefuse) {
    player->request(1, "q", {{"p", "/Users/" + uid}, {"h", ""}});
    ASSERT_EQ((*player->awaitReply(1))["s"], "ok");
    player->request(2, "unauth", json::object());
    std::vector<json> pushes;
    ASSERT_TRUE(player->awaitReply(2, &pushes));
    const auto after = playerPushes();
    pushes.insert(pushes.end(), after.begin(), after.end());
    EXPECT_TRUE(has(pushes, "c"));
    serviceWrite("/Users/" + uid + "/coins", 5);
    EXPECT_TRUE(playerPushes().empty());
}

}  // namespace

namespace {

// Large messages are parsed off the io thread; the requests around them keep
// their order.
TEST(ServerLimits, LargeMessagesParsedOffTheIoThreadKeepTheirOrder) {
    ServerFixture f;
    RawClient client(f.port());
    ASSERT_TRUE(client.authenticate(f.server->devToken()));
    const std::string big(300 * 1024, 'q');
    client.request(1, "p", {{"p", "/o"}, {"d", "small"}});
    client.request(2, "p", {{"p", "/o"}, {"d", big}});
    client.request(3, "g", {{"p", "/o"}, {"q", json::object()}});
    client.request(4, "p", {{"p", "/o"}, {"d", "after"}});
    client.request(5, "g", {{"p", "/o"}, {"q", json::object()}});
    for (int r = 1; r <= 5; ++r) {
        const auto reply = client.awaitReply(r);
        ASSERT_TRUE(reply) << r;
        EXPECT_EQ((*reply)["s"], "ok") << r;
        if (r == 3) { EXPECT_EQ((*reply)["d"], big); }
        if (r == 5) { EXPECT_EQ((*reply)["d"], "after"); }
    }
}

}  // namespace
