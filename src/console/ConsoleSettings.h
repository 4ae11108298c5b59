// ConsoleSettings: the authored values of the developer console, read from
// the text resource "ConsoleSettings": "password" (the unlock code, digits
// only), "maxLogEntries" (100), "showOnError" (false),
// "disableInReleaseBuild" (false). A missing resource or a bad value keeps
// the default with an error in the log; without a valid code the console
// cannot be unlocked. Read by CustomMobileConsole at creation.
#pragma once

#include <string>

namespace console {

struct ConsoleSettings {
    std::string password;
    int maxLogEntries = 100;
    bool showOnError = false;
    bool disableInReleaseBuild = false;

    static ConsoleSettings Load();
    // Parses the resource's text (exposed for tests).
    static ConsoleSettings Parse(const std::string& text);
};

}  // namespace console
