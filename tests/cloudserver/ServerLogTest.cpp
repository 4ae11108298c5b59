// The log never makes its caller wait: a sink that does not move costs
// dropped lines (counted in a later line), never a blocked writer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/server/ServerLog.h"

namespace {

// A sink that blocks until opened, like a pipe nobody reads.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::string> lines;
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

TEST(ServerLog, AStuckSinkDropsLinesAndCountsThem) {
    Gate gate;
    cloud::ServerLog log(
        [&gate](std::string_view line) {
            gate.wait();
            std::lock_guard lock(gate.mutex);
            gate.lines.emplace_back(line);
        },
        4096);
    // Written from another thread so that a blocking log fails the test
    // instead of hanging it.
    auto writing = std::async(std::launch::async, [&log] {
        for (int i = 0; i < 2000; ++i) log.info("connection_open", {{"conn", std::to_string(i)}});
    });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the writer was blocked";
    EXPECT_GT(log.dropped(), 1000u);
    gate.release();
    ASSERT_TRUE(log.flush());
    log.info("after");
    ASSERT_TRUE(log.flush());
    std::lock_guard lock(gate.mutex);
    bool counted = false;
    for (const auto& line : gate.lines) {
        if (line.find("event=log_lines_dropped count=" + std::to_string(log.dropped())) != std::string::npos) counted = true;
    }
    EXPECT_TRUE(counted);
    EXPECT_NE(gate.lines.back().find("event=after"), std::string::npos);
}

TEST(ServerLog, DestroyingALogWithAStuckSinkReturns) {
    auto gate = std::make_shared<Gate>();
    auto destroyed = std::async(std::launch::async, [gate] {
        cloud::ServerLog log([gate](std::string_view) { gate->wait(); });
        log.info("stuck");
    });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    gate->release();  // lets the writer thread it left behind end
}

}  // namespace
