// The clock probe against the real service on its virtual clock: which
// samples the session keeps and what the server clock reads after them.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "CloudService.h"
#include "SessionFixture.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseCore.h"

namespace {

using core::TaskStatus;
using onlinetest::CloudService;
using online::FireBaseCore;
using namespace std::chrono_literals;

// The server's clock: 2026-03-01 10:00:07.000 UTC, 7 s ahead of the device.
constexpr std::int64_t kServerMs = 1'772'359'207'000;
constexpr std::int64_t kDeviceMs = 1'772'359'200'000;

class ClockProbeTest : public onlinetest::SessionFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(_service.Start({.testClock = true, .requireAuth = true}, &error)) << error;
        FireBaseCore::SetDefaultUrl(_service.Url());
        // Tokens are issued on the server's clock: set it before signing in.
        ASSERT_TRUE(_service.SetServerClock(kServerMs, &error)) << error;
        ASSERT_TRUE(SignInAnonymously(_service.Port()));
        Controller().InitFireBase();
        ASSERT_TRUE(PumpUntil([&] { return Controller().GetFireBaseStatus() == TaskStatus::Complete; }));
    }
    ~ClockProbeTest() override { FireBaseCore::SetDefaultUrl(_savedUrl); }

    // One probe written at device time `writeMs` (a whole second) on a
    // server clock of `serverMs`, read back `roundTripMs` later.
    void StartProbe(std::int64_t writeMs, std::int64_t serverMs, std::int64_t roundTripMs) {
        std::string error;
        ASSERT_TRUE(_service.SetServerClock(serverMs, &error)) << error;
        _wall->Set(writeMs);
        Controller().LoadServerTime();
        _wall->Set(writeMs + roundTripMs);
    }
    void ProbeAccepted(std::int64_t writeMs, std::int64_t serverMs, std::int64_t roundTripMs) {
        StartProbe(writeMs, serverMs, roundTripMs);
        ASSERT_TRUE(PumpUntil([&] { return Controller().GetServerTimeStatus() != TaskStatus::Start; }));
        ASSERT_EQ(Controller().GetServerTimeStatus(), TaskStatus::Complete);
    }

    static online::FireBaseController::ServerDate At(std::int64_t ms) {
        return online::FireBaseController::ServerDate{std::chrono::milliseconds(ms)};
    }

    CloudService _service;
    std::string _savedUrl = FireBaseCore::DefaultUrl();
};

TEST_F(ClockProbeTest, FirstSyncIsTheServerWriteTimePlusHalfTheRoundTrip) {
    ProbeAccepted(kDeviceMs, kServerMs, 300);
    EXPECT_TRUE(Controller().IsLoadServerTime());
    EXPECT_EQ(Controller().ServerDelaySamples(), (std::vector<double>{150, 150}));
    EXPECT_EQ(Controller().GetServerDate(), At(kServerMs + 150));
    EXPECT_DOUBLE_EQ(Controller().GetSetverTimer(), 10 * 3600 + 7.150);
    // Then it runs with the device clock.
    _wall->Advance(2.0);
    EXPECT_EQ(Controller().GetServerDate(), At(kServerMs + 2150));
}

TEST_F(ClockProbeTest, LaterSyncsKeepOnlySamplesWithinOneSecondEachWay) {
    ProbeAccepted(kDeviceMs, kServerMs, 300);

    // 2.4 s round trip: ignored, the clock and the status stay as they are.
    StartProbe(kDeviceMs + 60'000, kServerMs + 60'000 + 900, 2400);
    ASSERT_TRUE(PumpUntilLogged("sample rejected"));
    EXPECT_EQ(Controller().ServerDelaySamples(), (std::vector<double>{150, 150}));
    // Still the first estimate, run on by the device clock since it was read.
    const std::int64_t sinceFirstRead = (kDeviceMs + 60'000 + 2400) - (kDeviceMs + 300);
    EXPECT_EQ(Controller().GetServerDate(), At(kServerMs + 150 + sinceFirstRead));
    EXPECT_EQ(Controller().GetServerTimeStatus(), TaskStatus::Start);

    // 1.6 s round trip: sample 800, the clock uses the mean of 150, 150, 800.
    const std::int64_t secondWrite = kServerMs + 120'000;
    ProbeAccepted(kDeviceMs + 120'000, secondWrite, 1600);
    EXPECT_EQ(Controller().ServerDelaySamples(), (std::vector<double>{150, 150, 800}));
    const double mean = (150.0 + 150.0 + 800.0) / 3.0;
    const auto expected = At(secondWrite) +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double, std::milli>(mean));
    EXPECT_EQ(Controller().GetServerDate(), expected);
}

}  // namespace
