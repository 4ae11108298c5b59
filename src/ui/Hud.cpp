// Hud: counters, buttons and the general redraw of the map's menu layer.
#include "ui/Hud.h"

#include <exception>

#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/RoutineWaits.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "core/GameConfig.h"

namespace ui {
namespace {

constexpr const char* kClickSound = "ClickDefault_1";
constexpr int kHalloweenOffer = 2;

// Passes a missing widget through as null, so LookUp can chain it onto GetWidgetById without a
// check of its own.
engine::Button* ButtonOf(UIWidget* widget) {
    return widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
}

void SetObjectActive(engine::Button* button, bool active) {
    if (button != nullptr) button->GetGameObject().SetActive(active);
}

// A label absent from the window is skipped, so one missing text does not stop a refresh.
void SetText(engine::TextLabel* label, std::string text) {
    if (label != nullptr) label->text = std::move(text);
}

}  // namespace

// Lists the unset slots in the order checked here. A slot added to Services is reported only if it
// also gets a line below.
std::vector<std::string> Hud::Services::MissingHooks() const {
    std::vector<std::string> missing;
    const auto need = [&missing](bool set, const char* name) {
        if (!set) missing.emplace_back(name);
    };
    need(static_cast<bool>(forceUpdateUI), "forceUpdateUI");
    need(static_cast<bool>(clearForceUpdateUI), "clearForceUpdateUI");
    need(static_cast<bool>(forceUpdateUIDelay), "forceUpdateUIDelay");
    need(static_cast<bool>(clearForceUpdateUIDelay), "clearForceUpdateUIDelay");
    need(static_cast<bool>(showTransition), "showTransition");
    need(static_cast<bool>(showTransitionReverse), "showTransitionReverse");
    need(static_cast<bool>(enableFade), "enableFade");
    need(static_cast<bool>(updateLoadingFB), "updateLoadingFB");
    need(static_cast<bool>(isSocialLoggedIn), "isSocialLoggedIn");
    need(static_cast<bool>(socialLogOut), "socialLogOut");
    need(static_cast<bool>(socialLogIn), "socialLogIn");
    need(static_cast<bool>(openSettings), "openSettings");
    need(static_cast<bool>(updateSettings), "updateSettings");
    need(static_cast<bool>(loadExtraTry), "loadExtraTry");
    need(static_cast<bool>(subscribeEnergyTimer), "subscribeEnergyTimer");
    return missing;
}

// With a cap of 30, for example, 12 gives "12/30", while 30 and 35 give "30" and "35".
std::string Hud::EnergyText(int energy) {
    if (energy < core::GameConfig::MaxEnergyTime)
        return engine::Localization::Format("{0}/{1}", {energy, core::GameConfig::MaxEnergyTime});
    return std::to_string(energy);
}

// The boundary lies between 4 and 5: 4 still shows the timer, 5 does not.
std::string Hud::EnergyWidgetState(int energy) { return energy > 4 ? "default" : "showTimer"; }

std::string Hud::MissionsWidgetState(bool completeNotTaken, bool addNew) {
    // A finished mission wins over a new one when both flags are set.
    if (completeNotTaken) return "visible:mission:complete";
    if (addNew) return "visible:mission:new";
    return "visible";
}

// Fills the references once. Without a window they stay empty, and the later steps cope because
// Bind, SetText, SetObjectActive and UpdateTimer skip null targets.
void Hud::LookUp() {
    _uiWindow = GetGameObject().GetComponent<UIWindow>();
    if (_uiWindow.Get() == nullptr) {
        engine::Log::Error("Hud: Init: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    UIWindow& w = *_uiWindow;
    w.Init();
    _buttonPlay = ButtonOf(w.GetWidgetById("Button:Menu:Play"));
    _buttonCoins = ButtonOf(w.GetWidgetById("Button:Menu:CoinsCounter"));
    _buttonFacebook = ButtonOf(w.GetWidgetById("Button:Menu:FacebookLogIn"));
    _buttonSettings = ButtonOf(w.GetWidgetById("Button:Menu:Settings"));
    // Missions and the two offers keep the widget as well as its button: the widget shows a named
    // state, the button switches the object on and off.
    _buttonMissionsWidget = w.GetWidgetById("Button:Menu:Missions");
    _buttonMissions = ButtonOf(_buttonMissionsWidget.Get());
    _energyCounter = w.GetWidgetById("Widget:Menu:EnergyCounter");
    starsCounter = w.GetTextByName("Text:Menu:StarsCounter");
    coinsCounter = w.GetTextByName("Text:Menu:CoinsCounter");
    energyCounterText = w.GetTextByName("Text:Menu:EnergyCounter");
    energyTimerText = w.GetTextByName("Text:Menu:EnergyTimer");
    offerExplorerSale = w.GetTextByName("Text:Menu:OfferExplorer:Sale");
    offerKingSale = w.GetTextByName("Text:Menu:OfferKing:Sale");
    _OfferExplorerWindget = w.GetWidgetById("Button:Menu:OfferExplorer");
    _buttonOfferExplorer = ButtonOf(_OfferExplorerWindget.Get());
    _OfferOfferKingWindget = w.GetWidgetById("Button:Menu:OfferKing");
    _buttonOfferKing = ButtonOf(_OfferOfferKingWindget.Get());
}

// LookUp must come before BindButtons, because Bind skips an empty reference and is not tried
// again. The services should be set before this call: the timer subscription is tested only here,
// whereas the button and refresh services are looked up when they are used.
void Hud::Init() {
    if (isInit) return;
    isInit = true;
    LookUp();
    // The explorer discount is written once here; the king's is rewritten by CheckOffer.
    SetText(offerExplorerSale.Get(),
            engine::Localization::Format("-{0}%", {static_cast<int>(persistence::Misc::GetShopItemByID("OfferExplorer").Sale)}));
    BindButtons();
    if (_services.subscribeEnergyTimer) _services.subscribeEnergyTimer([this](float seconds) { UpdateTimer(seconds); });
    UpdateHud();
}

// Wraps the action so that the click sound plays first, even when the action then finds its
// service unset.
void Hud::Bind(engine::Ref<engine::Button>& button, std::function<void()> action) {
    if (button.Get() == nullptr) return;
    button->AddListener([action = std::move(action)] {
        engine::SoundManager::PlayEffect(kClickSound);
        action();
    });
}

void Hud::BindButtons() {
    Bind(_buttonPlay, [this] {
        UpdateHud();
        // Leaving here keeps the transition and the extra-try load from running when no dialog was
        // opened.
        if (!_services.openInventory) return;  // no inventory dialog in this build
        _services.openInventory();
        if (_services.showTransition) _services.showTransition(true);
        Run(_services.loadExtraTry);
    });
    Bind(_buttonCoins, [this] {
        if (!OpenDialog(_services.openCoinShop, "the coin shop")) return;
        // Reached only when the shop opened, so a failed attempt is not counted as a visit.
        platform::AnalyticController::SendFirebaseAnalytic("open_shop");
    });
    Bind(_buttonFacebook, [this] { OnSocialLogin(); });
    Bind(_buttonSettings, [this] {
        if (!OpenDialog(_services.openSettings, "the settings")) return;
        Run(_services.updateSettings);
    });
    Bind(_buttonMissions, [this] {
        // Missions open from the callback handed to the reverse transition. Without that service
        // the button only plays its click.
        if (_services.showTransitionReverse) _services.showTransitionReverse([this] { Run(_services.openMissions); });
    });
    Bind(_buttonOfferExplorer, [this] { Run(_services.showExplorerOffer); });
    Bind(_buttonOfferKing, [this] { Run(_services.showKingOffer); });
}

bool Hud::OpenDialog(const std::function<void()>& open, const char* what) {
    // The fade goes on only under a dialog that opened: a dialog this build
    // lacks, or one that cannot be created, leaves the map as it was.
    if (!open) {
        engine::Log::Warning(std::string("Hud: ") + what + " is not available in this build");
        return false;
    }
    // A failure is logged rather than passed on to the button's listener, and the false result
    // makes the callers drop their follow-up steps.
    try {
        open();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Hud: opening ") + what + " failed: " + e.what());
        if (_services.enableFade) _services.enableFade(false);
        return false;
    }
    if (_services.enableFade) _services.enableFade(true);
    return true;
}

// Raises the fade now and queues its removal for the next flagged refresh, which Update runs. The
// removal is queued before the login starts, so it is already waiting when the login asks for a
// refresh. The lambda holds its own copy of enableFade and does not depend on _services later.
void Hud::OnSocialLogin() {
    if (_services.enableFade) {
        _services.enableFade(true);
        AppendUpdateUIAction([fade = _services.enableFade] { fade(false); });
    }
    Run(_services.socialLogIn);
    platform::AnalyticController::FBlogin("Button");
}

// Chains steps in the order they were added: after A, B and C the stored function runs A, then B,
// then C. An empty step is dropped because calling an empty std::function throws.
void Hud::AppendUpdateUIAction(std::function<void()> step) {
    if (!step) return;
    if (!UpdateUIAction) {
        UpdateUIAction = std::move(step);
        return;
    }
    UpdateUIAction = [first = std::move(UpdateUIAction), second = std::move(step)] {
        first();
        second();
    };
}

// Steps completed before an exception keep their effect. The exception stops here, so Update still
// clears its flag and runs the queued action.
void Hud::UpdateHud() {
    try {
        RefreshSteps();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Hud: UpdateHud: ") + e.what());
        platform::AnalyticController::SendError("UpdateHud error");
    }
}

// The rewards run first so that the counters below read the save after them. The order also
// decides what is lost on a failure: everything after the throwing step waits for the next
// refresh.
void Hud::RefreshSteps() {
    using persistence::SaveController;
    Run(_services.applyAdminRewards);
    SetObjectActive(_buttonFacebook.Get(), false);
    // Ends a social session that the loaded save does not know about. The login type is read only
    // once the save reports itself loaded.
    if (Ask(_services.isSocialLoggedIn) && SaveController::IsLoad() &&
        SaveController::GetLoginType() == persistence::LoginType::Anonymously)
        Run(_services.socialLogOut);
    SetText(starsCounter.Get(), std::to_string(SaveController::GetStars()));
    SetText(coinsCounter.Get(), std::to_string(SaveController::GetCoins()));
    const int energy = SaveController::GetEnergy();
    SetText(energyCounterText.Get(), EnergyText(energy));
    if (_energyCounter.Get() != nullptr) _energyCounter->Show(EnergyWidgetState(energy));
    Run(_services.updateAllLocations);
    CheckOffer();
    Run(_services.updateInventory);
    Run(_services.updateLoadingFB);
    Run(_services.updateSettings);
    if (_buttonMissionsWidget.Get() != nullptr)
        _buttonMissionsWidget->Show(
            MissionsWidgetState(Ask(_services.isCompleteMissions), Ask(_services.missionsAddNew)));
    // Whether the button is visible comes from the save, while the widget's state above comes from
    // the services.
    SetObjectActive(_buttonMissions.Get(), SaveController::IsCompleteMissions());
}

void Hud::CheckOffer() {
    // With no king offer the widget and its text keep their last content; the button's visibility
    // is still set below. A sale of 30 is shown as "-30%".
    if (_services.actualKingOffer) {
        if (const std::optional<KingOffer> king = _services.actualKingOffer()) {
            if (_OfferOfferKingWindget.Get() != nullptr)
                _OfferOfferKingWindget->Show(king->kind == kHalloweenOffer ? "visible:halloween" : "visible:crown");
            SetText(offerKingSale.Get(), "-" + std::to_string(king->sale) + "%");
        }
    }
    SetObjectActive(_buttonOfferExplorer.Get(), Ask(_services.isShowExplorerOffer));
    SetObjectActive(_buttonOfferKing.Get(), Ask(_services.isShowKingOffer));
}

void Hud::UpdateTimer(float seconds) {
    // Ticks are dropped while the window is missing or not active, so the countdown text changes
    // only on an active menu.
    if (_uiWindow.Get() == nullptr || !_uiWindow->IsActivateWindow()) return;
    SetText(energyTimerText.Get(), persistence::Misc::GetTime(seconds));
}

// Waits without blocking the frame, then does a plain refresh; UpdateUIAction is not run on this
// path.
engine::Routine Hud::WaiteUI() {
    co_await engine::WaitForSeconds(kDelayedRefreshSeconds);
    UpdateHud();
}

void Hud::Update(float) {
    if (Ask(_services.forceUpdateUI)) {
        UpdateHud();
        // Cleared after the refresh, so a request raised by one of the refresh's own steps does
        // not set off another one each frame.
        Run(_services.clearForceUpdateUI);
        // The action is moved out and the slot emptied before the call, so a step appended while
        // it runs is kept for the next flagged refresh.
        std::function<void()> action = std::move(UpdateUIAction);
        UpdateUIAction = nullptr;
        if (action) action();
    }
    if (Ask(_services.forceUpdateUIDelay)) {
        // Cleared before the routine starts; otherwise every frame of the wait would start another
        // one.
        Run(_services.clearForceUpdateUIDelay);
        StartRoutine(WaiteUI());
    }
}

}  // namespace ui
