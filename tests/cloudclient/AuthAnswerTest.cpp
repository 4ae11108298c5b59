// The client tells its owner whether the service accepted the token it was
// given, so that a renewed token can be seen to have reached the service
// (and be sent again while it has no answer). Against a scripted peer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Await.h"
#include "ScriptedPeer.h"
#include "cloud/client/DatabaseClient.h"

namespace {

using cloud::client::DatabaseClient;
using cloudtest::Await;
using cloudtest::ScriptedPeer;
using nlohmann::json;

std::string Action(const ScriptedPeer::Received& r) { return r.message["d"].value("a", std::string()); }
std::uint64_t RequestId(const ScriptedPeer::Received& r) { return r.message["d"]["r"].get<std::uint64_t>(); }

TEST(AuthAnswerTest, TheOwnerHearsWhetherTheServiceAcceptedItsToken) {
    // "good" is accepted; the first "slow" goes unanswered, the second is
    // accepted; anything else is refused.
    std::atomic<int> slowSeen{0};
    ScriptedPeer peer([&](const ScriptedPeer::Received& r) -> ScriptedPeer::Reply {
        if (Action(r) != "auth") return {{ScriptedPeer::Ok(RequestId(r))}};
        const std::string cred = r.message["d"]["b"].value("cred", std::string());
        if (cred == "good") return {{ScriptedPeer::Ok(RequestId(r))}};
        if (cred == "slow") return slowSeen++ == 0 ? ScriptedPeer::Reply{} : ScriptedPeer::Reply{{ScriptedPeer::Ok(RequestId(r))}};
        return {{ScriptedPeer::Status(RequestId(r), "invalid_token", "Could not parse auth token.")}};
    });
    std::unique_ptr<DatabaseClient> client = DatabaseClient::Create(cloudtest::TestOptions(peer.Url()));
    client->Connect();

    Await<bool> good;
    client->SetAuthToken("good", [&](bool accepted) { good.Set(accepted); });
    ASSERT_TRUE(good.Get());
    EXPECT_TRUE(*good.Get());

    Await<bool> bad;
    client->SetAuthToken("not-a-token", [&](bool accepted) { bad.Set(accepted); });
    ASSERT_TRUE(bad.Get());
    EXPECT_FALSE(*bad.Get());

    // No answer to the first send: the owner sends the same token again and
    // hears the answer to that one; the first callback is never called.
    Await<bool> unanswered;
    Await<bool> again;
    const std::size_t before = peer.Messages().size();
    client->SetAuthToken("slow", [&](bool accepted) { unanswered.Set(accepted); });
    ASSERT_TRUE(peer.WaitForMessages(before + 1));
    client->SetAuthToken("slow", [&](bool accepted) { again.Set(accepted); });
    ASSERT_TRUE(again.Get());
    EXPECT_TRUE(*again.Get());
    EXPECT_EQ(unanswered.Calls(), 0);
}

}  // namespace
