// The language choice: the device-name table, the saved choice, the code,
// the developer code, and what a switch does to the package and the labels.
#include "dialogs/LocalizeAdapter.h"

#include <fstream>
#include <stdexcept>

#include "DialogsTestSupport.h"
#include "engine/GameObject.h"
#include "engine/TextLabel.h"

namespace {

using dialogs::LocalizeAdapter;
using persistence::SaveController;

// Checks how the adapter turns a device language, a saved choice or a button name into a language
// name and a code, and what else changes with it. The first test feeds MapLanguage a table of
// names; the LanguageChoice tests drive the adapter's single instance through InitLanguage or
// ForceUpdateLocalize and then read the adapter, the save and the localization package. Most tests
// load a new game first, because a choice made before the save is loaded is not stored. The device
// locale has to be set before the call that decides the language.
struct MappingRow {
    std::vector<const char*> inputs;
    const char* language;
    const char* code;
};

TEST(LocalizeAdapterMapping, EveryListedNameAndEveryOtherName) {
    // The last row holds the names that fall back to English. It shows that names are matched
    // whole and by exact case: "german", "Russian " with a trailing space and "Portuguese
    // (Angola)" all miss the rows that resemble them.
    const std::vector<MappingRow> rows = {
        {{"German", "German (Germany)", "German (Switzerland)", "German (Austria)", "German (Luxembourg)",
          "German (Liechtenstein)"},
         "German", "de_DE"},
        {{"Russian", "Russian (Russia)", "Ukrainian", "Ukrainian (Ukraine)", "Belarusian", "Belarusian (Belarus)",
          "Kazakh", "Kazakh (Kazakhstan)", "Kyrgyz", "Kyrgyz (Kyrgyzstan)", "Kirghiz", "Uzbek (Latin)",
          "Uzbek (Latin) (Uzbekistan)", "Uzbek (Cyrillic) (Uzbekistan)", "Tajik", "Turkmen", "Azeri (Latin)",
          "Azeri (Latin) (Azerbaijan)", "Azeri (Cyrillic) (Azerbaijan)", "Azerbaijani", "Armenian",
          "Armenian (Armenia)", "Georgian", "Georgian (Georgia)", "Romanian", "Romanian (Romania)", "Moldavian"},
         "Russian", "ru_RU"},
        {{"French", "French (France)", "French (Belgium)", "French (Canada)", "French (Switzerland)",
          "French (Luxembourg)", "French (Principality of Monaco)"},
         "French (France)", "fr_Fr"},
        {{"Portuguese", "Portuguese (Brazil)", "Portuguese (Portugal)", "Brazilian"}, "Portuguese (Brazil)", "pt_BR"},
        {{"Japanese", "Japanese (Japan)"}, "Japanese", "ja_JP"},
        {{"Polish", "Polish (Poland)"}, "Polish", "pl_PL"},
        {{"Tagalog", "Tagalog (Philippines)"}, "Tagalog", "tl_TL"},
        {{"English", "English (United States)", "Spanish", "Spanish (Spain)", "Unknown", "", "german", "Russian ",
          "Portuguese (Angola)"},
         "English", "en_US"},
    };
    for (const MappingRow& row : rows)
        for (const char* input : row.inputs) {
            const dialogs::SupportedLanguage& language = LocalizeAdapter::MapLanguage(input);
            EXPECT_EQ(language.name, row.language) << "'" << input << "'";
            EXPECT_EQ(language.code, row.code) << "'" << input << "'";
        }
}

class LanguageChoice : public dialogs_test::DialogTest {
protected:
    // The adapter is one shared instance, so within a test each step starts from the language the
    // previous step left.
    LocalizeAdapter& Adapter() { return *LocalizeAdapter::Instance(); }
};

TEST_F(LanguageChoice, AFirstStartFollowsTheDeviceAndSavesWhatItDecided) {
    struct Case {
        const char* locale;
        const char* language;
        const char* code;
    };
    // Each locale passes through a device name to a supported language: uk_UA is Ukrainian, which
    // the mapping table puts under Russian, and es_ES is Spanish, which falls back to English. The
    // code fr_Fr is compared with this exact casing, and table files are named after the codes.
    const Case cases[] = {
        {"uk_UA.UTF-8", "Russian", "ru_RU"},
        {"de_AT.UTF-8", "German", "de_DE"},
        {"fr_CA.UTF-8", "French (France)", "fr_Fr"},
        {"pt_PT.UTF-8", "Portuguese (Brazil)", "pt_BR"},
        {"uz_UZ.UTF-8@cyrillic", "Russian", "ru_RU"},
        {"tl_PH.UTF-8", "Tagalog", "tl_TL"},
        {"ja_JP.UTF-8", "Japanese", "ja_JP"},
        {"pl_PL.UTF-8", "Polish", "pl_PL"},
        {"es_ES.UTF-8", "English", "en_US"},
        {"C", "English", "en_US"},
        {"", "English", "en_US"},
    };
    LoadNewGame();
    for (const Case& c : cases) {
        SetDeviceLocale(c.locale);
        // Overwrites what the previous pass stored, which would otherwise win over the new locale.
        SaveController::SaveLanguage("");
        Adapter().InitLanguage();
        EXPECT_EQ(Adapter().GetCurrentLanguage(), c.language) << c.locale;
        EXPECT_EQ(Adapter().GetLanguageCode(), c.code) << c.locale;
        // The decision made from the device is written back, so the next start finds it as the
        // saved choice.
        EXPECT_EQ(SaveController::GetCurrentLanguage().value_or("<none>"), c.language) << c.locale;
        EXPECT_EQ(engine::Localization::CurrentCode(), c.code) << c.locale << ": the package follows";
    }
}

TEST_F(LanguageChoice, TheSavedChoiceWinsOverTheDevice) {
    LoadNewGame();
    // Device and save disagree on purpose: only the saved Polish can explain pl_PL below.
    SetDeviceLocale("de_DE.UTF-8");
    SaveController::SaveLanguage("Polish");
    Adapter().InitLanguage();
    EXPECT_EQ(Adapter().GetCurrentLanguage(), "Polish");
    EXPECT_EQ(Adapter().GetLanguageCode(), "pl_PL");
}

TEST_F(LanguageChoice, AButtonNameIsStoredAsTheFullLanguageName) {
    LoadNewGame();
    struct Case {
        const char* button;
        const char* saved;
        const char* code;
    };
    // Button names go through the same mapping as device names, so the short "French" is saved as
    // "French (France)". "Spanish" has no language of its own and is saved as English, not under
    // the name that was passed.
    for (const Case& c : {Case{"French", "French (France)", "fr_Fr"}, Case{"Portuguese", "Portuguese (Brazil)", "pt_BR"},
                          Case{"German", "German", "de_DE"}, Case{"Spanish", "English", "en_US"}}) {
        Adapter().ForceUpdateLocalize(c.button);
        EXPECT_EQ(SaveController::GetCurrentLanguage().value_or("<none>"), c.saved) << c.button;
        EXPECT_EQ(Adapter().GetLanguageCode(), c.code) << c.button;
    }
}

TEST_F(LanguageChoice, TheDeveloperCodeLastsUntilTheNextDecision) {
    LoadNewGame();
    Adapter().InitLanguage();
    Adapter().SetDevCode();
    EXPECT_EQ(Adapter().GetLanguageCode(), "Dev_dev");
    EXPECT_EQ(Adapter().GetCurrentLanguage(), "English") << "the language itself is not touched";
    // Deciding again replaces the developer code with the code of the current language, as
    // SetDevCode changed only the code.
    Adapter().InitLanguage();
    EXPECT_EQ(Adapter().GetLanguageCode(), "en_US");
}

TEST_F(LanguageChoice, ABlankCodeIsDecidedOnFirstRequest) {
    LoadNewGame();
    SetDeviceLocale("ru_RU.UTF-8");
    // InitLanguage is not called here; asking for the code is what triggers the decision. The code
    // is therefore read before the language name.
    EXPECT_EQ(Adapter().GetLanguageCode(), "ru_RU");
    EXPECT_EQ(Adapter().GetCurrentLanguage(), "Russian");
}

TEST_F(LanguageChoice, ALanguageThePackageLacksKeepsThePackageButTheCodeFollows) {
    const std::filesystem::path folder = Dir() / "localization";
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before SetFolder points the package at the folder. The catalogue names Japanese, but only
    // the English table is written.
    std::ofstream(folder / "languages.json")
        << R"({"languages": [{"code": "en_US", "name": "English"}, {"code": "ja_JP", "name": "Japanese"}]})";
    std::ofstream(folder / "en_US.json") << R"({"ui:settings:title": "Settings"})";
    engine::Localization::SetFolder(folder);
    LoadNewGame();
    SetDeviceLocale("ja_JP.UTF-8");
    Adapter().InitLanguage();
    EXPECT_EQ(Adapter().GetLanguageCode(), "ja_JP");
    // The adapter and the package may disagree: the adapter reports the chosen code while the
    // texts stay in the last language that could be loaded.
    EXPECT_EQ(engine::Localization::CurrentCode(), "en_US");
}

TEST_F(LanguageChoice, ASwitchTranslatesTheLabelsOnScreenAndTheTimeHelper) {
    LoadNewGame();
    engine::GameObject& object = engine::GameObject::Create("Title");
    auto& label = object.AddComponent<engine::TextLabel>();
    // Only the key is set; the text is filled in by the language switch.
    label.localizationKey = "ui:settings:title";
    object.SetActive(false);  // hidden windows are translated too
    Adapter().ForceUpdateLocalize("German");
    EXPECT_EQ(label.text, engine::Localization::Translate("ui:settings:title").value_or("<no text>"));
    // The fixed text is needed beside the comparison above, which would also hold if both sides
    // had stayed in another language.
    EXPECT_EQ(label.text, "Einstellungen");
    // The argument is in seconds: 3 * 3600 = 10800, which is three hours.
    EXPECT_EQ(persistence::Misc::GetTimeLoc(3.0f * 3600.0f),
              "3 Std.");
}

TEST_F(LanguageChoice, TheHudIsRefreshedAndItsFailureDoesNotStopTheSwitch) {
    LoadNewGame();
    int refreshes = 0;
    Adapter().SetHudRefresh([&] { ++refreshes; });
    Adapter().ForceUpdateLocalize("Japanese");
    EXPECT_EQ(refreshes, 1);
    // The callback throws in the middle of a switch. The adapter must catch it, log its message
    // and still finish with the new code.
    Adapter().SetHudRefresh([] { throw std::runtime_error("no HUD yet"); });
    Adapter().ForceUpdateLocalize("Polish");
    EXPECT_EQ(Adapter().GetLanguageCode(), "pl_PL");
    // Stops the test here if nothing was logged, since back() on an empty list is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("no HUD yet"), std::string::npos);
}

// LoadNewGame is left out on purpose. The language is still usable in memory, and no state file
// may appear, as writing one would create a save before the real one was read.
TEST_F(LanguageChoice, BeforeTheSaveIsLoadedTheChoiceIsMadeButNotStored) {
    SetDeviceLocale("ru_RU.UTF-8");
    Adapter().InitLanguage();
    EXPECT_EQ(Adapter().GetLanguageCode(), "ru_RU");
    EXPECT_FALSE(std::filesystem::exists(Dir() / "State.json"));
}

}  // namespace
