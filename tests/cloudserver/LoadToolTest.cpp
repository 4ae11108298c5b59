// quizmap-load against a real quizmap-cloud (with its matchmaker) on
// loopback: a few dozen players sign up, get rooms, answer for two seconds
// of the tool's own steady window, and the tool's report must show rooms,
// seated players, fan-out samples and no failed or refused request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace {

struct LoadCase {
    const char* name;
    int players;
    const char* languages;
    int targets;  // the one service listed this many times
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadToolTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadToolTest, ReportsRoomsAndFanOutWithoutRefusals) {
    const LoadCase& c = GetParam();
    testsupport::TempFolder data("quizmap-load-test");
    testsupport::ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(data.Path(), data.Path() + "/server.log", {}, &error)) << error;
    std::string targets;
    for (int i = 0; i < c.targets; ++i) targets += (i ? "," : "") + std::string("127.0.0.1:") + std::to_string(service.Port());
    const std::string report = data.Path() + "/report.json";
    testsupport::DriverProcess tool;
    ASSERT_TRUE(tool.Start({(testsupport::BinaryDir() / "tools" / "quizmap-load").string(), "--targets", targets,
                            "--players", std::to_string(c.players), "--languages", c.languages, "--duration", "2",
                            "--question-ms", "500", "--think-ms", "100", "--think-jitter-ms", "100",
                            "--force-after-ms", "500", "--ramp-timeout", "30", "--threads", "2", "--quiet",
                            "--service-pid", std::to_string(service.Pid()), "--report", report},
                           {}, data.Path() + "/load.log", &error))
        << error;
    ASSERT_EQ(tool.Wait(std::chrono::seconds(60)), 0) << testsupport::ReadFile(data.Path() + "/load.log");
    const auto r = nlohmann::json::parse(testsupport::ReadFile(report), nullptr, false);
    ASSERT_TRUE(r.is_object()) << testsupport::ReadFile(report);
    EXPECT_EQ(r["seated"], c.players) << r.dump(2);
    EXPECT_GT(r["rooms_formed"].get<int>(), 0);
    EXPECT_GT(r["steady_writes_per_s"].get<double>(), 0.0);
    EXPECT_GT(r["fanout_send_to_event"]["samples"].get<int>(), 0);
    EXPECT_EQ(r["failed"], 0) << r["errors"].dump(2);
    EXPECT_EQ(r["refused"], 0) << r["errors"].dump(2);
    ASSERT_EQ(r["services"].size(), 1u);
    EXPECT_GT(r["services"][0].value("rss_mb", 0.0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Runs, LoadToolTest,
                         ::testing::Values(LoadCase{"FullRooms", 30, "en_US", 1},
                                           LoadCase{"TwoLanguagesTwoTargetsWithBots", 23, "en_US,ru_RU", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
