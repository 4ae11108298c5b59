// UpdateAdapter: the build-number check before online matches.
#include "dialogs/UpdateAdapter.h"

#include <charconv>
#include <limits>
#include <mutex>
#include <string>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "platform/AnalyticController.h"
#include "core/GameConfig.h"

namespace dialogs {
namespace {

// The atomic fields are written by SetData and ChangeStatus without the mutex, so an answer from a
// worker thread does not wait for it. The hooks are copied out under the lock and called after it
// is released.
struct AdapterState {
    std::mutex mutex;  // guards the hooks and the check time
    std::int64_t _lastDateTimeMs = 0;
    // Turns true with the first check that gets as far as the reader. While it is false the pause
    // between checks does not apply, whatever the clock says.
    bool isFirst = false;
    bool initialized = false;
    std::atomic<bool> _needUpdate{false};
    std::atomic<UpdateStatus> _status{UpdateStatus::complete};
    std::atomic<int> bundleVersion{-1};  // -1: the app's build number
    UpdateAdapter::ConfigReader reader;
    std::function<bool()> isLoadingGame;
    std::function<void()> updateNotice;
};

AdapterState& S() {
    static AdapterState state;
    return state;
}

// Any negative override means the application's own build number; 0 is a valid override.
int BundleVersion() {
    const int v = S().bundleVersion.load();
    return v >= 0 ? v : engine::Application::BuildNumber();
}

}  // namespace

void UpdateAdapter::Initialized() {
    std::lock_guard lock(S().mutex);
    // The desktop has no in-app update client to create; the flag keeps
    // the call idempotent.
    S().initialized = true;
}

bool UpdateAdapter::NeedUpdate() { return S()._needUpdate.load(); }
UpdateStatus UpdateAdapter::GetUpdateStatus() { return S()._status.load(); }

// Ends in one of three ways: answered at once from a known result, skipped because the last check
// is recent, or handed to the reader with the status at `start`. In the last case the status
// returns to `complete` through SetData or ChangeStatus, and pollers wait for that.
void UpdateAdapter::CheckUpdate() {
    AdapterState& s = S();
    if (s._needUpdate.load()) {
        s._status = UpdateStatus::complete;
        return;
    }
    ConfigReader reader;
    {
        std::lock_guard lock(s.mutex);
        const std::int64_t now = engine::Clock::UtcNowMilliseconds();
        // Only the minutes within the hour are kept, 0 to 59: a gap of 20 minutes gives 20, and a
        // gap of 65 minutes gives 5.
        const std::int64_t minutesField = ((now - s._lastDateTimeMs) / 60000) % 60;
        if (s.isFirst && minutesField < core::GameConfig::PauseUpdate) {
            s._status = UpdateStatus::complete;
            s._needUpdate = false;
            return;
        }
        s.isFirst = true;
        s._lastDateTimeMs = now;
        // Set before the reader runs, because a reader may answer at once through SetData; setting
        // `start` afterwards would overwrite that `complete` and leave the poller waiting.
        s._status = UpdateStatus::start;
        reader = s.reader;
    }
    bool issued = false;
    try {
        // An absent reader counts as not issued. A throwing one leaves issued false, so it also
        // reaches the branch below, which completes the status.
        issued = reader && reader();
    } catch (const std::exception& e) {
        platform::AnalyticController::SendError("OnApplicationPause CheckUpdate", std::string(e.what()));
    }
    if (!issued) {
        engine::Log::Error("UpdateAdapter: CheckUpdate: the cloud database is not ready; no update assumed");
        ChangeStatus();
    }
}

// Fractional numbers, booleans, null, arrays and objects all give 0.
std::int64_t UpdateAdapter::ParseBuildNumber(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (!value.is_string()) return 0;
    const std::string& text = value.get_ref<const std::string&>();
    std::int64_t parsed = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand: "+120"
    // gives 120.
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed);
    // The whole text must be a number that fits: "120 ", "12a", an empty text and an overflowing
    // value all give 0.
    if (ec != std::errc() || ptr != end) return 0;
    return parsed;
}

// Equal builds pass: with lowest 42, build 41 needs an update and build 42 does not. _needUpdate
// is stored before the status, so a poller that sees `complete` already reads the new answer.
void UpdateAdapter::SetData(const nlohmann::json& value) {
    const std::int64_t lowest = ParseBuildNumber(value);
    S()._needUpdate = static_cast<std::int64_t>(BundleVersion()) < lowest;
    S()._status = UpdateStatus::complete;
}

void UpdateAdapter::ChangeStatus() { S()._status = UpdateStatus::complete; }

// The provider is copied under the lock and called outside it, so it may use the adapter's
// setters. Without a provider nothing happens, even when an update is required.
void UpdateAdapter::UpdateGame() {
    std::function<bool()> isLoadingGame;
    {
        std::lock_guard lock(S().mutex);
        isLoadingGame = S().isLoadingGame;
    }
    if (!(isLoadingGame && isLoadingGame()) || !NeedUpdate()) return;
    // No in-app update service on this platform: the notice with the
    // store button stands for the immediate update.
    OtherUpdate();
}

// Does not check NeedUpdate itself; UpdateGame does that before calling here. With no notice
// installed the call does nothing.
void UpdateAdapter::OtherUpdate() {
    std::function<void()> notice;
    {
        std::lock_guard lock(S().mutex);
        notice = S().updateNotice;
    }
    if (notice) notice();
}

void UpdateAdapter::SetConfigReader(ConfigReader reader) {
    std::lock_guard lock(S().mutex);
    S().reader = std::move(reader);
}

void UpdateAdapter::SetBundleVersion(int version) { S().bundleVersion = version; }

void UpdateAdapter::SetIsLoadingGameProvider(std::function<bool()> provider) {
    std::lock_guard lock(S().mutex);
    S().isLoadingGame = std::move(provider);
}

void UpdateAdapter::SetUpdateNotice(std::function<void()> notice) {
    std::lock_guard lock(S().mutex);
    S().updateNotice = std::move(notice);
}

// Also forgets the last check, so the next CheckUpdate is not held back by the pause.
void UpdateAdapter::ResetForTests() {
    std::lock_guard lock(S().mutex);
    S()._lastDateTimeMs = 0;
    S().isFirst = false;
    S().initialized = false;
    S()._needUpdate = false;
    S()._status = UpdateStatus::complete;
    S().bundleVersion = -1;
    S().reader = nullptr;
    S().isLoadingGame = nullptr;
    S().updateNotice = nullptr;
}

}  // namespace dialogs
