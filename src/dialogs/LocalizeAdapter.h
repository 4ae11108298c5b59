// LocalizeAdapter: the game's language choice.
//
// Decides at start-up (and after every switch) which of the eight supported
// languages the game shows: the saved choice when there is one, else the
// device language as the localization package names it ("German
// (Germany)"), mapped by the table in LocalizeAdapter.cpp to a supported
// language name and its code ("German", "de_DE"); any other name gives
// English. The code also selects the question pool and the bot avatars.
// The adapter switches the localization package to the language (when the
// package has it), translates the labels already on screen again, saves the
// decided name, and asks for a HUD refresh.
//
// Single instance; main thread. Called by the start-up sequence
// (InitLanguage), the settings and tutorial language buttons
// (ForceUpdateLocalize) and the developer console (SetDevCode). Does not
// load tables or know texts: that is engine::Localization.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/Singleton.h"

namespace dialogs {

// One supported language: its name in the localization package, its code,
// the id of its button (settings and tutorial) and the name that button
// switches to.
struct SupportedLanguage {
    std::string_view name;
    std::string_view code;
    std::string_view buttonId;
    std::string_view buttonName;
};

class LocalizeAdapter : public core::Singleton<LocalizeAdapter> {
public:
    static constexpr std::string_view kDevCode = "Dev_dev";
    static const std::array<SupportedLanguage, 8>& Languages();

    // The supported language an input name maps to (exact comparison);
    // English for any name the table does not list, and for none.
    static const SupportedLanguage& MapLanguage(std::string_view input);

    std::string CurrentLanguage;
    std::string _LanguageCode;

    // Decides and applies the language (see the header comment). Failures
    // of saving the choice or refreshing the HUD are logged and ignored.
    // Before the saved game is read: shows the screens of start-up in the
    // device's language (mapped as InitLanguage maps it); saves nothing and
    // leaves the decided language and code to InitLanguage.
    void PreviewDeviceLanguage();
    void InitLanguage();
    // The code; runs InitLanguage first when it is blank.
    std::string GetLanguageCode();
    [[nodiscard]] const std::string& GetCurrentLanguage() const { return CurrentLanguage; }
    // Saves `name` as the chosen language and runs InitLanguage.
    void ForceUpdateLocalize(const std::string& name);
    void ForceUpdate() {}
    // Missions exist in every language.
    [[nodiscard]] bool HaveMission() const { return true; }
    // The developer question pool: code <- "Dev_dev" (until the next
    // InitLanguage).
    void SetDevCode() { _LanguageCode = std::string(kDevCode); }

    // The HUD refresh run at the end of InitLanguage (the game controller's
    // UpdateHud); none by default.
    void SetHudRefresh(std::function<void()> refresh) { _hudRefresh = std::move(refresh); }
    [[nodiscard]] bool HasHudRefresh() const { return static_cast<bool>(_hudRefresh); }

private:
    void ApplyToPackage();
    void SaveDecidedLanguage(const std::string& saved);
    void RefreshHud();

    std::function<void()> _hudRefresh;
};

}  // namespace dialogs
