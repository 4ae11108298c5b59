/*
 * Turns happenings in the game into analytics events and hands them to AnalyticsSink::Send, each
 * with a channel, a kind, a name or text, and extra values. Small helpers fix the first two parts
 * for design events, critical errors and crash logs, and the public methods mostly just build the
 * text. Star, coin and waiting figures pass through AnalyticRanges first, so bands are sent
 * instead of raw numbers. The user id and the ad network name are shared state behind one mutex;
 * set them before the first error or ad event that should carry them.
 */
#include "platform/AnalyticController.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/AnalyticRanges.h"
#include "platform/AnalyticsSink.h"

namespace platform {
namespace {

// Inclusive limit for numbered events: quiz or mission 50 is still sent, 51 is not. It keeps the
// number of distinct event names bounded.
constexpr int kMaxCountedEvents = 50;

struct Settings {
    std::mutex mutex;
    std::string userId;
    std::string adNetwork{AnalyticController::kDefaultAdNetwork};
};

// Built on first use, which the language makes thread-safe, so calls during static initialisation
// of other code also find it ready.
Settings& TheSettings() {
    static Settings settings;
    return settings;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

void Design(std::string name) { AnalyticsSink::Send({"game", "design", std::move(name), {}}); }

void CriticalError(std::string text) {
    AnalyticsSink::Send({"game", "error", std::move(text), {{"severity", "critical"}}});
}

void CrashLog(std::string text) { AnalyticsSink::Send({"crash", "log", std::move(text), {}}); }

}  // namespace

std::string AnalyticController::PercentText(float fraction) {
    // Rounds to four decimals to remove float noise: 0.1f widens to about 0.10000000149, gives
    // 10.000000149 percent, and comes out as "10".
    const double percent = std::round(static_cast<double>(fraction) * 100.0 * 1e4) / 1e4;
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, percent);
    if (ec != std::errc()) return "?";
    return std::string(buffer, end);
}

namespace {

// Returns a copy, so the lock is released before the caller sends anything.
std::string CurrentUserId() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    return s.userId;
}

}  // namespace

const char* GAProgressionStatusName(GAProgressionStatus status) {
    switch (status) {
        case GAProgressionStatus::Start: return "Start";
        case GAProgressionStatus::Complete: return "Complete";
        case GAProgressionStatus::Fail: return "Fail";
    }
    // Reached when a number outside the enumerators was cast to the type.
    return "Undefined";
}

const char* GAAdActionName(GAAdAction action) {
    switch (action) {
        case GAAdAction::Show: return "show";
        case GAAdAction::RewardReceived: return "reward received";
    }
    return "undefined";
}

void AnalyticController::SendTutorialStep(const std::string& step, GAProgressionStatus status) {
    Design("tutorial step  " + step + " " + GAProgressionStatusName(status));
}

void AnalyticController::TutorialComplete() {
    Design("Tutorial Complete");
    SendFirebaseAnalytic("tutorial_complete");
    SendAttribution("af_tutorial_completion");
}

void AnalyticController::FBlogin(const std::string& where) { Design("Facebook logIn " + where); }

void AnalyticController::SendUsers(int users) { Design("users " + std::to_string(users)); }

void AnalyticController::QuizWinParam(bool isWin, int stars, int coins, int currentQuestion, bool isActivateBonus) {
    // The stars event goes out for wins and losses alike; coins and questions follow for a win.
    Design((isActivateBonus ? "stars multiply " : "stars ") + AnalyticRanges::Stars(stars));
    if (!isWin) return;
    Design("coins " + AnalyticRanges::Coins(coins));
    Design("questions " + std::to_string(currentQuestion));
}

void AnalyticController::ClickTutorialButton() { Design("tutorial button play"); }

void AnalyticController::QuizStatus(GAProgressionStatus status) {
    AnalyticsSink::Send({"game", "progression", std::string(kQuizProgression),
                         {{"status", GAProgressionStatusName(status)}, {"code", static_cast<int>(status)}}});
}

void AnalyticController::CompleteGame(int currentGame, const std::string& status) {
    if (currentGame > kMaxCountedEvents) return;
    Design("Complete quiz " + std::to_string(currentGame));
    // Two events per game: for game 3 a plain "Complete quiz 3" for the total, and one with "_"
    // and the status appended.
    Design("Complete quiz " + std::to_string(currentGame) + "_" + status);
}

void AnalyticController::RateAnalytic(const std::string& status) { Design(status); }

void AnalyticController::SendError(std::string_view message, std::optional<std::string> error, bool useCrash) {
    // The user id is sent ahead of the error so that the crash channel has it before the log
    // entry; a blank id is skipped.
    if (const std::string user = CurrentUserId(); !IsBlank(user)) AnalyticsSink::Send({"crash", "user", user, {}});
    if (useCrash) {
        // In this branch the optional error text replaces the message in both events. The other
        // branch ignores it and sends the message, critical error first.
        const std::string text = error ? *error : std::string(message);
        CrashLog(text);
        CriticalError(text);
    } else {
        CriticalError(std::string(message));
        CrashLog(std::string(message));
    }
}

void AnalyticController::SendFirebaseAnalytic(const std::string& message) {
    AnalyticsSink::Send({"app", "named", std::string(kAppPrefix) + message, {}});
}

void AnalyticController::WinnerCounter(int win) {
    // Zero or a negative count means no series and sends nothing.
    if (win > 0) Design("Wins series " + std::to_string(win));
}

void AnalyticController::Mission(const std::string& message) { Design("Mission_" + message); }

void AnalyticController::MissionAds() { Design("Mission_ShowAds"); }

void AnalyticController::CompleteMission(int count) {
    if (count <= kMaxCountedEvents) Design("Mission_Complete_" + std::to_string(count));
}

void AnalyticController::SendAdEventShow(const std::string& longId, GAAdAction action) {
    AnalyticsSink::Send({"game", "ad", GAAdActionName(action),
                         {{"action", GAAdActionName(action)},
                          {"adType", kAdType},
                          {"network", AdNetworkName()},
                          {"placement", longId}}});
}

void AnalyticController::SendLoadStatus(float f) { Design("Loading... " + PercentText(f)); }

void AnalyticController::SendLoadTimer(float f) {
    // Truncation toward zero, saturated so that a huge or broken reading
    // still lands in the top band instead of overflowing.
    int seconds = 0;
    // Casting a float outside the int range is undefined, so the bounds are the outermost floats
    // that still fit. 3.9 becomes 3; NaN and values at or below the lower bound fail both tests
    // and leave 0.
    if (f >= 2147483520.0f) seconds = 2147483647;
    else if (f > -2147483520.0f) seconds = static_cast<int>(f);
    Design("Loading_wait " + AnalyticRanges::LoadTimer(seconds));
}

void AnalyticController::SendAttribution(const std::string& name, const std::map<std::string, std::string>& params) {
    // Starting from an explicit object makes an empty parameter map go out as {} and not as null.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : params) values[key] = value;
    AnalyticsSink::Send({"attribution", "named", name, std::move(values)});
}

void AnalyticController::SetUserId(std::string userId) {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.userId = std::move(userId);
}

void AnalyticController::SetAdNetworkName(std::string name) {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.adNetwork = std::move(name);
}

std::string AnalyticController::AdNetworkName() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    return s.adNetwork;
}

// Restores both shared values under one lock, so no reader sees a half-reset state.
void AnalyticController::ResetForTests() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.userId.clear();
    s.adNetwork = std::string(kDefaultAdNetwork);
}

}  // namespace platform
