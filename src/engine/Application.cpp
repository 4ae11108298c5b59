/*
 * Holds the process-wide paths and background requests of the application and loads text resources
 * from disk. The Application functions share one Settings object and lock its mutex for each
 * access, handing out copies rather than references. Resources::LoadText builds on ResourcesPath,
 * which falls back to a folder under AssetsPath.
 */
#include "engine/Application.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "engine/Log.h"

#ifndef QUIZMAP_ASSETS_DIR
#define QUIZMAP_ASSETS_DIR "assets"
#endif

namespace engine {
namespace {

struct Settings {
    std::mutex mutex;
    std::optional<std::filesystem::path> dataPath;
    std::optional<std::filesystem::path> resourcesPath;
    std::optional<std::filesystem::path> assetsPath;
    bool dataPathCreated = false;
    int backgroundRequests = 0;
    std::function<void()> backgroundHandler;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

// An empty variable counts as unset. XDG_DATA_HOME=/data gives /data/quizmap; with HOME=/home/user
// alone the result is /home/user/.local/share/quizmap.
std::filesystem::path DefaultDataPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "quizmap";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "quizmap";
    return std::filesystem::current_path() / "quizmap-data";
}

}  // namespace

std::string Application::Version() { return "0.1.0"; }

int Application::BuildNumber() { return 1; }

std::filesystem::path Application::PersistentDataPath() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    if (!s.dataPath) s.dataPath = DefaultDataPath();
    if (!s.dataPathCreated) {
        std::error_code ec;
        std::filesystem::create_directories(*s.dataPath, ec);
        if (ec)
            Log::Error("Application: cannot create the data folder " + s.dataPath->string() + ": " + ec.message());
        // Set even after a failure, so creation is tried and logged once per path; the returned
        // folder may therefore not exist.
        s.dataPathCreated = true;
    }
    return *s.dataPath;
}

void Application::SetPersistentDataPath(std::filesystem::path path) {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.dataPath = std::move(path);
    // Makes the next PersistentDataPath call create the new folder.
    s.dataPathCreated = false;
}

std::filesystem::path Application::AssetsPath() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    return s.assetsPath ? *s.assetsPath : std::filesystem::path(QUIZMAP_ASSETS_DIR);
}

void Application::SetAssetsPath(std::filesystem::path path) {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.assetsPath = std::move(path);
}

std::filesystem::path Application::ResourcesPath() {
    {
        // The inner block releases the mutex before AssetsPath locks it again; std::mutex is not
        // recursive, so holding it across that call could deadlock.
        Settings& s = TheSettings();
        std::lock_guard lock(s.mutex);
        if (s.resourcesPath) return *s.resourcesPath;
    }
    return AssetsPath() / "resources";
}

void Application::SetResourcesPath(std::filesystem::path path) {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.resourcesPath = std::move(path);
}

void Application::SendToBackground() {
    std::function<void()> handler;
    {
        Settings& s = TheSettings();
        std::lock_guard lock(s.mutex);
        ++s.backgroundRequests;
        // Copied so that it runs after the lock is released: the handler may then call Application
        // functions, or replace itself, without blocking on the mutex. The request is already
        // counted by then.
        handler = s.backgroundHandler;
    }
    Log::Info("Application: sent to the background");
    if (handler) handler();
}

int Application::BackgroundRequestCount() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    return s.backgroundRequests;
}

void Application::ResetBackgroundRequests() {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.backgroundRequests = 0;
}

void Application::SetBackgroundHandler(std::function<void()> handler) {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    s.backgroundHandler = std::move(handler);
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    const std::string n(name);
    // The name must be a single file name without its extension: "levels" opens levels.json, while
    // "a/levels" is refused.
    if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos ||
        n.find('\\') != std::string::npos || n.find('\0') != std::string::npos) {
        Log::Error("Resources: refused the resource name \"" + n + "\"");
        return std::nullopt;
    }
    const std::filesystem::path path = Application::ResourcesPath() / (n + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Resources: cannot open " + path.string());
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file puts no characters into text, and the result is then an empty string, which
    // callers can tell apart from the nullopt of a failure.
    text << in.rdbuf();
    if (in.bad()) {
        Log::Error("Resources: cannot read " + path.string());
        return std::nullopt;
    }
    return text.str();
}

}  // namespace engine
