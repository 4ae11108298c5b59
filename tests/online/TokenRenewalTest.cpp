// A session that outlives its id token: the token is renewed before the
// service expires it, and the connection keeps reading the player's node.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "CloudService.h"
#include "SessionFixture.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"

namespace {

using core::TaskStatus;
using online::FireBaseAuthController;

constexpr std::int64_t kServerStartMs = 1'772'359'200'000;

class TokenRenewalTest : public onlinetest::SessionFixture {
protected:
    ~TokenRenewalTest() override { online::FireBaseCore::SetDefaultUrl(_savedUrl); }

    // How many times the service accepted a player's id token on a connection.
    std::size_t TokensTaken() const {
        const std::string log = _service.Log();
        std::size_t count = 0;
        for (std::size_t at = log.find("event=auth_player"); at != std::string::npos;
             at = log.find("event=auth_player", at + 1)) {
            ++count;
        }
        return count;
    }

    TaskStatus ReadUser() {
        Controller().InitUserData();
        PumpUntil([&] { return Controller().GetInitUserDataStatus() != TaskStatus::Start; });
        return Controller().GetInitUserDataStatus();
    }

    onlinetest::CloudService _service;
    std::string _savedUrl = online::FireBaseCore::DefaultUrl();
};

TEST_F(TokenRenewalTest, AnHourLaterTheSessionStillReadsItsNode) {
    std::string error;
    ASSERT_TRUE(_service.Start({.testClock = true, .requireAuth = true}, &error)) << error;
    ASSERT_TRUE(_service.SetServerClock(kServerStartMs, &error)) << error;
    online::FireBaseCore::SetDefaultUrl(_service.Url());
    ASSERT_TRUE(SignInAnonymously(_service.Port()));
    Controller().InitFireBase();
    ASSERT_TRUE(PumpUntil([&] { return Controller().GetFireBaseStatus() == TaskStatus::Complete; }));
    ASSERT_EQ(ReadUser(), TaskStatus::Complete);
    const std::string firstToken = FireBaseAuthController::IdToken();
    const std::size_t tokensTaken = TokensTaken();

    // 56 minutes on both clocks: inside the renewal margin, token still valid.
    ASSERT_TRUE(_service.SetServerClock(kServerStartMs + 56 * 60'000, &error)) << error;
    _wall->Advance(56 * 60.0);
    ASSERT_TRUE(PumpUntil([&] { return FireBaseAuthController::IdToken() != firstToken; }));
    // The client holding the new token is not enough: the open connection
    // sends it on a later frame, from its own thread. Only once the service
    // has taken it may its clock pass the first token's hour.
    ASSERT_TRUE(PumpUntil([&] { return TokensTaken() > tokensTaken; })) << _service.Log();

    // Past the first token's hour: the renewed one is what the service sees.
    ASSERT_TRUE(_service.SetServerClock(kServerStartMs + 65 * 60'000, &error)) << error;
    _wall->Advance(9 * 60.0);
    EXPECT_EQ(ReadUser(), TaskStatus::Complete);
    EXPECT_EQ(_service.Log().find("auth_expired"), std::string::npos);
}

}  // namespace
