// Platform facts of the running app: version, build number, folders, text
// resources by name, and the request to leave the foreground.
//
// Process-wide settings that app/ fills from the command line before the
// game starts; tests point them at temporary folders. The defaults:
//   persistent data folder  $XDG_DATA_HOME/quizmap, else ~/.local/share/quizmap
//   resources folder        <assets>/resources of the source tree
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Application {
public:
    // Version text of the app, for example "0.1.0".
    static std::string Version();
    // Build number, compared with the lowest accepted build in the cloud.
    static int BuildNumber();

    // The folder that keeps the save files, the log file and the analytics
    // lines. Created on first use when missing (a failure is logged and the
    // path answered anyway; the writers then report their own errors).
    static std::filesystem::path PersistentDataPath();
    static void SetPersistentDataPath(std::filesystem::path path);
    // Pictures the game received at run time (profile pictures), kept as
    // files <name>.png: the "pictures" folder of the data folder. The
    // renderer finds a picture name there when the art has none.
    static std::filesystem::path KeptPicturesPath() { return PersistentDataPath() / "pictures"; }

    // Folder of the authored text resources (<name>.json).
    static std::filesystem::path ResourcesPath();
    static void SetResourcesPath(std::filesystem::path path);

    // Folder of all authored assets (templates, localization, resources).
    static std::filesystem::path AssetsPath();
    static void SetAssetsPath(std::filesystem::path path);

    // Asks the platform to move the app to the background; the app is never
    // terminated this way. Every request is counted (tests and the headless
    // driver read the count); a front end that can hide its window installs
    // a handler, which runs on the calling thread.
    static void SendToBackground();
    [[nodiscard]] static int BackgroundRequestCount();
    static void ResetBackgroundRequests();
    static void SetBackgroundHandler(std::function<void()> handler);
};

class Resources {
public:
    // The text of the resource `name` (the file <resources>/<name>.json), or
    // none when it is missing or unreadable (logged as an error). A name
    // that is not a plain file name (empty, with a slash, "." or "..") is
    // refused and logged: resources never reach outside their folder.
    static std::optional<std::string> LoadText(std::string_view name);
};

}  // namespace engine
