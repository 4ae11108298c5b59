// NotificationLaunch: the opening data of the command line, taken once.
#include "platform/NotificationService.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& LaunchMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& LaunchData() {
    static std::optional<std::string> data;
    return data;
}

}  // namespace

void NotificationLaunch::Set(std::string data) {
    std::lock_guard lock(LaunchMutex());
    LaunchData() = std::move(data);
}

std::optional<std::string> NotificationLaunch::Take() {
    std::lock_guard lock(LaunchMutex());
    std::optional<std::string> data = std::move(LaunchData());
    LaunchData().reset();
    return data;
}

}  // namespace platform
