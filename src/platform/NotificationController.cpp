// NotificationController: the schedule of reminders, replaced at each start.
#include "platform/NotificationController.h"

#include <exception>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "platform/AnalyticController.h"
#include "platform/AnalyticEvents.h"
#include "platform/DesktopNotificationService.h"

namespace platform {
namespace {

// Days are counted from the moment of scheduling. Each value gives one reminder and also fills its
// attached data, so the entry 7 formats "notification:default_{0}" with 7.
constexpr int kReturnDays[] = {2, 7, 30, 60, 90};
constexpr std::int64_t kDaySeconds = 86400;

}  // namespace

void NotificationController::SetService(std::unique_ptr<NotificationService> service) {
    // The previous service is destroyed here, so a reference taken from Service() earlier must not
    // be used after this call.
    _service = std::move(service);
}

NotificationService& NotificationController::Service() {
    // Built on first use, so a service set beforehand keeps the desktop one from being created.
    if (!_service)
        _service = std::make_unique<DesktopNotificationService>(engine::Application::PersistentDataPath());
    return *_service;
}

void NotificationController::Init() {
    Service().RegisterChannel({kChannelId, kChannelName, kChannelImportance, kChannelDescription});
    CheckIntentAndroid();
    CreateNotifiCation();
}

void NotificationController::CheckIntentAndroid() {
    // Ask answers false for an unset hook. Returning before OpenedData matters because that call
    // gives its data only once: left unread, it is still there for a later check.
    if (!Ask(_hooks.isSaveLoaded)) return;
    try {
        if (!Ask(_hooks.isCloudDataLoaded)) return;
        const std::optional<std::string> data = Service().OpenedData();
        if (data && !data->empty()) AnalyticEvents::NotificationOpened(*data);
    } catch (const std::exception& e) {
        AnalyticController::SendError("OnApplicationPause CheckIntentAndroid", std::string(e.what()));
    }
}

void NotificationController::CancelNotification() {
    engine::Log::Info("Cancel notification");
    Service().CancelAllScheduled();
    Service().CancelAllDisplayed();
}

void NotificationController::CreateNotifiCation() {
    CancelNotification();
    if (!Ask(_hooks.isSaveLoaded) || !Ask(_hooks.isCloudDataLoaded)) return;
    // An exception ends the scheduling and is reported instead of reaching the caller; reminders
    // sent before it stay scheduled.
    try {
        CreateReturnPeopleNotification();
        CreateEnergyTimer();
    } catch (const std::exception& e) {
        AnalyticController::SendError("NotifiCation error", std::string(e.what()));
    }
}

void NotificationController::Schedule(std::int64_t afterSeconds, const std::string& title, const std::string& text,
                                      const std::string& data) {
    ScheduledNotification n;
    n.channel = kChannelId;
    n.title = title;
    n.text = text;
    n.largeIcon = kLargeIcon;
    // The delay becomes an absolute UTC second: at 1000, a two-day reminder (172800) fires at
    // 173800.
    n.fireTime = engine::Clock::UtcNowSeconds() + afterSeconds;
    n.data = data;
    Service().Send(n);
}

void NotificationController::CreateReturnPeopleNotification() {
    for (int day : kReturnDays)
        CreateAndroidNotification(day, engine::Localization::Text("notification:title"),
                                  engine::Localization::Text("notification:default"),
                                  engine::Localization::Format("notification:default_{0}", {day}));
}

void NotificationController::CreateAndroidNotification(int Day, const std::string& Title,
                                                       const std::string& Description, const std::string& Intent) {
    Schedule(static_cast<std::int64_t>(Day) * kDaySeconds, Title, Description, Intent);
}

void NotificationController::CreateAndroidNotificationminutes(std::int64_t minutes) {
    Schedule(minutes, engine::Localization::Text("notification:title"),
             engine::Localization::Text("notification:energy"), "notification:energy");
}

void NotificationController::CreateEnergyTimer() { CreateAndroidNotificationminutes(kEnergySeconds); }

void NotificationController::Update(float deltaTime) {
    _sincePoll += deltaTime;
    // Tests _service directly, so polling never creates a service. The time keeps adding up
    // meanwhile, and a service set later may be polled on the very next frame.
    if (_sincePoll < kPollSeconds || !_service) return;
    // Starts again from zero instead of carrying the rest over: a 2.5 s frame causes one poll, not
    // two.
    _sincePoll = 0;
    _service->Poll(engine::Clock::UtcNowSeconds());
}

}  // namespace platform
