// Network reachability, the background request and the log sinks.
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/FileLogSink.h"
#include "engine/Log.h"
#include "engine/ManualWallClock.h"
#include "engine/NetworkReachability.h"
#include "support/ChildProcess.h"

namespace {

using engine::NetworkReachability;

TEST(NetworkReachability, ASwitchByDefaultAndAProbeWhenInstalled) {
    // The switch and the probe are process-wide, so the test resets them before and after.
    NetworkReachability::Reset();
    EXPECT_TRUE(NetworkReachability::IsReachable());
    NetworkReachability::SetReachable(false);
    EXPECT_FALSE(NetworkReachability::IsReachable());
    NetworkReachability::SetReachable(true);
    EXPECT_TRUE(NetworkReachability::IsReachable());

    bool probed = false;
    // The probe is asked on each call and not remembered: changing probed changes the next answer.
    // It refers to a local, so it has to be replaced before the test returns.
    NetworkReachability::SetProbe([&] { return probed; });
    EXPECT_FALSE(NetworkReachability::IsReachable());
    probed = true;
    EXPECT_TRUE(NetworkReachability::IsReachable());

    NetworkReachability::SetProbe([]() -> bool { throw std::runtime_error("no adapter"); });
    EXPECT_FALSE(NetworkReachability::IsReachable()) << "a failing probe answers unreachable";
    NetworkReachability::Reset();
    EXPECT_TRUE(NetworkReachability::IsReachable());
}

TEST(Application, BackgroundRequestsAreRecordedAndHandled) {
    // The count is kept for the whole process; without this reset, earlier requests would be added
    // to the 2 expected below.
    engine::Application::ResetBackgroundRequests();
    int handled = 0;
    engine::Application::SetBackgroundHandler([&] { ++handled; });
    engine::Application::SendToBackground();
    engine::Application::SendToBackground();
    EXPECT_EQ(engine::Application::BackgroundRequestCount(), 2);
    EXPECT_EQ(handled, 2);
    // The handler refers to the local handled and must not stay installed after the test.
    engine::Application::SetBackgroundHandler({});
    engine::Application::ResetBackgroundRequests();
    EXPECT_EQ(engine::Application::BackgroundRequestCount(), 0);
}

class FileLogSinkTest : public ::testing::Test {
protected:
    ~FileLogSinkTest() override { engine::Clock::ResetWallClock(); }
    std::vector<std::string> Lines(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // A folder of this test's own: tests of this fixture run at once in
    // separate processes.
    testsupport::TempFolder folder{"quizmap-log-test"};
    // Initialised from folder, so it has to be declared after it.
    std::filesystem::path dir{folder.Path()};
};

TEST_F(FileLogSinkTest, AppendsStampedOneLineEntries) {
    engine::Clock::SetWallClock(std::make_shared<engine::ManualWallClock>(1'700'000'000'123));
    const auto file = dir / "game.log";
    std::ofstream(file) << "earlier run\n";
    {
        // The block ends the sink before the file is read, and the Info line logged afterwards
        // must not reach the file.
        engine::FileLogSink sink(file);
        EXPECT_TRUE(sink.Healthy());
        engine::Log::Warning("two\nlines");
    }
    engine::Log::Info("after the sink is gone");
    // The earlier line stays because the sink appends. The line break inside the message is
    // written as a backslash and an n, which keeps one entry on one line.
    EXPECT_EQ(Lines(file),
              (std::vector<std::string>{"earlier run", "2023-11-14T22:13:20.123Z [Warning] two\\nlines"}));
}

TEST_F(FileLogSinkTest, DefaultsToTheDataFolder) {
    const auto previous = engine::Application::PersistentDataPath();
    engine::Application::SetPersistentDataPath(dir);
    {
        engine::FileLogSink sink;
        EXPECT_EQ(sink.File(), dir / "quizmap.log");
        engine::Log::Error("in the data folder");
    }
    // Put back before the ASSERT below, which could leave the test early.
    engine::Application::SetPersistentDataPath(previous);
    const auto lines = Lines(dir / "quizmap.log");
    // ASSERT, because lines[0] would be out of range on an empty file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[Error] in the data folder"), std::string::npos);
}

TEST_F(FileLogSinkTest, LinesFromManyThreadsStayWhole) {
    const auto file = dir / "threads.log";
    constexpr int kThreads = 6, kLines = 300;
    {
        engine::FileLogSink sink(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    engine::Log::Info("thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
            });
        for (auto& th : threads) th.join();
    }
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // The pattern is anchored at both ends, so two entries run together or cut short do not match.
    // One digit is enough for the thread number, as kThreads is 6.
    const std::regex whole(R"(^\S+Z \[Log\] thread \d line \d+ end$)");
    std::set<std::string> distinct;
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
        // Text from the bracket on leaves out the time stamp, so a message written twice counts
        // once even if its stamps differ. All 6 * 300 = 1800 messages have to be distinct.
        distinct.insert(line.substr(line.find(']')));
    }
    EXPECT_EQ(distinct.size(), lines.size());
}

TEST_F(FileLogSinkTest, AnUnwritableFileIsReportedNotFatal) {
    // The parent folder does not exist and the sink does not create it. The constructor still
    // returns, and Healthy is where a caller learns of the failure.
    engine::FileLogSink sink(dir / "missing-folder" / "x.log");
    EXPECT_FALSE(sink.Healthy());
    engine::Log::Info("goes nowhere, harmlessly");
}

}  // namespace
