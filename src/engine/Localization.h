// The localization package: text tables per language, translation by key,
// "{0}"-style formatting, the list of languages and the current one, and
// the device language.
//
// Files (read once, lazily, from <assets>/localization/):
//   languages.json   {"languages": [{"code": "en_US", "name": "English"}, ...]}
//                    the languages the game knows, by code and package name
//   <code>.json      {"key": "text", ...} the table of one language
// A language is available when its table loads. A key missing from the
// current language falls back to the "en_US" table. Broken files are logged
// (file and cause) and leave that language out; nothing throws.
//
// Process-wide service, safe from any thread. The game's language choice
// (saved language, mapping of device names) is not made here: the game's
// language adapter decides and calls SetLanguage.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One argument of Localization::Format: a text or a number in its
// shortest exact form (45.0 -> "45", 12.5 -> "12.5").
class FormatArg {
public:
    FormatArg(std::string_view text) : _text(text) {}
    FormatArg(const char* text) : _text(text) {}
    FormatArg(const std::string& text) : _text(text) {}
    FormatArg(int value);
    FormatArg(long long value);
    FormatArg(float value);
    FormatArg(double value);

    const std::string& Text() const { return _text; }

private:
    std::string _text;
};

class Localization {
public:
    // Code of the language used when a key is missing elsewhere.
    static constexpr std::string_view kFallbackCode = "en_US";

    // Folder of the tables; the default is <assets>/localization. Setting it
    // forgets what was loaded and returns to the default language.
    static void SetFolder(std::filesystem::path folder);

    // Names of the available languages, in the catalogue's order.
    static std::vector<std::string> Languages();
    static bool HasLanguage(std::string_view name);
    // Makes `name` current; false (and nothing changes) when it is not
    // available.
    static bool SetLanguage(std::string_view name);
    // Name and code of the current language: English when available, else
    // the first available one; empty when none is.
    static std::string CurrentLanguage();
    static std::string CurrentCode();

    // The text of `key` in the current language (or the fallback table).
    static std::optional<std::string> Translate(std::string_view key);
    // Translate, or the key itself when there is no text (logged once per
    // key as a warning).
    static std::string Text(std::string_view key);

    // Replaces "{0}", "{1}"... with the arguments ("{0:format}" is accepted
    // and the format ignored); "{{" and "}}" stand for braces. A placeholder
    // without argument stays as written and is logged.
    static std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
    // Format(Text(key), args).
    static std::string TextFormat(std::string_view key, std::initializer_list<FormatArg> args);

    // The device language by name, from the environment's locale (see
    // LocaleNames.h), e.g. "German (Germany)".
    static std::string DeviceLanguage();
};

}  // namespace engine
