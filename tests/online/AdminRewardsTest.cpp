// Administrator rewards against the real cloud service: given with
// "quizmap-cloud admin reward", taken by the game when it reads the user's
// node, removed from the database, credited once at the next HUD refresh;
// a malformed child ends the reading.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CloudService.h"
#include "SessionFixture.h"
#include "online/AdminRewardController.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"
#include "online/UiRefresh.h"

namespace {

using core::TaskStatus;
using onlinetest::CloudService;
using online::AdminRewardController;
using online::FireBaseAuthController;
using online::FireBaseCore;
using persistence::AdminRewars;
using persistence::bonuses;

class AdminRewardsTest : public onlinetest::SessionFixture {
protected:
    void SetUp() override {
        AdminRewardController::ClearForTests();
        online::UiRefresh::Set([this] { ++_refreshes; });
        std::string error;
        ASSERT_TRUE(_service.Start({}, &error)) << error;
        FireBaseCore::SetDefaultUrl(_service.Url());
        ASSERT_TRUE(SignInAnonymously(_service.Port()));
        Controller().InitFireBase();
        ASSERT_TRUE(PumpUntil([&] { return Controller().GetFireBaseStatus() != TaskStatus::Start; }));
        ASSERT_EQ(Controller().GetFireBaseStatus(), TaskStatus::Complete);
        _refreshes = 0;  // the sign-in asks for one of its own
    }
    ~AdminRewardsTest() override {
        FireBaseCore::SetDefaultUrl(_savedUrl);
        online::UiRefresh::Set({});
        AdminRewardController::ClearForTests();
    }

    // The user's node is read as at start-up.
    void ReadUser() {
        Controller().InitUserData();
        ASSERT_TRUE(PumpUntil([&] { return Controller().GetInitUserDataStatus() != TaskStatus::Start; }));
        ASSERT_EQ(Controller().GetInitUserDataStatus(), TaskStatus::Complete);
    }

    std::string RewardsPath() const { return "Users/" + FireBaseAuthController::ID() + "/AdminRewards"; }

    // Whether the node is gone, read back through the game's connection.
    bool NodeGone() {
        bool done = false, gone = false;
        Controller().GetCore()->UserAdminRewards(FireBaseAuthController::ID())
            .GetValue([&](const cloud::client::DatabaseError& e, const cloud::client::DataSnapshot& s) {
                gone = !e && !s.Exists();
                done = true;
            });
        PumpUntil([&] { return done; });
        return gone;
    }

    static std::vector<std::pair<bonuses, int>> Credited() {
        std::vector<std::pair<bonuses, int>> out;
        AdminRewardController::Apply([&out](const std::vector<AdminRewars>& gifts) {
            for (const auto& g : gifts) out.emplace_back(g.bonus, g.quantity);
        });
        return out;
    }

    CloudService _service;
    std::string _savedUrl = FireBaseCore::DefaultUrl();
    int _refreshes = 0;
};

TEST_F(AdminRewardsTest, GiftsAreTakenRemovedAndCreditedOnce) {
    std::string error;
    ASSERT_TRUE(_service.Admin({"reward", FireBaseAuthController::ID(), "3", "500"}, &error)) << error;
    ASSERT_TRUE(_service.Admin({"reward", FireBaseAuthController::ID(), "1", "2"}, &error)) << error;
    // The command refuses what is not a reward.
    EXPECT_FALSE(_service.Admin({"reward", FireBaseAuthController::ID(), "12", "1"}, &error));
    EXPECT_FALSE(_service.Admin({"reward", FireBaseAuthController::ID(), "3", "lots"}, &error));

    ReadUser();
    ASSERT_TRUE(PumpUntil([&] { return _refreshes > 0; }));
    EXPECT_TRUE(NodeGone());
    const std::vector<std::pair<bonuses, int>> expected = {{bonuses::FiftyFifty, 2}, {bonuses::Coins, 500}};
    EXPECT_EQ(Credited(), expected);
    EXPECT_TRUE(Credited().empty()) << "a gift is credited once";

    // A later run finds nothing.
    const int before = _refreshes;
    ReadUser();
    EXPECT_TRUE(NodeGone());
    EXPECT_TRUE(Credited().empty());
    EXPECT_EQ(_refreshes, before);
}

TEST_F(AdminRewardsTest, AMalformedChildEndsTheReading) {
    std::string error;
    ASSERT_TRUE(_service.AdminSet(RewardsPath(), R"({"3": 500, "4": "many", "6": 1})", &error)) << error;
    ReadUser();
    ASSERT_TRUE(PumpUntil([&] { return _refreshes > 0; }));
    const std::vector<std::pair<bonuses, int>> expected = {{bonuses::Coins, 500}};
    EXPECT_EQ(Credited(), expected);
    EXPECT_TRUE(NodeGone());
}

}  // namespace
