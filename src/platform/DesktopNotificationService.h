// DesktopNotificationService: local notifications on a Linux desktop.
//
// The schedule is kept on disk, "notifications.json" in the data folder,
// rewritten (temporary file, then rename) at every change, so a later run
// sees what the last start scheduled; a missing or broken file is an empty
// schedule (a broken one is logged). While the game runs, Poll shows each
// notification that has fallen due through the desktop's notification
// service by running `notify-send` (without a shell, title and text as two
// arguments) and drops it from the schedule; when notify-send is not
// installed nothing is shown and nothing fails. Cancelling the displayed
// notifications only forgets them (a desktop's notifications close on
// their own). The opening data is the command line's (NotificationLaunch).
// Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/NotificationService.h"

namespace platform {

class DesktopNotificationService final : public NotificationService {
public:
    static constexpr const char* kFileName = "notifications.json";

    // Runs a program with its arguments (argv[0] is the program); answers
    // whether it could be started.
    using Runner = std::function<bool(const std::vector<std::string>& argv)>;

    // `folder`: the data folder; `runner`: null for posix_spawnp.
    explicit DesktopNotificationService(std::filesystem::path folder, Runner runner = nullptr);

    void RegisterChannel(const NotificationChannel& channel) override;
    void Send(const ScheduledNotification& notification) override;
    void CancelAllScheduled() override;
    void CancelAllDisplayed() override { _displayed.clear(); }
    [[nodiscard]] std::optional<std::string> OpenedData() override { return NotificationLaunch::Take(); }
    void Poll(std::int64_t nowSeconds) override;
    [[nodiscard]] std::vector<ScheduledNotification> Scheduled() const override { return _scheduled; }

    [[nodiscard]] const std::vector<ScheduledNotification>& Displayed() const { return _displayed; }
    [[nodiscard]] std::filesystem::path FilePath() const { return _folder / kFileName; }

private:
    void Read();
    void Write() const;
    void Display(const ScheduledNotification& notification);

    std::filesystem::path _folder;
    Runner _runner;
    std::vector<NotificationChannel> _channels;
    std::vector<ScheduledNotification> _scheduled;
    std::vector<ScheduledNotification> _displayed;
};

}  // namespace platform
