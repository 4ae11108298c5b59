// StoreLauncher: opens the app's store page, the desktop's stand-in for the
// platform's store and in-app update services.
//
// The address is a setting: "storeUrl" in the text resource "StoreSettings"
// (read on first use). Opening it runs the desktop's URL opener (xdg-open)
// directly, without a shell, the address as one argument. Only http(s)
// addresses are opened; anything else is refused with an error in the log.
// Every request is recorded; a headless run (the driver, tests) switches
// the launching off and only records. Called by the loading screen's and
// the system message's update buttons. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dialogs {

class StoreLauncher {
public:
    StoreLauncher() = delete;

    // Runs a program with its arguments (argv[0] is the program); answers
    // whether it could be started.
    using Runner = std::function<bool(const std::vector<std::string>& argv)>;

    // Opens the store page (see the header).
    static void OpenStoreURL();
    // The configured address ("" when the setting is missing or broken).
    static std::string StoreUrl();
    // Overrides the setting (tests, tools); an empty text goes back to it.
    static void SetStoreUrl(std::string url);
    // Launching on (default) or off (headless: record only).
    static void SetLaunchEnabled(bool enabled);
    // Replaces the program runner (null: the default, posix_spawnp).
    static void SetRunner(Runner runner);
    // Addresses opened so far (refused ones are not recorded).
    static std::vector<std::string> Opened();
    static void ResetForTests();

    // Only http:// and https:// addresses without spaces or control bytes.
    [[nodiscard]] static bool IsAcceptableUrl(const std::string& url);
};

}  // namespace dialogs
