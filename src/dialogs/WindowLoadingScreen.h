// WindowLoadingScreen: the first screen of a run: the start-up progress bar
// and text, the version label, the no-network notice, the privacy-policy
// consent, the social sign-in button and Play.
//
// A behaviour on the loading screen's window (template LoadingScreen.json),
// built by the game controller at wake-up. The controller drives it: Init,
// LoadingStart ("visible:loading"), SetProgressBarValue at each progress
// point, LoadingComplete at the end of start-up. LoadingComplete shows
// "visible:play" when the policy was accepted before or the device has no
// network, else the policy widget; Agree accepts the policy and shows
// "visible:play". Each frame without network the no-network widget shows
// and the end-of-loading view is dropped, so it is shown again (and asks
// for the policy again) when the network returns. Play goes to the map
// only once the policy is accepted (without it, Play asks for the policy
// again). Once the player has left for the map the screen stays hidden for
// the rest of the run: the system message shows a lost network there.
//
// What lies above this library (the game controller's Play step, the
// social-network session) comes through Hooks; unset hooks mean: Play does
// nothing, the player counts as signed in, nobody is logged in to the
// social network. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace dialogs {

class WindowLoadingScreen : public engine::Component {
public:
    struct Hooks {
        std::function<void()> play;                // GameController: ShowTransition(false), ToMap()
        std::function<bool()> isLogin;             // the player is signed in (true when unset)
        std::function<bool()> isSocialLoggedIn;    // the social network reports a login
        std::function<void()> socialLogin;         // clear the listeners, start the social login

        // Names of the empty slots (all are needed).
        [[nodiscard]] std::vector<std::string> MissingHooks() const {
            std::vector<std::string> missing;
            if (!play) missing.emplace_back("play");
            if (!isLogin) missing.emplace_back("isLogin");
            if (!isSocialLoggedIn) missing.emplace_back("isSocialLoggedIn");
            if (!socialLogin) missing.emplace_back("socialLogin");
            return missing;
        }
    };
    [[nodiscard]] const Hooks& GetHooks() const { return _hooks; }

    static constexpr std::string_view kProgressTerm = "ui:loadin:progress";
    static constexpr std::string_view kVersionTerm = "ui:loading:version";  // "Version: {0}" in English

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<engine::Button> _play;
    engine::Ref<engine::Button> Auth;
    engine::Ref<engine::Button> Agree;
    engine::Ref<engine::Button> _buttonUpdate;
    engine::Ref<ui::UIWidget> _policy;
    engine::Ref<ui::UIWidget> _Update;
    engine::Ref<ui::UIWidget> NoInternet;
    engine::Ref<ui::UIWidget> AuthWidget;
    engine::Ref<engine::TextLabel> _loadingText;
    engine::Ref<engine::TextLabel> _buildVersion;
    engine::Ref<ui::UIProgressBar> _uiProgressBar;
    bool internetConnection = true;
    std::string _term{kProgressTerm};
    bool isLoadingComplete = false;
    bool isView = false;
    // The player pressed Play and left for the map.
    [[nodiscard]] bool HasLeft() const { return _left; }

    void SetHooks(Hooks hooks) { _hooks = std::move(hooks); }

    void Init();
    void LoadingStart();
    void LoadingComplete();
    void UpdateFB();
    void SetProgressBarValue(float v, const std::string& action);
    void SendError(std::string_view message) { (void)message; }

    // Element ids of the loading screen.
    static constexpr const char* kPlay = "Button:LoadingScreen:Play";
    static constexpr const char* kAuth = "Button:LoadingScreen:Auth";
    static constexpr const char* kAgree = "Button:LoadingScreen:Agree";
    static constexpr const char* kUpdateButton = "Button:LoadingScreen:Update";
    static constexpr const char* kPolicy = "Widget:LoadingScreen:Policy";
    static constexpr const char* kUpdate = "Widget:LoadingScreen:Update";
    static constexpr const char* kNoInternet = "Widget:LoadingScreen:NoInternet";
    static constexpr const char* kLoadingText = "Text:LoadingScreen:LoadingProgress";
    static constexpr const char* kBuildVersion = "Text:LoadingScreen:BuildVersion";

protected:
    void Update(float deltaTime) override;

private:
    void PrepareWindow();
    void ShowVersion();
    void LookUpElements();
    void BindButtons();
    void OnAuth();
    void OnAgree();
    void OnPlay();
    [[nodiscard]] bool IsLogin() const { return !_hooks.isLogin || _hooks.isLogin(); }
    [[nodiscard]] bool IsSocialLoggedIn() const { return _hooks.isSocialLoggedIn && _hooks.isSocialLoggedIn(); }

    Hooks _hooks;
    bool _prepared = false;
    bool _left = false;
};

}  // namespace dialogs
