// Question reports against the real cloud service: the game writes a
// player's report once under reports/<lang>/<questionId>/<uid> with the
// server time, keeps a report made without a connection (also across a
// restart) and sends it once connected, drops one the service refuses, and
// "quizmap-cloud admin reports [LANG]" lists the questions by report count.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CloudPlayer.h"
#include "CloudService.h"
#include "SessionFixture.h"
#include "cloud/client/DatabaseReference.h"
#include "engine/Log.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"
#include "online/QuestionReports.h"

namespace {

using core::TaskStatus;
using nlohmann::json;
using onlinetest::CloudPlayer;
using onlinetest::CloudService;
using online::FireBaseAuthController;
using online::FireBaseCore;

class QuestionReportsTest : public onlinetest::SessionFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_service.Start({}, &error)) << error;
        FireBaseCore::SetDefaultUrl(_service.Url());
        ASSERT_TRUE(SignInAnonymously(_service.Port()));
    }
    ~QuestionReportsTest() override { FireBaseCore::SetDefaultUrl(_savedUrl); }

    void Connect() {
        Controller().InitFireBase();
        ASSERT_TRUE(PumpUntil([&] { return Controller().GetFireBaseStatus() != TaskStatus::Start; }));
        ASSERT_EQ(Controller().GetFireBaseStatus(), TaskStatus::Complete);
    }
    online::QuestionReports& Reports() { return Controller().GetQuestionReports(); }
    bool AllSent() {
        return PumpUntil([&] { return Reports().PendingReports().empty() && Reports().InFlight() == 0; });
    }
    std::string AdminOutput(const std::vector<std::string>& command) {
        std::string error, output;
        EXPECT_TRUE(_service.Admin(command, &error, &output)) << error;
        return output;
    }

    CloudService _service;
    std::string _savedUrl = FireBaseCore::DefaultUrl();
};

TEST_F(QuestionReportsTest, AReportIsWrittenOnceWithTheServerTimeAndListedByCount) {
    Connect();
    EXPECT_FALSE(Reports().WasReported("en_US", "en_US-on-0007"));
    ASSERT_TRUE(Reports().Report("en_US", "en_US-on-0007", 2));
    EXPECT_TRUE(Reports().WasReported("en_US", "en_US-on-0007")) << "the flag shows it at once";
    EXPECT_FALSE(Reports().Report("en_US", "en_US-on-0007", 3)) << "once per question";
    EXPECT_FALSE(Reports().Report("en_US", "en_US-on-0008", 6)) << "no such reason";
    EXPECT_FALSE(Reports().Report("en_US", "", 1));
    ASSERT_TRUE(AllSent());

    const std::string me = FireBaseAuthController::ID();
    const json stored = json::parse(AdminOutput({"get", "reports/en_US/en_US-on-0007/" + me}), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored.size(), 2u) << stored.dump();
    EXPECT_EQ(stored["reason"], 2);
    EXPECT_TRUE(stored["created"].is_number_integer()) << "the service's time: " << stored.dump();

    // Other players report too: two more for question 7, one for 3, one in German.
    CloudPlayer b(_service), c(_service);
    ASSERT_TRUE(b.IsReady() && c.IsReady());
    const json report = {{"reason", 0}, {"created", cloud::client::DatabaseReference::ServerTimestamp()}};
    EXPECT_EQ(b.Set("reports/en_US/en_US-on-0007/" + b.Uid(), report), "");
    EXPECT_EQ(c.Set("reports/en_US/en_US-on-0007/" + c.Uid(), report), "");
    EXPECT_EQ(c.Set("reports/en_US/en_US-on-0003/" + c.Uid(), report), "");
    EXPECT_EQ(b.Set("reports/de_DE/de_DE-off-004/" + b.Uid(), report), "");
    EXPECT_EQ(b.Set("reports/en_US/en_US-on-0007/" + b.Uid(), report), "PERMISSION_DENIED") << "once per player";

    EXPECT_EQ(AdminOutput({"reports", "en_US"}), "en_US en_US-on-0007 3\nen_US en_US-on-0003 1\n");
    EXPECT_EQ(AdminOutput({"reports"}), "en_US en_US-on-0007 3\nde_DE de_DE-off-004 1\nen_US en_US-on-0003 1\n");
    EXPECT_EQ(AdminOutput({"reports", "ja_JP"}), "");
}

TEST_F(QuestionReportsTest, AReportMadeOutOfReachIsKeptAcrossARestartAndSentOnceConnected) {
    // No connection yet: the report waits in the data folder.
    ASSERT_TRUE(Reports().Report("fr_Fr", "fr_Fr-off-012", 4));
    for (int i = 0; i < 20; ++i) _engine->Step(0.05);
    ASSERT_EQ(Reports().PendingReports().size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(_dataDir / "QuestionReports.json"));

    // The game is closed and started again, and this time reaches the cloud.
    RestartGameObjects();
    ASSERT_TRUE(SignInAnonymously(_service.Port()));
    EXPECT_TRUE(Reports().WasReported("fr_Fr", "fr_Fr-off-012"));
    Connect();
    ASSERT_TRUE(AllSent());
    EXPECT_EQ(AdminOutput({"reports", "fr_Fr"}), "fr_Fr fr_Fr-off-012 1\n");

    // The same player's second report of it (a device that lost its list)
    // is refused by the service and dropped with a log line.
    std::filesystem::remove(_dataDir / "QuestionReports.json");
    Reports().Reload();
    ASSERT_TRUE(Reports().Report("fr_Fr", "fr_Fr-off-012", 1));
    ASSERT_TRUE(PumpUntilLogged("refused by the service (PERMISSION_DENIED); dropped"));
    ASSERT_TRUE(AllSent());
    EXPECT_EQ(AdminOutput({"reports", "fr_Fr"}), "fr_Fr fr_Fr-off-012 1\n");
}

TEST_F(QuestionReportsTest, AnUnreadableListIsSetAsideAndTheStoreStartsEmpty) {
    std::ofstream(_dataDir / "QuestionReports.json") << "{\"pending\": [{\"lang\": 3}]";
    EXPECT_TRUE(Reports().PendingReports().empty());
    EXPECT_TRUE(std::filesystem::exists(_dataDir / "QuestionReports.json.bad"));
    EXPECT_TRUE(Reports().Report("en_US", "en_US-on-0001", 0));
}

}  // namespace
