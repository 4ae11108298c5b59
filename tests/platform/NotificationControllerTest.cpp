// Local notifications: the schedule replaced at each start, nothing without
// the cloud data, the opening data reported, and the desktop backend's file
// and due reminders.
#include "platform/NotificationController.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/SingletonRegistry.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/ManualWallClock.h"
#include "platform/AnalyticsSink.h"
#include "platform/DesktopNotificationService.h"
#include "platform/HeadlessNotificationService.h"

namespace {

using platform::DesktopNotificationService;
using platform::HeadlessNotificationService;
using platform::NotificationController;
using platform::ScheduledNotification;

// Runs the notification controller against a clock set to a fixed moment and compares the schedule
// it leaves behind with offsets from that moment. The fixture puts the manual clock, an engine and
// a headless service in place before a test body runs, and the schedule tests then call Init and
// read that service. The disk tests use a desktop service on the fixture's own folder instead,
// with a function in place of the real command. Controller, clock and analytics events outlive a
// single test, so the fixture resets them around each one.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 1'780'000'000;

class Notifications : public testing::Test {
protected:
    Notifications() {
        _dir = std::filesystem::temp_directory_path() /
               ("quizmap-notifications-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        engine::Localization::SetFolder(engine::Application::AssetsPath() / "localization");
        engine::Localization::SetLanguage("English");
        // The clock takes milliseconds while fire times are compared in seconds, hence the factor
        // of 1000 here and not in the offsets.
        clock = std::make_shared<engine::ManualWallClock>(kStart * 1000, false);
        engine::Clock::SetWallClock(clock);
        engine.emplace();
        Restart(true);
    }
    ~Notifications() override {
        engine.reset();
        core::SingletonRegistry::ResetForTests();
        engine::Clock::ResetWallClock();
        (void)platform::NotificationLaunch::Take();
        std::filesystem::remove_all(_dir);
    }
    // A start of the game: a fresh controller on the headless service.
    void Restart(bool cloudData) {
        auto s = std::make_unique<HeadlessNotificationService>();
        // Taken before the move, because the controller owns the service afterwards and s is then
        // null.
        service = s.get();
        NotificationController* n = NotificationController::Instance();
        n->SetService(std::move(s));
        // cloudData is captured by value, since the hook is called after Restart has returned.
        n->SetHooks({.isSaveLoaded = [] { return true; }, .isCloudDataLoaded = [cloudData] { return cloudData; }});
    }
    std::vector<std::int64_t> FireOffsets(std::int64_t from) const {
        std::vector<std::int64_t> offsets;
        for (const ScheduledNotification& n : service->Scheduled()) offsets.push_back(n.fireTime - from);
        return offsets;
    }

    std::filesystem::path _dir;
    std::shared_ptr<engine::ManualWallClock> clock;
    std::optional<engine::Engine> engine;
    HeadlessNotificationService* service = nullptr;
};

TEST_F(Notifications, AStartSchedulesFiveRemindersAndTheEnergyNotice) {
    NotificationController::Instance()->Init();
    const std::vector<ScheduledNotification> s = service->Scheduled();
    ASSERT_EQ(s.size(), 6u);
    // The energy notice stands last although, at one day, it fires first. The list is not sorted
    // by time, and the indexes below rely on that.
    EXPECT_EQ(FireOffsets(kStart), (std::vector<std::int64_t>{2 * kDay, 7 * kDay, 30 * kDay, 60 * kDay, 90 * kDay, kDay}));
    EXPECT_EQ(s[1].data, "notification:default_7");
    EXPECT_EQ(s[5].data, "notification:energy");
    EXPECT_EQ(s[0].title, engine::Localization::Text("notification:title"));
    EXPECT_EQ(s[5].text, engine::Localization::Text("notification:energy"));
    for (const ScheduledNotification& n : s) {
        EXPECT_EQ(n.channel, "channel_id");
        EXPECT_EQ(n.largeIcon, "my_custom_large_icon_id");
    }
    ASSERT_EQ(service->Channels().size(), 1u);
    EXPECT_EQ(service->Channels()[0].name, "Default Channel");
    EXPECT_EQ(service->Channels()[0].importance, 4);
}

TEST_F(Notifications, ASecondStartTheSameDayLeavesOneSetFromTheSecondStart) {
    NotificationController* n = NotificationController::Instance();
    n->Init();
    clock->Advance(3 * 3600);
    n->Init();
    ASSERT_EQ(service->Scheduled().size(), 6u);
    // Counted from the second start the first reminder is at 172800 seconds; one left over from
    // the first start would show 172800 - 10800 = 162000.
    EXPECT_EQ(FireOffsets(kStart + 3 * 3600).front(), 2 * kDay);
}

TEST_F(Notifications, WithoutCloudDataTheOldScheduleIsOnlyCancelled) {
    NotificationController::Instance()->Init();
    ASSERT_EQ(service->Scheduled().size(), 6u);
    // Only the hooks change here. Restart would bring in a new, empty service, and the empty
    // schedule below would then prove nothing.
    NotificationController::Instance()->SetHooks(
        {.isSaveLoaded = [] { return true; }, .isCloudDataLoaded = [] { return false; }});
    NotificationController::Instance()->CreateNotifiCation();
    EXPECT_TRUE(service->Scheduled().empty());
}

TEST_F(Notifications, OpenedFromTheSevenDayReminderSendsItsDataOnce) {
    platform::NotificationLaunch::Set("notification:default_7");
    NotificationController::Instance()->Init();
    NotificationController::Instance()->CheckIntentAndroid();  // back from the background
    int opened = 0;
    // The event name is the launch data with "plimo_" in front. The count covers both calls above,
    // so a second report from CheckIntentAndroid would make it 2.
    for (const auto& e : platform::AnalyticsSink::Events())
        if (e.name == "plimo_notification:default_7") ++opened;
    EXPECT_EQ(opened, 1);
}

TEST_F(Notifications, DesktopKeepsTheScheduleOnDiskAndShowsDueReminders) {
    std::vector<std::vector<std::string>> ran;
    const auto runner = [&ran](const std::vector<std::string>& argv) {
        ran.push_back(argv);
        return true;
    };
    {
        auto desktop = std::make_unique<DesktopNotificationService>(_dir, runner);
        NotificationController::Instance()->SetService(std::move(desktop));
        NotificationController::Instance()->Init();
    }
    ASSERT_TRUE(std::filesystem::exists(_dir / DesktopNotificationService::kFileName));
    DesktopNotificationService reread(_dir, runner);  // the next run sees the schedule
    ASSERT_EQ(reread.Scheduled().size(), 6u);

    // One second past the energy notice and still almost a day before the two-day reminder, so
    // exactly one is due.
    clock->Advance(static_cast<double>(kDay) + 1);  // the energy notice is due
    // 61 steps of 1/60 make slightly more than one second. Showing the notice on more than one
    // step would make ran longer than 1.
    for (int i = 0; i < 61; ++i) engine->Step(1.0 / 60.0);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].front(), "notify-send");
    EXPECT_EQ(ran[0].back(), engine::Localization::Text("notification:energy"));
    // Another service reads the folder afresh: 6 less the one shown is 5, so the removal has
    // reached the file.
    EXPECT_EQ(DesktopNotificationService(_dir, runner).Scheduled().size(), 5u);
}

TEST_F(Notifications, ABrokenScheduleFileIsLoggedAndEmpty) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // service looks for it.
    std::ofstream(_dir / DesktopNotificationService::kFileName) << "{ not json";
    std::vector<std::string> errors;
    engine::LogSubscription logs([&errors](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
    DesktopNotificationService desktop(_dir, [](const std::vector<std::string>&) { return true; });
    EXPECT_TRUE(desktop.Scheduled().empty());
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
