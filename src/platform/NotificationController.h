// NotificationController: the local reminders that bring the player back.
//
// Every start replaces the whole schedule (Init, from start-up once the
// save and the cloud data are loaded): five return reminders 2, 7, 30, 60
// and 90 days after this start and an energy reminder 24 hours after it,
// their titles and texts translated in the current language. Without the
// save or the cloud data the old schedule is only cancelled.
// CheckIntentAndroid reports the attached data of the notification that
// opened the app as an app event (it reaches analytics as "plimo_<data>");
// the game controller also calls it on every return from the background.
// While the game runs the service is polled once a second, so a desktop
// shows what falls due.
//
// The service is a NotificationService (DesktopNotificationService on the
// data folder by default, HeadlessNotificationService in tests); the save
// and cloud state come through Hooks, filled by the shell. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "platform/NotificationService.h"

namespace platform {

class NotificationController : public core::Singleton<NotificationController> {
public:
    struct Hooks {
        std::function<bool()> isSaveLoaded;
        std::function<bool()> isCloudDataLoaded;
    };

    static constexpr const char* kChannelId = "channel_id";
    static constexpr const char* kChannelName = "Default Channel";
    static constexpr const char* kChannelDescription = "Generic notifications";
    static constexpr int kChannelImportance = 4;
    static constexpr const char* kLargeIcon = "my_custom_large_icon_id";
    static constexpr std::int64_t kEnergySeconds = 86400;
    static constexpr double kPollSeconds = 1.0;

    void SetHooks(Hooks hooks) { _hooks = std::move(hooks); }
    // Replaces the service (null: the desktop service on the data folder).
    void SetService(std::unique_ptr<NotificationService> service);
    [[nodiscard]] NotificationService& Service();

    void Init();
    void CheckIntentAndroid();
    void CreateNotifiCation();
    void CancelNotification();
    void CreateReturnPeopleNotification();
    void CreateAndroidNotification(int Day, const std::string& Title, const std::string& Description,
                                   const std::string& Intent);
    // `minutes` is a number of seconds.
    void CreateAndroidNotificationminutes(std::int64_t minutes);
    void CreateEnergyTimer();
    // Another platform's scheduling: nothing here.
    void CreateIOSNotification() {}
    void CreateIOSNotification(int, const std::string&, const std::string&, const std::string&) {}
    void CreateIOSNotificationMinutes(std::int64_t) {}

    void Update(float deltaTime) override;

private:
    [[nodiscard]] static bool Ask(const std::function<bool()>& hook) { return hook && hook(); }
    void Schedule(std::int64_t afterSeconds, const std::string& title, const std::string& text,
                  const std::string& data);

    Hooks _hooks;
    std::unique_ptr<NotificationService> _service;
    double _sincePoll = 0;
};

}  // namespace platform
