#include "platform/AnalyticController.h"

#include <mutex>

#include "platform/AnalyticsSink.h"

namespace platform {
namespace {

std::mutex userMutex;
std::string& UserId() {
    static std::string id;
    return id;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

void AnalyticController::SetUserId(std::string userId) {
    std::lock_guard lock(userMutex);
    UserId() = std::move(userId);
}

void AnalyticController::SendError(std::string_view message, std::optional<std::string> error, bool useCrash) {
    std::string user;
    {
        std::lock_guard lock(userMutex);
        user = UserId();
    }
    if (!IsBlank(user)) AnalyticsSink::Send({"crash", "user", user, {}});
    if (useCrash) {
        const std::string text = error ? *error : std::string(message);
        AnalyticsSink::Send({"crash", "log", text, {}});
        AnalyticsSink::Send({"game", "error", text, {{"severity", "critical"}}});
    } else {
        AnalyticsSink::Send({"game", "error", std::string(message), {{"severity", "critical"}}});
        AnalyticsSink::Send({"crash", "log", std::string(message), {}});
    }
}

}  // namespace platform
