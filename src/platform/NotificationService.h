// NotificationService: the local-notification service as the game sees it,
// one backend per file (DesktopNotificationService for players,
// HeadlessNotificationService for tests and the driver).
//
// A channel is registered once; notifications are scheduled on it with a
// fire time (whole seconds since 1970, UTC) and attached data; cancelling
// drops every scheduled or every displayed one. OpenedData answers the
// attached data of the notification that opened the app, once: the next
// call answers none until the app is opened from a notification again.
// Poll(now) lets a backend show what has fallen due; NotificationController
// calls it while the game runs. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct NotificationChannel {
    std::string id;
    std::string name;
    int importance = 0;
    std::string description;
};

struct ScheduledNotification {
    std::string channel;
    std::string title;
    std::string text;
    std::string largeIcon;
    std::int64_t fireTime = 0;
    std::string data;

    bool operator==(const ScheduledNotification&) const = default;
};

class NotificationService {
public:
    virtual ~NotificationService() = default;

    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    virtual void Send(const ScheduledNotification& notification) = 0;
    virtual void CancelAllScheduled() = 0;
    virtual void CancelAllDisplayed() = 0;
    [[nodiscard]] virtual std::optional<std::string> OpenedData() = 0;
    virtual void Poll(std::int64_t nowSeconds) = 0;
    // The schedule, in the order it was sent.
    [[nodiscard]] virtual std::vector<ScheduledNotification> Scheduled() const = 0;
};

// The attached data the app was opened with (`--notification DATA` on the
// command line), handed to whichever backend runs. Any thread.
class NotificationLaunch {
public:
    NotificationLaunch() = delete;
    static void Set(std::string data);
    // Answers it and forgets it.
    [[nodiscard]] static std::optional<std::string> Take();
};

}  // namespace platform
