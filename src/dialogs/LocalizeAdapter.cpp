/*
 * Turns a saved or device language name into one supported language and carries it to the texts,
 * the save and the HUD. InitLanguage is the central path: it picks the input name, maps it through
 * the tables below, stores name and code in the two public fields, and then runs the apply, save
 * and refresh steps, which rely on those fields being set. ForceUpdateLocalize hands its choice
 * over through the save and runs the same path again. PreviewDeviceLanguage shares only the
 * mapping and leaves the fields and the save alone.
 */
#include "dialogs/LocalizeAdapter.h"

#include <exception>
#include <optional>

#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/TextLabel.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"

namespace dialogs {
namespace {

using persistence::SaveController;

// The rows must stay in the order of Index, which is used as the subscript: kGerman is 5 and must
// find the "de_DE" row. Each name here must also be an input in kMappings, because the decided
// name is saved and mapped again at the next start; an unlisted one would come back as English.
constexpr std::array<SupportedLanguage, 8> kLanguages{{
    {"English", "en_US", "Button:Tutorial:Language:English", "English"},
    {"French (France)", "fr_Fr", "Button:Tutorial:Language:French", "French"},
    {"Japanese", "ja_JP", "Button:Tutorial:Language:Japanese", "Japanese"},
    {"Russian", "ru_RU", "Button:Tutorial:Language:Russian", "Russian"},
    {"Polish", "pl_PL", "Button:Tutorial:Language:Polish", "Polish"},
    {"German", "de_DE", "Button:Tutorial:Language:Deutsch", "German"},
    {"Portuguese (Brazil)", "pt_BR", "Button:Tutorial:Language:Brasil", "Portuguese"},
    {"Tagalog", "tl_TL", "Button:Tutorial:Language:Tagalog", "Tagalog"},
}};

// Unscoped, so that a value converts to an array subscript without a cast.
enum Index { kEnglish, kFrench, kJapanese, kRussian, kPolish, kGerman, kPortuguese, kTagalog };

struct Mapping {
    std::string_view input;
    Index language;
};

// Device and saved language names -> supported language. English also
// covers every name not listed here.
constexpr Mapping kMappings[] = {
    {"German", kGerman}, {"German (Germany)", kGerman}, {"German (Switzerland)", kGerman},
    {"German (Austria)", kGerman}, {"German (Luxembourg)", kGerman}, {"German (Liechtenstein)", kGerman},

    {"Russian", kRussian}, {"Russian (Russia)", kRussian}, {"Ukrainian", kRussian},
    {"Ukrainian (Ukraine)", kRussian}, {"Belarusian", kRussian}, {"Belarusian (Belarus)", kRussian},
    {"Kazakh", kRussian}, {"Kazakh (Kazakhstan)", kRussian}, {"Kyrgyz", kRussian},
    {"Kyrgyz (Kyrgyzstan)", kRussian}, {"Kirghiz", kRussian}, {"Uzbek (Latin)", kRussian},
    {"Uzbek (Latin) (Uzbekistan)", kRussian}, {"Uzbek (Cyrillic) (Uzbekistan)", kRussian}, {"Tajik", kRussian},
    {"Turkmen", kRussian}, {"Azeri (Latin)", kRussian}, {"Azeri (Latin) (Azerbaijan)", kRussian},
    {"Azeri (Cyrillic) (Azerbaijan)", kRussian}, {"Azerbaijani", kRussian}, {"Armenian", kRussian},
    {"Armenian (Armenia)", kRussian}, {"Georgian", kRussian}, {"Georgian (Georgia)", kRussian},
    {"Romanian", kRussian}, {"Romanian (Romania)", kRussian}, {"Moldavian", kRussian},

    {"French", kFrench}, {"French (France)", kFrench}, {"French (Belgium)", kFrench},
    {"French (Canada)", kFrench}, {"French (Switzerland)", kFrench}, {"French (Luxembourg)", kFrench},
    {"French (Principality of Monaco)", kFrench},

    {"Portuguese", kPortuguese}, {"Portuguese (Brazil)", kPortuguese}, {"Portuguese (Portugal)", kPortuguese},
    {"Brazilian", kPortuguese},

    {"Japanese", kJapanese}, {"Japanese (Japan)", kJapanese},
    {"Polish", kPolish}, {"Polish (Poland)", kPolish},
    {"Tagalog", kTagalog}, {"Tagalog (Philippines)", kTagalog},
    {"English", kEnglish},
};

// An empty string counts as blank too.
bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

const std::array<SupportedLanguage, 8>& LocalizeAdapter::Languages() { return kLanguages; }

// The first match wins and case counts: "german" is not listed and gives English. The reference
// points into a static table, so it stays valid.
const SupportedLanguage& LocalizeAdapter::MapLanguage(std::string_view input) {
    for (const Mapping& m : kMappings)
        if (m.input == input) return kLanguages[m.language];
    return kLanguages[kEnglish];
}

void LocalizeAdapter::InitLanguage() {
    const std::optional<std::string> saved = SaveController::GetCurrentLanguage();
    // A saved name of blanks only is treated like no saved name, and the device language decides.
    const bool hasSaved = saved && !IsBlank(*saved);
    const std::string input = hasSaved ? *saved : engine::Localization::DeviceLanguage();
    const SupportedLanguage& language = MapLanguage(input);
    CurrentLanguage = std::string(language.name);
    _LanguageCode = std::string(language.code);
    ApplyToPackage();
    // Receives the name as it was saved, not the input used. With nothing saved that is an empty
    // string, which differs from any decided name, so the device's language is written on the
    // first run.
    SaveDecidedLanguage(saved.value_or(std::string()));
    RefreshHud();
}

void LocalizeAdapter::PreviewDeviceLanguage() {
    const SupportedLanguage& language = MapLanguage(engine::Localization::DeviceLanguage());
    // Labels are translated again only if the package accepted the language.
    if (engine::Localization::SetLanguage(std::string(language.name))) engine::TextLabel::RelocalizeAll();
}

// The developer code is not blank, so it is returned as it is and does not trigger a new decision.
std::string LocalizeAdapter::GetLanguageCode() {
    if (IsBlank(_LanguageCode)) InitLanguage();
    return _LanguageCode;
}

void LocalizeAdapter::ForceUpdateLocalize(const std::string& name) {
    // Saving comes first because InitLanguage reads the choice back from the save. The button name
    // "Portuguese" is saved, mapped to "Portuguese (Brazil)", and then overwritten in the save by
    // that decided name.
    SaveController::SaveLanguage(name);
    InitLanguage();
}

void LocalizeAdapter::ApplyToPackage() {
    // Installed before the switch, so it is in place even if the switch fails. It asks for the
    // text at each call and therefore follows later switches.
    persistence::Misc::SetTranslator([](std::string_view key) { return engine::Localization::Text(key); });
    // On failure the labels stay untouched, while the decided name and code are kept and still
    // saved.
    if (!engine::Localization::SetLanguage(CurrentLanguage)) {
        engine::Log::Warning("LocalizeAdapter: the localization package has no '" + CurrentLanguage +
                             "'; its language stays '" + engine::Localization::CurrentLanguage() + "'");
        return;
    }
    // Labels built before the switch still show the old language's texts.
    engine::TextLabel::RelocalizeAll();
}

void LocalizeAdapter::SaveDecidedLanguage(const std::string& saved) {
    // Skips a needless write when the saved name is already the decided one.
    if (saved == CurrentLanguage) return;
    try {
        SaveController::SaveLanguage(CurrentLanguage);
    } catch (const std::exception& e) {
        engine::Log::Error("LocalizeAdapter: saving the language '" + CurrentLanguage + "' failed: " + e.what());
    }
}

void LocalizeAdapter::RefreshHud() {
    if (!_hudRefresh) return;
    // The language is already applied and saved here, so a failing refresh is logged and does not
    // reach the caller of InitLanguage.
    try {
        _hudRefresh();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("LocalizeAdapter: the HUD refresh after the language switch failed: ") + e.what());
    }
}

}  // namespace dialogs
