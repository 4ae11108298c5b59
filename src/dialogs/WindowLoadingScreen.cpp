// WindowLoadingScreen: progress, consent and Play of the first screen.
#include "dialogs/WindowLoadingScreen.h"

#include <optional>

#include "dialogs/StoreLauncher.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/NetworkReachability.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"

namespace dialogs {
namespace {

constexpr const char* kClickSound = "ClickDefault_1";

// Gives null both for a missing widget and for one without a Button, so a lookup result can be
// passed straight in.
engine::Button* ButtonOf(ui::UIWidget* widget) {
    return widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
}

// Widgets re-apply a state shown again (trigger, sound); the per-frame
// step only switches when the state changes.
void ShowOnce(ui::UIWidget* widget, const std::string& state) {
    if (widget != nullptr && widget->GetCurrentState() != state) widget->Show(state);
}

void SendSocialLoginEvent() { platform::AnalyticController::FBlogin("Button"); }

}  // namespace

// Init, LoadingStart and SetProgressBarValue all come through here, so whichever runs first finds
// and initialises the window. A failed lookup leaves _prepared false, and the next call tries and
// logs again.
void WindowLoadingScreen::PrepareWindow() {
    if (_prepared && _uiWindow.Get() != nullptr) return;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (_uiWindow.Get() == nullptr) {
        engine::Log::Error("WindowLoadingScreen: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    _uiWindow->Init();
    _prepared = true;
}

// Dereferences _uiWindow unchecked, so Init calls it only once PrepareWindow has found the window.
void WindowLoadingScreen::LookUpElements() {
    ui::UIWindow& window = *_uiWindow;
    ui::UIWidget* play = window.GetWidgetById(kPlay);
    _play = ButtonOf(play);
    AuthWidget = window.GetWidgetById(kAuth);
    Auth = ButtonOf(AuthWidget.Get());
    Agree = ButtonOf(window.GetWidgetById(kAgree));
    _buttonUpdate = ButtonOf(window.GetWidgetById(kUpdateButton));
    _policy = window.GetWidgetById(kPolicy);
    _Update = window.GetWidgetById(kUpdate);
    NoInternet = window.GetWidgetById(kNoInternet);
    _loadingText = window.GetTextByName(kLoadingText);
    _buildVersion = window.GetTextByName(kBuildVersion);
    _uiProgressBar = window.GetProgressBar();
    // Pairs a found flag with its id and logs the missing ones; start-up goes on, as the users of
    // these fields check for null. Missing sign-in, update, version and progress bar elements are
    // not reported.
    for (const auto& [field, id] : {std::pair{_play.Get() != nullptr, kPlay}, {Agree.Get() != nullptr, kAgree},
                                    {_policy.Get() != nullptr, kPolicy}, {NoInternet.Get() != nullptr, kNoInternet},
                                    {_loadingText.Get() != nullptr, kLoadingText}})
        if (!field) engine::Log::Error(std::string("WindowLoadingScreen: element '") + id + "' not found");
}

void WindowLoadingScreen::Init() {
    PrepareWindow();
    if (_uiWindow.Get() == nullptr) return;
    LookUpElements();
    ShowVersion();
    if (_loadingText.Get() != nullptr) {
        _loadingText->text = engine::Localization::TextFormat(_term, {0});
        _loadingText->text = "- - -";
    }
    BindButtons();
}

void WindowLoadingScreen::BindButtons() {
    const auto bind = [](engine::Ref<engine::Button>& button, std::function<void()> action) {
        if (button.Get() == nullptr) return;
        // Makes a repeated Init replace the listener instead of adding a second one, which would
        // run the action twice per click.
        button->RemoveAllListeners();
        button->AddListener([action = std::move(action)] {
            engine::SoundManager::PlayEffect(kClickSound);
            action();
        });
    };
    bind(Auth, [this] { OnAuth(); });
    bind(Agree, [this] { OnAgree(); });
    bind(_buttonUpdate, [] { StoreLauncher::OpenStoreURL(); });
    bind(_play, [this] { OnPlay(); });
}

// The login event is sent even when the hook is unset; LoadingComplete then picks the view again
// from network and policy.
void WindowLoadingScreen::OnAuth() {
    if (_hooks.socialLogin) _hooks.socialLogin();
    SendSocialLoginEvent();
    LoadingComplete();
}

void WindowLoadingScreen::OnAgree() {
    // Must come before LoadingComplete, which reads GetPolicy to choose between Play and the
    // policy widget.
    persistence::SaveController::SetPolicy();
    if (_policy.Get() != nullptr) _policy->Show("hidden");
    LoadingComplete();
}

void WindowLoadingScreen::OnPlay() {
    if (!IsLogin() || _left) return;
    if (!persistence::SaveController::GetPolicy()) {
        // Play shows without consent while the network is away; the map
        // waits until the policy is accepted (asked again once online).
        engine::Log::Warning("WindowLoadingScreen: Play before the policy was accepted; asking for it");
        // With isView false, Update runs LoadingComplete on the first frame with network; when the
        // network is already there, the next line does it at once.
        isView = false;
        if (engine::NetworkReachability::IsReachable()) LoadingComplete();
        return;
    }
    // Set before the hook runs: from here a second press of Play does nothing, Update stops, and a
    // late LoadingComplete cannot bring the screen back.
    _left = true;
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("hidden");
    if (_hooks.play) _hooks.play();
}

void WindowLoadingScreen::LoadingStart() {
    PrepareWindow();
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("visible:loading");
}

void WindowLoadingScreen::ShowVersion() {
    // Shown again at every progress point: the language is decided while
    // the screen is up.
    if (_buildVersion.Get() == nullptr) return;
    const std::optional<std::string> pattern = engine::Localization::Translate(kVersionTerm);
    _buildVersion->text = pattern ? engine::Localization::Format(*pattern, {engine::Application::Version()})
                                  : "Version: " + engine::Application::Version();
}

void WindowLoadingScreen::SetProgressBarValue(float v, const std::string& action) {
    PrepareWindow();
    ShowVersion();
    // The bar is looked up in Init, so a progress point reported before that changes neither bar
    // nor text.
    if (_uiProgressBar.Get() == nullptr) return;
    _uiProgressBar->SetValue(v);
    if (_loadingText.Get() == nullptr) return;
    const std::string percent = platform::AnalyticController::PercentText(v);
    // An action that is empty or only spaces, tabs and line breaks gets the general progress text;
    // "Maps" would give "Maps", a space and the percent text.
    const bool blank = action.find_first_not_of(" \t\r\n") == std::string::npos;
    _loadingText->text = blank ? engine::Localization::TextFormat(_term, {percent})
                               : engine::Localization::Format("{0} {1}", {action, percent});
}

void WindowLoadingScreen::LoadingComplete() {
    isLoadingComplete = true;
    if (_left) return;  // the map is shown; the system message reports the network
    // Offline without consent, Play shows and isView turns true; Update clears isView in the next
    // offline frame, and once the network is back it calls this again, which now shows the policy.
    if (!engine::NetworkReachability::IsReachable() || persistence::SaveController::GetPolicy()) {
        UpdateFB();
        if (_uiWindow.Get() != nullptr) _uiWindow->Show("visible:play");
    } else if (_policy.Get() != nullptr) {
        _policy->Show("visible");
    }
    // Set even when there was no policy widget to show; otherwise Update would call this again
    // every frame.
    isView = true;
}

void WindowLoadingScreen::UpdateFB() {
    if (AuthWidget.Get() != nullptr) AuthWidget->Show(IsSocialLoggedIn() ? "hidden" : "visible");
}

void WindowLoadingScreen::Update(float) {
    if (_uiWindow.Get() == nullptr || _left) return;
    if (engine::NetworkReachability::IsReachable()) {
        ShowOnce(NoInternet.Get(), "hidden");
        if (isLoadingComplete && !isView) LoadingComplete();
        return;
    }
    ShowOnce(NoInternet.Get(), "visible");
    ShowOnce(_Update.Get(), "hidden");
    ShowOnce(_policy.Get(), "hidden");
    isView = false;
}

}  // namespace dialogs
