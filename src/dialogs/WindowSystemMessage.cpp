// WindowSystemMessage: the 3-second network watch and the update notice.
#include "dialogs/WindowSystemMessage.h"

#include "dialogs/StoreLauncher.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/NetworkReachability.h"
#include "engine/RoutineWaits.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"

namespace dialogs {
namespace {

// One routine, started by Init, polls the network and drives a single window through its named
// states. Each pass stores the answer in _isReadyInternet, then hands over to one of three
// handlers chosen through the hooks. CheckUpdate comes from outside that loop and shares
// _haveUpdate and _isReadyInternet with it, so the notice follows both.
constexpr const char* kClickSound = "ClickDefault_1";
constexpr const char* kNoInternet = "visible:noInternet";
constexpr const char* kUpdate = "visible:update";

engine::Button* ButtonOf(ui::UIWidget* widget) {
    return widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
}

}  // namespace

void WindowSystemMessage::Init() {
    // A second run would add the listeners again and start a second routine. isInit is set only
    // after the window is found, so a failed call can be repeated.
    if (isInit) return;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (_uiWindow.Get() == nullptr) {
        engine::Log::Error("WindowSystemMessage: Init: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    isInit = true;
    _uiWindow->Init();
    _updateButtonWidget = _uiWindow->GetWidgetById("Button:SystemMessage:Update");
    _updateButton = ButtonOf(_updateButtonWidget.Get());
    BackAdsButton = ButtonOf(_uiWindow->GetWidgetById("Button:SystemMessage:Close:AdsDialugue"));
    if (BackAdsButton.Get() != nullptr)
        BackAdsButton->AddListener([this] {
            engine::SoundManager::PlayEffect(kClickSound);
            Hide();
        });
    if (_updateButton.Get() != nullptr)
        _updateButton->AddListener([] {
            engine::SoundManager::PlayEffect(kClickSound);
            StoreLauncher::OpenStoreURL();
        });
    StartRoutine(Watch());
}

bool WindowSystemMessage::CurrentIs(const std::string& state) const {
    return _uiWindow.Get() != nullptr && _uiWindow->GetCurrentState() == state;
}

// Passes repeat every few seconds; the check keeps them from showing the same state again.
void WindowSystemMessage::ShowUnlessCurrent(const std::string& state) {
    if (_uiWindow.Get() != nullptr && !CurrentIs(state)) _uiWindow->Show(state);
}

// Changes only the window. _haveUpdate and _isReadyInternet stay, so on the map the next pass
// brings back a notice that still applies.
void WindowSystemMessage::Hide() {
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("hidden");
}

void WindowSystemMessage::CheckUpdate(bool HaveUpdate) {
    _haveUpdate = HaveUpdate;
    if (!HaveUpdate || _uiWindow.Get() == nullptr) return;
    _uiWindow->Show(kUpdate);
    // A missing network outranks the update notice, as in WatchMap.
    if (!_isReadyInternet && CurrentIs(kUpdate)) _uiWindow->Show(kNoInternet);
}

engine::Routine WindowSystemMessage::Watch() {
    for (;;) {
        // Each check adds one wait and does not loop, so a pass comes at most about 3 + 1 + 1 = 5
        // s after the last.
        if (!Ask(_hooks.isLoadingGame)) co_await engine::WaitForSeconds(kLoadWaitSeconds);
        if (!persistence::SaveController::IsLoad()) co_await engine::WaitForSeconds(kLoadWaitSeconds);
        WatchOnce();
        co_await engine::WaitForSeconds(kDefaultWaitSeconds);
    }
}

void WindowSystemMessage::WatchOnce() {
    _isReadyInternet = engine::NetworkReachability::IsReachable();
    if (Ask(_hooks.isMap)) WatchMap();
    else if (Ask(_hooks.isStartQuiz)) WatchMatch();
    else WatchElsewhere();
}

void WindowSystemMessage::WatchMap() {
    // Drops a removal armed during a match, so it cannot hit the next one.
    ForceKick = false;
    if (!_isReadyInternet) {
        ShowUnlessCurrent(kNoInternet);
    } else if (_haveUpdate) {
        ShowUnlessCurrent(kUpdate);
    } else if (CurrentIs(kNoInternet)) {
        Hide();
    }
}

// Works across passes: an offline pass arms ForceKick, and a later online pass removes the player.
// ForceKick is cleared in WatchMap, not here, so both hooks can be called on several passes in a
// row.
void WindowSystemMessage::WatchMatch() {
    if (!_isReadyInternet) {
        ShowUnlessCurrent(kNoInternet);
        if (_hooks.stopGame) _hooks.stopGame();
        ForceKick = true;
    } else if (ForceKick) {
        if (_hooks.stopGame) _hooks.stopGame();
        if (_hooks.kickPlayer) _hooks.kickPlayer();
        Hide();
    }
}

void WindowSystemMessage::WatchElsewhere() {
    if (_isReadyInternet) {
        if (CurrentIs(kNoInternet)) Hide();
    } else {
        ShowUnlessCurrent(kNoInternet);
    }
}

}  // namespace dialogs
