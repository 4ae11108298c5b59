// StoreLauncher: the store page through the desktop's URL opener.
#include "dialogs/StoreLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the opener
// inherits the session's environment.
extern char** environ;

namespace dialogs {
namespace {

// The mutex guards every other field. An unset settingUrl means the setting has not been read yet,
// while a set but empty one means it was read and gave no address.
struct LauncherState {
    std::mutex mutex;
    std::optional<std::string> overrideUrl;
    std::optional<std::string> settingUrl;
    bool launch = true;
    StoreLauncher::Runner runner;
    std::vector<std::string> opened;
};

LauncherState& State() {
    static LauncherState state;
    return state;
}

// A missing resource gives an empty address without a log line; text that does not parse, or has
// no string under the key, is logged as well. Parsing runs with exceptions off, so broken JSON
// comes back as a discarded value, which is why that is tested first.
std::string ReadSetting() {
    const std::optional<std::string> text = engine::Resources::LoadText("StoreSettings");
    if (!text) return {};
    const nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object() || !settings.contains("storeUrl") ||
        !settings["storeUrl"].is_string()) {
        engine::Log::Error("StoreLauncher: StoreSettings: \"storeUrl\" is missing or not a text");
        return {};
    }
    return settings["storeUrl"].get<std::string>();
}

// argv must hold at least the program name. The pointers borrow its strings, which stay alive
// until posix_spawnp returns; the call does not modify them, hence the const_cast.
bool SpawnDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer; the extra reserved slot is for it.
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    // posix_spawnp returns the error number itself instead of setting errno, so rc is what gets
    // logged.
    if (rc != 0) {
        engine::Log::Error("StoreLauncher: cannot start " + argv[0] + ": error " + std::to_string(rc));
        return false;
    }
    // The opener hands the address to the desktop and exits; it is reaped
    // off the main thread.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

bool StoreLauncher::IsAcceptableUrl(const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// The override wins over the setting. The first read of the setting happens under the lock, so
// ReadSetting must not call back into this class: the mutex is not recursive.
std::string StoreLauncher::StoreUrl() {
    LauncherState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.overrideUrl) return *state.overrideUrl;
    if (!state.settingUrl) state.settingUrl = ReadSetting();
    return *state.settingUrl;
}

void StoreLauncher::SetStoreUrl(std::string url) {
    std::lock_guard lock(State().mutex);
    if (url.empty()) State().overrideUrl.reset();
    else State().overrideUrl = std::move(url);
}

void StoreLauncher::SetLaunchEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().launch = enabled;
}

void StoreLauncher::SetRunner(Runner runner) {
    std::lock_guard lock(State().mutex);
    State().runner = std::move(runner);
}

std::vector<std::string> StoreLauncher::Opened() {
    std::lock_guard lock(State().mutex);
    return State().opened;
}

void StoreLauncher::ResetForTests() {
    std::lock_guard lock(State().mutex);
    State().overrideUrl.reset();
    State().settingUrl.reset();
    State().launch = true;
    State().runner = nullptr;
    State().opened.clear();
}

// StoreUrl takes and releases the lock by itself, so it has to be called before the locked block
// below.
void StoreLauncher::OpenStoreURL() {
    const std::string url = StoreUrl();
    if (!IsAcceptableUrl(url)) {
        engine::Log::Error("StoreLauncher: OpenStoreURL: refused store address '" + url +
                           "' (only http and https addresses are opened)");
        return;
    }
    Runner runner;
    bool launch = false;
    {
        std::lock_guard lock(State().mutex);
        // The address is recorded before the launch switch is looked at, so a headless run sees it
        // too. The switch and the runner are copied out so that the runner is called without the
        // lock and may use this class.
        State().opened.push_back(url);
        launch = State().launch;
        runner = State().runner;
    }
    engine::Log::Info("StoreLauncher: opening " + url);
    if (!launch) return;
    const std::vector<std::string> argv{"xdg-open", url};
    if (runner) runner(argv);
    else SpawnDetached(argv);
}

}  // namespace dialogs
