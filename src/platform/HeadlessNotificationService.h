// HeadlessNotificationService: the notification service of tests and the
// headless driver. Keeps the schedule in memory; Poll moves what has fallen
// due to the displayed list (nothing is shown on screen). The opening data
// is the command line's (NotificationLaunch). Main thread.
#pragma once

#include "platform/NotificationService.h"

namespace platform {

class HeadlessNotificationService final : public NotificationService {
public:
    void RegisterChannel(const NotificationChannel& channel) override { _channels.push_back(channel); }
    void Send(const ScheduledNotification& notification) override { _scheduled.push_back(notification); }
    void CancelAllScheduled() override { _scheduled.clear(); }
    void CancelAllDisplayed() override { _displayed.clear(); }
    [[nodiscard]] std::optional<std::string> OpenedData() override { return NotificationLaunch::Take(); }
    void Poll(std::int64_t nowSeconds) override;
    [[nodiscard]] std::vector<ScheduledNotification> Scheduled() const override { return _scheduled; }

    [[nodiscard]] const std::vector<ScheduledNotification>& Displayed() const { return _displayed; }
    [[nodiscard]] const std::vector<NotificationChannel>& Channels() const { return _channels; }

private:
    std::vector<NotificationChannel> _channels;
    std::vector<ScheduledNotification> _scheduled;
    std::vector<ScheduledNotification> _displayed;
};

}  // namespace platform
