// ConsoleSettings: the console's authored values from "ConsoleSettings".
#include "console/ConsoleSettings.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"

namespace console {

ConsoleSettings ConsoleSettings::Load() {
    const std::optional<std::string> text = engine::Resources::LoadText("ConsoleSettings");
    // The defaults leave the password empty, and ConsoleLock::SetText never accepts an empty code.
    if (!text) return {};
    return Parse(*text);
}

ConsoleSettings ConsoleSettings::Parse(const std::string& text) {
    ConsoleSettings settings;
    // The false argument turns off exceptions: malformed text gives a discarded value, caught by
    // the next check.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        engine::Log::Error("ConsoleSettings: not a JSON object; the console stays locked");
        return settings;
    }
    if (json.contains("password")) {
        const nlohmann::json& p = json["password"];
        // The type test must come first, because get<std::string>() throws on a value of another
        // type. Characters other than digits are refused because the lock's buffer is built only
        // from '0' to '9', so such a code could never be matched.
        const bool digits = p.is_string() && !p.get<std::string>().empty() &&
                            p.get<std::string>().find_first_not_of("0123456789") == std::string::npos;
        if (digits) settings.password = p.get<std::string>();
        else engine::Log::Error("ConsoleSettings: \"password\" is not a text of digits; the console stays locked");
    }
    if (json.contains("maxLogEntries")) {
        // A number written as 50.0 is refused too, since JSON parsing stores it as a float.
        if (json["maxLogEntries"].is_number_integer() && json["maxLogEntries"].get<int>() >= 1)
            settings.maxLogEntries = json["maxLogEntries"].get<int>();
        else engine::Log::Error("ConsoleSettings: \"maxLogEntries\" is not a whole number of at least 1");
    }
    // Each key is paired with the field it fills, so both flags share one check. An absent key
    // keeps its default silently; a wrong type keeps it and logs.
    for (auto [key, field] : {std::pair{"showOnError", &settings.showOnError},
                              std::pair{"disableInReleaseBuild", &settings.disableInReleaseBuild}}) {
        if (!json.contains(key)) continue;
        if (json[key].is_boolean()) *field = json[key].get<bool>();
        else engine::Log::Error(std::string("ConsoleSettings: \"") + key + "\" is not true or false");
    }
    return settings;
}

}  // namespace console
