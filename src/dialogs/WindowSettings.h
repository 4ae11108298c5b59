// WindowSettings: the settings dialog ("Window:Settings").
//
// Shows the player's id and the app version, and lets the player switch
// music and sound effects (saved at once and applied to the sound manager),
// pick one of the eight languages from a second page ("visible:languages"),
// connect or disconnect the social account and open the store page to rate
// the app. The player's picture (AvatarAdapter) at the top left opens the
// avatar dialog ("Window:Avatars") and follows the choice made there.
// Window states: "visible", "visible:languages", "hidden".
//
// Created hidden by the HUD, which opens it ("visible", fade on) and calls
// UpdateData on every refresh. While it shows "visible" the back key closes
// it; on the language page the back key returns to "visible". Main thread.
//
// The id is the signed-in cloud user's (FireBaseAuthController::ID) and the
// social buttons go to FacebookController. What it cannot reach from here
// comes through Services, installed by the game controller: whether the
// social SDK has a logged-in player (none: not logged in), the rating
// controller's store page (none: the request is counted and logged) and the
// game controller's fade (none: the registry's "Window:Fade" is switched
// directly). A service that is set replaces the default, also for the id
// and the social buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/WindowBase.h"

namespace dialogs {

class WindowSettings : public ui::WindowBase {
public:
    struct Services {
        std::function<std::string()> userId;          // the signed-in cloud user id (default: the auth controller's)
        std::function<bool()> isSocialLoggedIn;       // the social SDK has a logged-in player
        std::function<void()> socialLogIn;
        std::function<void()> socialLogOut;
        std::function<void()> showStore;              // open the store page, rating done
        std::function<void(bool)> enableFade;         // the full-screen fade on / off

        // Names of the empty slots the game controller must fill (the id
        // and the store page have working defaults).
        [[nodiscard]] std::vector<std::string> MissingHooks() const {
            std::vector<std::string> missing;
            if (!isSocialLoggedIn) missing.emplace_back("isSocialLoggedIn");
            if (!socialLogIn) missing.emplace_back("socialLogIn");
            if (!socialLogOut) missing.emplace_back("socialLogOut");
            if (!enableFade) missing.emplace_back("enableFade");
            return missing;
        }
    };

    static constexpr const char* kWindowId = "Window:Settings";
    static constexpr const char* kBehaviourName = "WindowSettings";

    // Lets templates name this behaviour.
    static void Register(ui::TemplateBuilder& builder);

    void SetServices(Services services) { _services = std::move(services); }
    [[nodiscard]] const Services& GetServices() const { return _services; }

    // Once: looks up the elements and attaches the handlers.
    void Init() override;
    // Init; language marks; id and version label; music, sound and social
    // widgets from the saved settings and the social state.
    void UpdateData();
    // Inverts the saved effects (music) switch, mutes or unmutes the sound
    // manager, and shows the new state.
    void UpdateSoundState();
    void UpdateMusicState();
    void InitLanguage();
    // Marks the button of the current language code "enable", the others
    // "disabled" (none for a code outside the eight).
    void EnableLanguage();
    // A language button: switches the game language to `lang` and returns
    // to the main page.
    void SelectLanguage(const std::string& lang);
    void ClearSelection();
    // Close: "hidden", click, fade off, no back action.
    void ExitAction() override;

    // Store page requests made while no rating controller was installed.
    [[nodiscard]] int UnservedStoreRequests() const { return _unservedStoreRequests; }
    [[nodiscard]] bool IsInit() const { return _isInit; }

private:
    struct LanguageButton {
        std::string code;
        std::string name;      // the name the button switches to
        engine::Ref<ui::UIWidget> widget;
    };

    ui::UIWidget* Widget(const std::string& id) const;
    void OnClick(const std::string& widgetId, std::function<void()> handler);
    void LookUpElements();
    void AttachHandlers();
    void OnAnimationEnded();
    void OpenLanguages();
    void ToggleSocial();
    void Rate();
    void OpenAvatars();
    void RefreshAvatar();
    void EnableFade(bool on);
    [[nodiscard]] bool IsSocialLoggedIn() const;
    static void ShowWidget(const engine::Ref<ui::UIWidget>& widget, const std::string& state);

    bool _isInit = false;
    Services _services;
    engine::Ref<ui::UIWidget> _auth;
    engine::Ref<ui::UIWidget> _sound;
    engine::Ref<ui::UIWidget> _music;
    engine::Ref<engine::TextLabel> _userId;
    engine::Ref<engine::TextLabel> _selectedLanguage;
    engine::Ref<engine::Image> _avatar;
    bool _avatarsWatched = false;
    std::vector<LanguageButton> _languages;
    int _unservedStoreRequests = 0;
};

}  // namespace dialogs
