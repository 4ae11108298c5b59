// The small parts of the client: address parsing, envelopes, back-off,
// snapshots.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cloud/client/Backoff.h"
#include "cloud/client/DataSnapshot.h"
#include "cloud/client/ServerUrl.h"
#include "cloud/client/WireMessage.h"
#include "cloud/common/Node.h"

namespace {

using cloud::client::Backoff;
using cloud::client::DataSnapshot;
using cloud::client::ServerUrl;
using cloud::client::WireMessage;
using nlohmann::json;

// Checks the address parser, the message envelopes, the back-off and the snapshots by direct
// calls, with no connection and no client object. The parsers return an optional and fill an error
// text on refusal, so the tests look at both: a value with the right parts, or no value and a
// reason. Expected JSON is mostly compared after parsing, so key order and spacing don't count.
TEST(ServerUrl, AcceptsPlainWebSocketAddressesOnly) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* target;
    };
    const std::vector<Case> cases = {
        {"ws://127.0.0.1:9000/.ws?v=5&ns=quizmap", true, "127.0.0.1", "9000", "/.ws?v=5&ns=quizmap"},
        {"ws://localhost", true, "localhost", "80", "/.ws?v=5"},
        {"ws://db.example:81?v=5&ns=x", true, "db.example", "81", "/.ws?v=5&ns=x"},
        {"wss://127.0.0.1:9000/.ws", false, "", "", ""},
        {"http://127.0.0.1:9000", false, "", "", ""},
        {"ws://:9000/.ws", false, "", "", ""},
        {"ws://host:99999/.ws", false, "", "", ""},
        {"ws://ho st:9/.ws", false, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<ServerUrl> url = ServerUrl::Parse(c.url, &error);
        ASSERT_EQ(url.has_value(), c.ok) << c.url << " " << error;
        if (!url) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(url->Host(), c.host);
        EXPECT_EQ(url->Port(), c.port);
        EXPECT_EQ(url->Target(), c.target);
    }
}

// A usable id is appended as a further query parameter, ls. One that contains a separator is left
// out as a whole instead of being escaped or cut, so "a&ns=other" gives back the plain target.
TEST(ServerUrl, ReconnectTargetCarriesOnlyASafeSessionId) {
    ServerUrl url = *ServerUrl::Parse("ws://127.0.0.1:9000/.ws?v=5&ns=demo");
    EXPECT_EQ(url.TargetForReconnect(""), "/.ws?v=5&ns=demo");
    EXPECT_EQ(url.TargetForReconnect("sess1"), "/.ws?v=5&ns=demo&ls=sess1");
    EXPECT_EQ(url.TargetForReconnect("a&ns=other"), "/.ws?v=5&ns=demo") << "a session id must not add parameters";
}

TEST(WireMessage, ParsesTheThreeIncomingKinds) {
    auto hello = WireMessage::Parse(R"({"d":{"t":"h","d":{"ts":1798032708033,"v":"5","h":"127.0.0.1:5601","s":"x"}},"t":"c"})");
    ASSERT_TRUE(hello);
    const auto& control = std::get<WireMessage::Control>(*hello);
    EXPECT_EQ(control.type, "h");
    auto h = WireMessage::ParseHello(control.data);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->serverTimeMs, 1798032708033);
    EXPECT_EQ(h->session, "x");

    auto response = WireMessage::Parse(R"({"t":"d","d":{"r":17,"b":{"s":"datastale","d":"Transaction hash does not match"}}})");
    ASSERT_TRUE(response);
    const auto& r = std::get<WireMessage::Response>(*response);
    EXPECT_EQ(r.requestId, 17u);
    EXPECT_EQ(r.status, "datastale");
    EXPECT_EQ(r.data, "Transaction hash does not match");

    auto push = WireMessage::Parse(R"({"t":"d","d":{"a":"m","b":{"p":"g","d":{"score/p1":6}}}})");
    ASSERT_TRUE(push);
    const auto& p = std::get<WireMessage::Push>(*push);
    EXPECT_EQ(p.action, "m");
    // The slash is part of one literal key here; parsing does not expand "score/p1" into nested
    // objects.
    EXPECT_EQ(p.body["d"]["score/p1"], 6);
}

TEST(WireMessage, RefusesMalformedMessagesWithAReason) {
    // Besides text that is not an envelope, the rows cover a request id that is a word or
    // negative, a response without a status, and a body with neither a request id nor an action.
    for (const char* text : {"", "not json", "[1,2]", R"({"t":"d"})", R"({"t":"x","d":{}})", R"({"t":"c","d":{"d":1}})",
                             R"({"t":"d","d":{"r":"one","b":{"s":"ok"}}})", R"({"t":"d","d":{"r":-4,"b":{"s":"ok"}}})",
                             R"({"t":"d","d":{"r":3,"b":{}}})", R"({"t":"d","d":{"b":{}}})"}) {
        std::string error;
        EXPECT_FALSE(WireMessage::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    EXPECT_FALSE(WireMessage::ParseHello(json{{"v", "5"}}));
}

TEST(WireMessage, BuildsRequestsInTheEnvelope) {
    json request = json::parse(WireMessage::BuildRequest(5, "m", {{"p", "/g"}, {"d", {{"a/b", 1}}}}));
    EXPECT_EQ(request, json::parse(R"({"t":"d","d":{"r":5,"a":"m","b":{"p":"/g","d":{"a/b":1}}}})"));
}

TEST(Backoff, GrowsByTheFactorStaysRandomisedWithinEachStepAndIsCapped) {
    using std::chrono::milliseconds;
    Backoff backoff(milliseconds(1000), 1.3, milliseconds(3000), 42);
    // Each step is the one before times 1.3: 1000, 1300, 1690, 2197, 2856. The next would be about
    // 3713, so the cap of 3000 holds from there on. The delay is random between half the step and
    // the step.
    const std::vector<std::int64_t> steps = {1000, 1300, 1690, 2197, 2856, 3000, 3000};
    for (std::int64_t step : steps) {
        const std::int64_t delay = backoff.Next().count();
        EXPECT_GE(delay, step / 2);
        EXPECT_LE(delay, step);
    }
    backoff.Reset();
    EXPECT_LE(backoff.Next().count(), 1000);
    // The bound is half of 2000, the same half-step slack as in the loop, so a delay a little
    // under the requested minimum passes.
    EXPECT_GE(backoff.NextAtLeast(milliseconds(2000)).count(), 1000);
}

TEST(DataSnapshot, ChildrenComeInKeyOrderAndChildPathsReachDeepValues) {
    const json value = json::parse(R"({"b":1,"10":{"x":{"y":true}},"2":"two","a":[5,6]})");
    DataSnapshot snapshot("room", *cloud::Node::fromJson(value, cloud::TreeLimits{}, 0, nullptr));
    std::vector<std::string> keys;
    for (const DataSnapshot& child : snapshot.Children()) keys.push_back(child.Key());
    // Keys that are whole numbers come first and in numeric order, so "2" precedes "10"; the other
    // keys follow as text.
    EXPECT_EQ(keys, (std::vector<std::string>{"2", "10", "a", "b"}));
    EXPECT_EQ(snapshot.Child("10/x/y").Value(), true);
    EXPECT_EQ(snapshot.Child("10/x/y").Key(), "y");
    // A JSON array is held as an object keyed by index, so it does not come back as an array.
    EXPECT_EQ(snapshot.Child("a").GetRawJsonValue(), R"({"0":5,"1":6})");
    EXPECT_FALSE(snapshot.Child("10/missing").Exists());
    EXPECT_FALSE(snapshot.Child("bad.key").Exists());
    EXPECT_EQ(snapshot.Child("").Key(), "room");
    EXPECT_EQ(DataSnapshot().GetRawJsonValue(), "null");
}

}  // namespace
