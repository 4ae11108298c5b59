/*
 * Turns a POSIX-style locale string into a readable English language name, and reads such a string
 * from the environment. The parser strips the modifier and the codeset, splits the rest into
 * language and country, and looks both up in two fixed tables. An unrecognised language answers
 * "Unknown"; an unrecognised country is just left out. "de_AT.UTF-8", for example, becomes "German
 * (Austria)".
 */
#include "engine/LocaleNames.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace engine {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// ISO 639 code -> name. Azeri and Uzbek carry their script, as the device
// language names of phones do.
constexpr std::array kLanguages{
    Pair{"en", "English"},      Pair{"de", "German"},      Pair{"fr", "French"},
    Pair{"ru", "Russian"},      Pair{"uk", "Ukrainian"},   Pair{"be", "Belarusian"},
    Pair{"kk", "Kazakh"},       Pair{"ky", "Kyrgyz"},      Pair{"uz", "Uzbek (Latin)"},
    Pair{"tg", "Tajik"},        Pair{"tk", "Turkmen"},     Pair{"az", "Azeri (Latin)"},
    Pair{"hy", "Armenian"},     Pair{"ka", "Georgian"},    Pair{"ro", "Romanian"},
    Pair{"pt", "Portuguese"},   Pair{"ja", "Japanese"},    Pair{"pl", "Polish"},
    Pair{"tl", "Tagalog"},      Pair{"fil", "Filipino"},   Pair{"es", "Spanish"},
    Pair{"it", "Italian"},      Pair{"nl", "Dutch"},       Pair{"sv", "Swedish"},
    Pair{"fi", "Finnish"},      Pair{"da", "Danish"},      Pair{"nb", "Norwegian"},
    Pair{"cs", "Czech"},        Pair{"sk", "Slovak"},      Pair{"hu", "Hungarian"},
    Pair{"el", "Greek"},        Pair{"tr", "Turkish"},     Pair{"ar", "Arabic"},
    Pair{"he", "Hebrew"},       Pair{"zh", "Chinese"},     Pair{"ko", "Korean"},
    Pair{"vi", "Vietnamese"},   Pair{"th", "Thai"},        Pair{"id", "Indonesian"},
    Pair{"hi", "Hindi"},        Pair{"bg", "Bulgarian"},   Pair{"sr", "Serbian"},
    Pair{"hr", "Croatian"},     Pair{"lt", "Lithuanian"},  Pair{"lv", "Latvian"},
    Pair{"et", "Estonian"},
};

// ISO 3166 code -> name.
constexpr std::array kCountries{
    Pair{"US", "United States"}, Pair{"GB", "United Kingdom"}, Pair{"AU", "Australia"},
    Pair{"DE", "Germany"},       Pair{"CH", "Switzerland"},    Pair{"AT", "Austria"},
    Pair{"LU", "Luxembourg"},    Pair{"LI", "Liechtenstein"},  Pair{"RU", "Russia"},
    Pair{"UA", "Ukraine"},       Pair{"BY", "Belarus"},        Pair{"KZ", "Kazakhstan"},
    Pair{"KG", "Kyrgyzstan"},    Pair{"UZ", "Uzbekistan"},     Pair{"TJ", "Tajikistan"},
    Pair{"TM", "Turkmenistan"},  Pair{"AZ", "Azerbaijan"},     Pair{"AM", "Armenia"},
    Pair{"GE", "Georgia"},       Pair{"RO", "Romania"},        Pair{"MD", "Moldova"},
    Pair{"FR", "France"},        Pair{"BE", "Belgium"},        Pair{"CA", "Canada"},
    Pair{"MC", "Principality of Monaco"},                      Pair{"BR", "Brazil"},
    Pair{"PT", "Portugal"},      Pair{"JP", "Japan"},          Pair{"PL", "Poland"},
    Pair{"PH", "Philippines"},   Pair{"ES", "Spain"},          Pair{"MX", "Mexico"},
    Pair{"IT", "Italy"},         Pair{"NL", "Netherlands"},    Pair{"SE", "Sweden"},
    Pair{"FI", "Finland"},       Pair{"DK", "Denmark"},        Pair{"NO", "Norway"},
    Pair{"CZ", "Czech Republic"}, Pair{"TR", "Turkey"},        Pair{"CN", "China"},
    Pair{"TW", "Taiwan"},        Pair{"KR", "Korea"},          Pair{"IN", "India"},
    Pair{"IE", "Ireland"},       Pair{"NZ", "New Zealand"},    Pair{"GR", "Greece"},
};

// Exact, case-sensitive scan. An empty view means not found, which is unambiguous as long as no
// entry has an empty name. The returned view points into a string literal and so outlives the
// call.
template <std::size_t N>
std::string_view Lookup(const std::array<Pair, N>& table, std::string_view code) {
    for (const auto& [key, name] : table)
        if (key == code) return name;
    return {};
}

// "uz (Latin)" style names swap their script for the @cyrillic modifier.
std::string WithScript(std::string name, std::string_view modifier) {
    if (modifier != "cyrillic") return name;
    const std::size_t latin = name.find(" (Latin)");
    // The 8 is the length of " (Latin)" with its leading space and must change with it. Names
    // without that part, such as "Serbian", come back unchanged.
    if (latin != std::string::npos) name.replace(latin, 8, " (Cyrillic)");
    return name;
}

}  // namespace

std::string LanguageNameFromLocale(std::string_view locale) {
    std::string_view modifier;
    // The modifier comes last in a locale, so it is cut first. "az_AZ.UTF-8@cyrillic" gives the
    // modifier "cyrillic", then "az_AZ" once the codeset is gone, and in the end "Azeri (Cyrillic)
    // (Azerbaijan)".
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string_view language = locale;
    std::string_view country;
    // Accepts both "en_US" and "en-US". Only the first separator splits, and the whole rest is
    // taken as the country. Without a separator the country stays empty, matches no key and adds
    // nothing.
    if (const std::size_t sep = locale.find_first_of("_-"); sep != std::string_view::npos) {
        language = locale.substr(0, sep);
        country = locale.substr(sep + 1);
    }
    const std::string_view languageName = Lookup(kLanguages, language);
    // Covers an empty locale as well as "C" and "POSIX", which are not keys in the table.
    if (languageName.empty()) return "Unknown";
    std::string name = WithScript(std::string(languageName), modifier);
    const std::string_view countryName = Lookup(kCountries, country);
    if (!countryName.empty()) name += " (" + std::string(countryName) + ")";
    return name;
}

std::string EnvironmentLocale() {
    // This is the POSIX order of precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A
    // variable set to an empty string counts as unset, so the next one is tried.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
    return {};
}

}  // namespace engine
