// The device language as a display name, derived from a POSIX locale.
//
// The localization package reports the device language by name, such as
// "German (Germany)" for the locale "de_DE.UTF-8"; the game maps such names
// to its supported languages. Only the languages and countries the game can
// meet are named here; an unknown country gives the language name alone,
// an unknown language (or "C"/"POSIX"/no locale) gives "Unknown".
#pragma once

#include <string>
#include <string_view>

namespace engine {

// "de_DE.UTF-8" -> "German (Germany)", "uz_UZ@cyrillic" ->
// "Uzbek (Cyrillic) (Uzbekistan)", "fr" -> "French", "" -> "Unknown".
std::string LanguageNameFromLocale(std::string_view locale);

// The locale of the environment: LC_ALL, else LC_MESSAGES, else LANG (the
// first that is set and not empty); empty when none is.
std::string EnvironmentLocale();

}  // namespace engine
