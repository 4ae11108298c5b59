// The server clock estimate: which probe samples count and what the clock
// reads after them.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/ManualWallClock.h"
#include "online/FireBaseController.h"
#include "online/ServerClock.h"
#include "core/SingletonRegistry.h"
#include "support/ProcessState.h"

namespace {

using online::ServerClock;
using namespace std::chrono_literals;

// 2026-03-01 10:00:00 UTC on the device.
constexpr std::int64_t kDeviceSeconds = 1'772'359'200;
// A whole second, so adding 300 gives a reading exactly 300 ms into it.
constexpr std::int64_t kDeviceMs = kDeviceSeconds * 1000;
// The server writes 7 s ahead of the device.
constexpr std::int64_t kServerAheadMs = 7000;

// Builds the pair a probe brings back: the device's whole second and the server's millisecond
// stamp for the same write. Second 100 gives {100, 107000}.
ServerClock::Probe ProbeWrittenAt(std::int64_t deviceSeconds) {
    return {deviceSeconds, deviceSeconds * 1000 + kServerAheadMs};
}

// Works because Unix time starts at a UTC midnight: kDeviceMs leaves a remainder of 36'000'000, so
// 36000.0, or 10:00. It expects a non-negative time, since % keeps the sign of a negative one.
double SecondsOfDay(std::int64_t ms) { return static_cast<double>(ms % 86'400'000) / 1000.0; }

TEST(ServerClockTest, FirstSampleCountsTwiceAndSetsTheDate) {
    ServerClock clock;
    // Read back 0.3 s after the whole second written in "date".
    const std::int64_t readAt = kDeviceMs + 300;
    ASSERT_EQ(clock.AddProbe(ProbeWrittenAt(kDeviceSeconds), readAt), ServerClock::Outcome::Accepted);
    // The round trip is 300 ms and a sample is half of it, 150. Stored twice, the first sample
    // weighs double in the later mean: a following 800 gives (150 + 150 + 800) / 3, about 367,
    // instead of 475.
    EXPECT_EQ(clock.Samples(), (std::vector<double>{150.0, 150.0}));
    EXPECT_TRUE(clock.IsLoaded());
    const std::int64_t serverWriteMs = kDeviceMs + kServerAheadMs;
    // At the moment of reading, the server is assumed to be half a round trip past its own stamp,
    // hence stamp + 150.
    EXPECT_EQ(clock.Now(readAt), ServerClock::Date{std::chrono::milliseconds(serverWriteMs + 150)});
    EXPECT_DOUBLE_EQ(clock.SecondsOfDay(readAt), SecondsOfDay(serverWriteMs + 150));
    // The clock then runs with the device clock.
    EXPECT_DOUBLE_EQ(clock.SecondsOfDay(readAt + 2500), SecondsOfDay(serverWriteMs + 150) + 2.5);
}

TEST(ServerClockTest, LaterSamplesAreKeptOnlyWithinOneSecondEachWay) {
    struct Case {
        std::int64_t roundTripMs;
        ServerClock::Outcome outcome;
        std::vector<double> samples;
    };
    // The limit applies to half the round trip and includes its end: 2000 / 2 = 1000 is accepted,
    // 2001 / 2 = 1000.5 is not. It is not a distance from the earlier samples, as 1000 lies 850
    // away from 150 and 1000.5 hardly further.
    const Case cases[] = {
        {2400, ServerClock::Outcome::Rejected, {150, 150}},
        {2001, ServerClock::Outcome::Rejected, {150, 150}},
        {2000, ServerClock::Outcome::Accepted, {150, 150, 1000}},
        {1600, ServerClock::Outcome::Accepted, {150, 150, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roundTripMs);
        ServerClock clock;
        ASSERT_EQ(clock.AddProbe(ProbeWrittenAt(kDeviceSeconds), kDeviceMs + 300), ServerClock::Outcome::Accepted);
        // Read at a fixed device moment, so that the same question after the second probe shows
        // whether a rejected one moved the estimate.
        const std::int64_t before = clock.Now(kDeviceMs + 100'000).time_since_epoch().count();

        const std::int64_t written = kDeviceSeconds + 60;
        const std::int64_t readAt = written * 1000 + c.roundTripMs;
        EXPECT_EQ(clock.AddProbe(ProbeWrittenAt(written), readAt), c.outcome);
        EXPECT_EQ(clock.Samples(), c.samples);
        if (c.outcome == ServerClock::Outcome::Rejected) {
            EXPECT_EQ(clock.Now(kDeviceMs + 100'000).time_since_epoch().count(), before);
            continue;
        }
        double mean = 0;
        for (double s : c.samples) mean += s;
        mean /= static_cast<double>(c.samples.size());
        // An accepted probe brings its own stamp as the new base, while the delay added to it is
        // the mean over the stored samples: 1300 / 3, about 433 ms, for the 2000 case.
        const double expectedMs = static_cast<double>(written * 1000 + kServerAheadMs) + mean;
        EXPECT_NEAR(clock.SecondsOfDay(readAt), std::fmod(expectedMs, 86'400'000.0) / 1000.0, 1e-6);
    }
}

TEST(ServerClockTest, KeepsCountingPastMidnightUntilTheNextSync) {
    ServerClock clock;
    const auto lateEvening = ServerClock::Date{std::chrono::sys_days{2026y / 3 / 1} + 23h + 59min + 59s};
    clock.Set(lateEvening, kDeviceMs);
    // The seconds are not wrapped at midnight: three seconds after 23:59:59 reads 86402, not 2.
    EXPECT_DOUBLE_EQ(clock.SecondsOfDay(kDeviceMs + 3000), 86'399.0 + 3.0);
    EXPECT_EQ(clock.Now(kDeviceMs + 3000), lateEvening + 3s);
}

TEST(ServerClockTest, BeforeAnySampleTheDeviceClockAnswers) {
    ServerClock clock;
    EXPECT_FALSE(clock.IsLoaded());
    EXPECT_EQ(clock.Now(kDeviceMs), ServerClock::Date{std::chrono::milliseconds(kDeviceMs)});
    // With no sample there is no offset, so the 10:00 device start shows through as 36000 plus the
    // 0.25 s.
    EXPECT_DOUBLE_EQ(clock.SecondsOfDay(kDeviceMs + 250), 10 * 3600 + 0.25);
}

TEST(FireBaseControllerClockTest, TestClockFollowsTheDeviceClock) {
    // Left at its default, this wall clock advances with the engine's frames, which the expected
    // five seconds below rely on.
    auto wall = std::make_shared<engine::ManualWallClock>(kDeviceMs);
    engine::Clock::SetWallClock(wall);
    {
        engine::Engine engine;
        auto* controller = online::FireBaseController::Instance();
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(controller->IsLoadServerTime());
        const auto noon = ServerClock::Date{std::chrono::sys_days{2026y / 3 / 1} + 12h};
        controller->SetServerTimeForTests(noon);
        EXPECT_TRUE(controller->IsLoadServerTime());
        EXPECT_EQ(controller->GetServerTimeStatus(), core::TaskStatus::Complete);
        // Ten frames of 0.5 s are the 5 s added to noon below.
        engine.RunFrames(10, 0.5);
        EXPECT_EQ(controller->GetServerDate(), noon + 5s);
        EXPECT_DOUBLE_EQ(controller->GetSetverTimer(), 12 * 3600 + 5.0);
    }
    // Runs after the inner scope has closed, so the engine is already destroyed when the
    // process-wide state is reset.
    testsupport::ResetProcessState();
}

}  // namespace
