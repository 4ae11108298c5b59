// The frame loop's time keeping, the injectable clocks, the back-key input
// and the main-thread dispatcher.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/FixedFrameClock.h"
#include "engine/MainThreadDispatcher.h"
#include "engine/ManualWallClock.h"
#include "engine/RoutineWaits.h"

namespace {

using engine::Engine;

TEST(FrameLoop, CountsFramesAndSumsTimeWithoutDrift) {
    Engine engine;
    EXPECT_EQ(engine.FrameCount(), 0u);
    EXPECT_EQ(engine.Time(), 0.0);
    // Step() without an argument takes its frame length from this clock, so the sums below do not
    // depend on real time.
    engine.SetFrameClock(std::make_unique<engine::FixedFrameClock>(1.0 / 60.0));
    for (int i = 0; i < 60 * 60 * 3; ++i) engine.Step();  // three hours at 60 fps
    EXPECT_EQ(engine.FrameCount(), 10800u);
    // 10800 frames of 1/60 s make 180 s. The tolerance is finer than the spacing of float values
    // near 180 (about 1.5e-5), so the sum has to be kept in double.
    EXPECT_NEAR(engine.Time(), 180.0, 1e-6);
    EXPECT_FLOAT_EQ(engine.DeltaTime(), 1.0f / 60.0f);

    engine.Step(-1.0);  // refused as a length of time: counts as 0
    EXPECT_NEAR(engine.Time(), 180.0, 1e-6);
    // The frame itself still counts, though it adds no time: 10800 + 1.
    EXPECT_EQ(engine.FrameCount(), 10801u);
    EXPECT_EQ(engine.TargetFrameRate(), 60);
}

TEST(FrameLoop, RunForCoversHoursOfGameTimeQuickly) {
    Engine engine;
    engine.RunFor(4 * 3600.0, 0.5);
    // 14400 s in frames of 0.5 s are 28800 frames. 0.5 is exact in binary, so the sum is exact
    // too.
    EXPECT_EQ(engine.FrameCount(), 28800u);
    EXPECT_DOUBLE_EQ(engine.Time(), 14400.0);
}

class WallClockTest : public ::testing::Test {
protected:
    // The wall clock is set through static calls and outlives a test's Engine. Resetting it in the
    // destructor also covers a test that fails half way.
    ~WallClockTest() override { engine::Clock::ResetWallClock(); }
};

TEST_F(WallClockTest, AManualClockSetsTheDateAndFollowsTheFrames) {
    auto clock = std::make_shared<engine::ManualWallClock>();
    clock->SetSeconds(1'700'000'000);
    engine::Clock::SetWallClock(clock);
    EXPECT_EQ(engine::Clock::UtcNowSeconds(), 1'700'000'000);

    Engine engine;
    // 432000 frames of 1/60 s are 7200 s. Whole seconds round down, so a sum that fell even
    // slightly short would read 7199.
    engine.RunFrames(2 * 3600 * 60, 1.0 / 60.0);  // two hours
    EXPECT_EQ(engine::Clock::UtcNowSeconds(), 1'700'000'000 + 7200);

    clock->SetFollowFrames(false);
    engine.RunFrames(600, 1.0);
    EXPECT_EQ(engine::Clock::UtcNowSeconds(), 1'700'007'200);
    // A quarter second back from 1'700'007'200 s is 1'700'007'199'750 ms, which lies in second
    // 1'700'007'199.
    clock->Advance(-0.25);
    EXPECT_EQ(engine::Clock::UtcNowMilliseconds(), 1'700'007'200'000 - 250);
    EXPECT_EQ(engine::Clock::UtcNowSeconds(), 1'700'007'199) << "whole seconds round down";
}

TEST_F(WallClockTest, SubMillisecondFramesAreNotLost) {
    auto clock = std::make_shared<engine::ManualWallClock>(0);
    engine::Clock::SetWallClock(clock);
    Engine engine;
    // 10000 frames of 0.4 ms are 4000 ms. Rounding each frame to whole milliseconds would add 0
    // every time, so the fraction has to be carried along.
    engine.RunFrames(10000, 0.0004);  // 0.4 ms frames
    EXPECT_EQ(engine::Clock::UtcNowMilliseconds(), 4000);
}

TEST_F(WallClockTest, TheSystemClockIsTheDefault) {
    engine::Clock::ResetWallClock();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The two clocks are read one after the other and both cut to whole seconds, so a second may
    // turn over in between.
    EXPECT_NEAR(static_cast<double>(engine::Clock::UtcNowSeconds()), static_cast<double>(now), 2.0);
}

class BackKeyReader : public engine::Component {
public:
    std::vector<bool> seen;

protected:
    // One entry per frame, so the position in the list tells in which frame the key was seen.
    void Update(float) override { seen.push_back(Engine::Current().GetInput().BackKeyDown()); }
};

TEST(FrameLoop, TheBackKeyIsDownForExactlyOneFrame) {
    Engine engine;
    auto& reader = engine::GameObject::Create("Reader").AddComponent<BackKeyReader>();
    engine.Step(0.1);
    engine.GetInput().PressBackKey();
    engine.GetInput().PressBackKey();  // two presses before one frame count once
    engine.Step(0.1);
    engine.Step(0.1);
    EXPECT_EQ(reader.seen, (std::vector<bool>{false, true, false}));
}

TEST(Dispatcher, WorkFromThreadsRunsOnTheMainThreadAtTheNextFrame) {
    Engine engine;
    const std::thread::id mainThread = std::this_thread::get_id();
    constexpr int kThreads = 4, kPerThread = 250;
    // Atomic, so that work run on a wrong thread would show up in the counts and not as a data
    // race.
    std::atomic<int> ran{0};
    std::atomic<int> offMain{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i)
                engine::MainThreadDispatcher::Post([&] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    ++ran;
                });
        });
    // With the workers joined, all 4 * 250 = 1000 posts are made before the frame starts.
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran.load(), 0) << "nothing runs before a frame";
    engine.Step(0.1);
    EXPECT_EQ(ran.load(), kThreads * kPerThread);
    EXPECT_EQ(offMain.load(), 0);
}

TEST(Dispatcher, KeepsOrderDefersReentrantPostsAndSurvivesFailures) {
    Engine engine;
    std::vector<int> order;
    engine::MainThreadDispatcher::Post([&] { order.push_back(1); });
    engine::MainThreadDispatcher::Post([] { throw std::runtime_error("bad work"); });
    engine::MainThreadDispatcher::Post([&] {
        order.push_back(2);
        // Posted while the queue is being worked off, so it waits for the next frame. Otherwise
        // work that posts itself again could keep a frame from ending.
        engine::MainThreadDispatcher::Post([&] { order.push_back(3); });
    });
    engine.Step(0.1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    engine.Step(0.1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Dispatcher, PostedWorkCanWakeARoutine) {
    Engine engine;
    struct Waiter : engine::Component {};
    auto& waiter = engine::GameObject::Create("Waiter").AddComponent<Waiter>();
    bool arrived = false;
    std::uint64_t resumedAt = 0;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that outlives the routine's last step.
    auto routine = [&]() -> engine::Routine {
        co_await engine::WaitUntil([&] { return arrived; });
        resumedAt = Engine::Current().FrameCount();
    };
    waiter.StartRoutine(routine());
    engine.Step(0.1);
    // The join makes sure the post is queued before frame 2 begins.
    std::thread([&] { engine::MainThreadDispatcher::Post([&] { arrived = true; }); }).join();
    engine.Step(0.1);
    EXPECT_EQ(resumedAt, 2u) << "dispatch runs before the routine step of the same frame";
}

}  // namespace
