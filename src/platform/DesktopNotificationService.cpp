// DesktopNotificationService: the schedule file and notify-send.
#include "platform/DesktopNotificationService.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

// POSIX leaves this declaration to the program. Spawn passes it on so that the child inherits the
// game's environment, including what notify-send needs to reach the desktop session.
extern char** environ;

namespace platform {
namespace {

// Starts argv[0], looked up on PATH, and returns without waiting: true means it was started, not
// that it succeeded. argv must hold at least the program name.
bool Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's strings, which outlive the call; the array must end with a null
    // pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Collects the child's exit status, without which it would stay a zombie while the game runs.
    // Detached so that the caller is not held up.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// The keys must match those Read looks up.
nlohmann::json ToJson(const ScheduledNotification& n) {
    return {{"channel", n.channel}, {"title", n.title},   {"text", n.text},
            {"largeIcon", n.largeIcon}, {"fireTime", n.fireTime}, {"data", n.data}};
}

}  // namespace

DesktopNotificationService::DesktopNotificationService(std::filesystem::path folder, Runner runner)
    : _folder(std::move(folder)), _runner(std::move(runner)) {
    Read();
}

void DesktopNotificationService::Read() {
    _scheduled.clear();
    std::ifstream in(FilePath());
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, broken text gives a discarded value, which the next test catches.
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("scheduled") || !json["scheduled"].is_array()) {
        engine::Log::Error("DesktopNotificationService: " + FilePath().string() +
                           " is not a notification schedule; it is replaced at the next change");
        return;
    }
    for (const nlohmann::json& item : json["scheduled"]) {
        // The fire time is the only required field, and 12.5 or "12" does not count as one. The
        // entry is skipped in memory; the file keeps it until the next Write.
        if (!item.is_object() || !item.contains("fireTime") || !item["fireTime"].is_number_integer()) {
            engine::Log::Error("DesktopNotificationService: a scheduled notification without a fire time is dropped");
            continue;
        }
        ScheduledNotification n;
        n.fireTime = item["fireTime"].get<std::int64_t>();
        // A missing or non-string field becomes an empty string instead of throwing.
        const auto text = [&item](const char* key) {
            return item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : std::string();
        };
        n.channel = text("channel");
        n.title = text("title");
        n.text = text("text");
        n.largeIcon = text("largeIcon");
        n.data = text("data");
        _scheduled.push_back(std::move(n));
    }
}

// Writes the whole schedule to a temporary file and renames it over the real one, so a failure to
// open the temporary file leaves the old schedule in place.
void DesktopNotificationService::Write() const {
    nlohmann::json list = nlohmann::json::array();
    for (const ScheduledNotification& n : _scheduled) list.push_back(ToJson(n));
    const nlohmann::json json{{"scheduled", list}};
    std::error_code ec;
    // An error here is not reported by itself; without the folder, opening the file below fails
    // and is logged.
    std::filesystem::create_directories(_folder, ec);
    const std::filesystem::path temp = _folder / (std::string(kFileName) + ".tmp");
    {
        // The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream out(temp, std::ios::trunc);
        out << json.dump(2) << '\n';
        if (!out) {
            engine::Log::Error("DesktopNotificationService: cannot write " + temp.string());
            return;
        }
    }
    std::filesystem::rename(temp, FilePath(), ec);
    if (ec) engine::Log::Error("DesktopNotificationService: cannot replace " + FilePath().string() + ": " + ec.message());
}

void DesktopNotificationService::RegisterChannel(const NotificationChannel& channel) {
    // The first registration of an id wins; a later one with the same id changes nothing.
    for (const NotificationChannel& known : _channels)
        if (known.id == channel.id) return;
    _channels.push_back(channel);
}

void DesktopNotificationService::Send(const ScheduledNotification& notification) {
    _scheduled.push_back(notification);
    Write();
}

void DesktopNotificationService::CancelAllScheduled() {
    _scheduled.clear();
    Write();
}

void DesktopNotificationService::Display(const ScheduledNotification& n) {
    // Recorded before the program runs, so the list also holds notifications that could not be
    // shown.
    _displayed.push_back(n);
    // "--" ends the options, so a title starting with "-" is still taken as text.
    const std::vector<std::string> argv{"notify-send", "--app-name=quizmap", "--", n.title, n.text};
    // No notify-send on this desktop: the reminder is dropped silently.
    if (_runner) _runner(argv);
    else Spawn(argv);
}

// Shows what is due at or before nowSeconds, including entries left overdue by an earlier run.
// With fire times 100, 200 and 300 and a now of 200, the first two are shown, the third stays, and
// the file is rewritten once after the loop.
void DesktopNotificationService::Poll(std::int64_t nowSeconds) {
    bool changed = false;
    for (auto it = _scheduled.begin(); it != _scheduled.end();) {
        if (it->fireTime <= nowSeconds) {
            // Copied first because erase destroys the element that Display still needs.
            const ScheduledNotification due = *it;
            it = _scheduled.erase(it);
            changed = true;
            Display(due);
        } else {
            ++it;
        }
    }
    if (changed) Write();
}

}  // namespace platform
