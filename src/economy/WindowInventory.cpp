// WindowInventory: energy, bonuses and Play before a match.
#include "economy/WindowInventory.h"

#include "core/CustomInputManager.h"
#include "core/GameConfig.h"
#include "economy/CounterListeners.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "economy/WIndowBonusShop.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/WindowController.h"

namespace economy {
namespace {

using persistence::SaveController;

void Click() { engine::SoundManager::PlayEffect("ClickDefault_1"); }

}  // namespace

void WindowInventory::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowInventory>(); });
}

// One-time setup, reached again through each UpdateUI; the flag keeps the listeners from being
// added twice. It is set before the window lookup, so a missing window is reported once and not
// retried. SetServices has to come before the first call for the star multiplier's countdown to be
// subscribed, because that service is tested just once, here. The other services are read when
// they are needed.
void WindowInventory::Init() {
    if (init) return;
    init = true;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowInventory: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    _uiWindow->Init();
    LookUp();
    const engine::Ref<WindowInventory> self(this);
    if (TimerController* timers = TimerController::Instance()) {
        // The countdowns can report after this window is gone, so the listeners go through the Ref
        // and do nothing when it is empty.
        AddCounterListener(timers->ExtraTryCounter(), [self](float s) {
            if (WindowInventory* w = self.Get()) w->UpdateExtraTry(s);
        });
        AddCounterListener(timers->EnergyCounter(), [self](float s) {
            if (WindowInventory* w = self.Get()) w->UpdateValue(s);
        });
    }
    if (_services.subscribeMultiplierTimer)
        _services.subscribeMultiplierTimer([self](float s) {
            if (WindowInventory* w = self.Get()) w->UpdateMissionValue(s);
        });
    AttachHandlers();
    // UpdateValue and UpdateMissionValue ignore reports while the window is closed, so their
    // labels can be out of date when it opens. Reloading the countdowns once the window is fully
    // visible brings them back to the server clock. The back key is claimed at the same moment;
    // other end states, such as "hidden", leave both alone.
    _uiWindow->animationEnded += [self] {
        WindowInventory* w = self.Get();
        if (w == nullptr || w->_uiWindow->GetCurrentState() != "visible") return;
        if (TimerManager* timers = TimerManager::Instance()) timers->ForceReload();
        if (core::CustomInputManager* input = core::CustomInputManager::Instance())
            input->SetBackButtonAction([self] {
                if (WindowInventory* inventory = self.Get()) inventory->OnClose();
            });
    };
}

// Fills the element and label references by id. A missing one is logged and its Ref stays empty,
// which is why the code using these fields tests them first.
void WindowInventory::LookUp() {
    const auto widget = [this](const char* id) {
        ui::UIWidget* w = _uiWindow->GetWidgetById(id);
        if (w == nullptr) engine::Log::Error(std::string("WindowInventory: no element '") + id + "'");
        return engine::Ref<ui::UIWidget>(w);
    };
    const auto text = [this](const char* id) {
        engine::TextLabel* t = _uiWindow->GetTextByName(id);
        if (t == nullptr) engine::Log::Error(std::string("WindowInventory: no label '") + id + "'");
        return engine::Ref<engine::TextLabel>(t);
    };
    _immunity = widget("Button:Inventory:Bonus:Immunity");
    _extraTry = widget("Button:Inventory:Bonus:ExtraTry");
    _fiftyFifty = widget("Button:Inventory:Bonus:fiftyfifty");
    _energyOfferWidget = widget("Widget:Inventory:ADBonus");
    Inventory_ADError = widget("Widget:Inventory:ADError");
    _play = widget("Button:Inventory:Play");
    _energy = widget("Widget:NoEnergy:EnergyCounter");
    _auth = widget("Button:Inventory:Auth");
    _starscatcher = widget("Widget:Inventory:StarscatcherTimer");
    _gameCost = text("Text:BonusShop:GameCost");
    _immunityCounter = text("Text:BonusShop:ImmunityCounter");
    _fiftyCounter = text("Text:BonusShop:FiftyFiftyCounter");
    _extraTryCounter = text("Text:BonusShop:ExtraTryCounter");
    _energyCounter = text("Text:Inventory:EnergyCounter");
    _energyTimer = text("Text:Inventory:EnergyTimer");
    _starscatcherTimer = text("Text:Inventory:StarscatcherTimer");
}

// Adds a tap handler to the widget's Button; an empty widget or one without a Button is skipped
// silently. The handlers passed in capture a bare this, so the wrapper checks the Ref before
// calling them. A handler attached in another way would lack that check.
void WindowInventory::OnClick(const engine::Ref<ui::UIWidget>& widget, std::function<void()> handler) {
    if (!widget) return;
    auto* button = widget->GetGameObject().GetComponent<engine::Button>();
    if (button == nullptr) return;
    const engine::Ref<WindowInventory> self(this);
    button->AddListener([self, handler = std::move(handler)] {
        if (self.Get() != nullptr) handler();
    });
}

// Must run after LookUp, because several handlers are attached to widgets stored there. The
// remaining buttons are looked up here by id, without a log entry when one is missing.
void WindowInventory::AttachHandlers() {
    const auto byId = [this](const char* id) { return engine::Ref<ui::UIWidget>(_uiWindow->GetWidgetById(id)); };
    OnClick(_play, [this] { OnPlay(); });
    // OnClose leaves the input alone, since it also serves as the back key's action; the button
    // clears it itself.
    OnClick(byId("Button:Inventory:Hide"), [this] {
        OnClose();
        if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
    });
    OnClick(byId("Button:Inventory:Energy"), [this] { OnEnergy(); });
    OnClick(byId("Button:Inventory:WatchAD"), [this] { OnWatchAd(); });
    OnClick(byId("Button:Inventory:FreeTicket"), [this] { OnFreeTicket(); });
    OnClick(byId("Button:Inventory:CloseFade"), [this] { OnCloseAdError(); });
    OnClick(_immunity, [this] { OnBonus("visible:Immunity"); });
    OnClick(_extraTry, [this] { OnBonus("visible:ExtraTry"); });
    OnClick(_fiftyFifty, [this] { OnBonus("visible:FiftyFifty"); });
    OnClick(_auth, [this] {
        if (_services.socialLogin) _services.socialLogin();
    });
    OnClick(byId("Button:Inventory:DuelingClub"), [this] { OnDuelingClub(); });
}

// Redraws the window from the save. Whoever shows the window calls this afterwards: it is the one
// place that sets isActivate, without which Play does nothing. The extra-try label is not written
// here; its text comes from UpdateExtraTry.
void WindowInventory::UpdateUI() {
    // 1
    Init();
    if (!_uiWindow) return;
    isActivate = true;
    // 2
    if (_fiftyCounter) _fiftyCounter->text = std::to_string(SaveController::GetFiftyFifty());
    if (_immunityCounter) _immunityCounter->text = std::to_string(SaveController::GetImunity());
    // The state tells whether the bonus is open to the player, not how many are held: an open
    // bonus with a stock of 0 is still "enabled".
    if (_immunity) _immunity->Show(SaveController::ImunityOpen() ? "enabled" : "lock");
    if (_extraTry) _extraTry->Show(SaveController::ExtraTryOpen() ? "enabled" : "lock");
    if (_fiftyFifty) _fiftyFifty->Show(SaveController::FiftyFiftyOpen() ? "enabled" : "lock");
    // 3
    const int energy = SaveController::GetEnergy();
    // A plain number for now; the next report of the energy countdown rewrites it in UpdateValue,
    // with the maximum added when energy is below it.
    if (_energyCounter) _energyCounter->text = std::to_string(energy);
    if (_energy) _energy->Show("default");
    if (_auth) _auth->Show("hidden");
    // 4
    if (_play) _play->Show(energy > 0 ? "visible" : "hidden");
    // 5
    if (_gameCost) _gameCost->text = engine::Localization::TextFormat("buttonTitle:play:energy", {1});
    // 6
    if (_energyOfferWidget) _energyOfferWidget->Show(SaveController::IsHasEnergyBonus() ? "active" : "inactive");
    // 7
    if (_starscatcher) _starscatcher->Show(SaveController::GetTimerMultiplierStarsTimer() > 0 ? "visible" : "hidden");
    // Optional entry: the button shows just when the service that opens the club is set, which
    // matches the early return in OnDuelingClub.
    if (ui::UIWidget* duel = _uiWindow->GetWidgetById("Button:Inventory:DuelingClub"))
        duel->Show(_services.openDuelingClub ? "visible" : "hidden");
    // 8, 9
    if (_services.updateDuelTasks) _services.updateDuelTasks();
    if (_services.adsForceLoad) _services.adsForceLoad();
}

bool WindowInventory::IsOpen() const { return _uiWindow && _uiWindow->IsActivateWindow(); }

// Polls the save each frame while the window is open, because the ticket can be granted from an
// ad's callback or by OnFreeTicket, and neither of them touches the widget.
void WindowInventory::Update(float deltaTime) {
    (void)deltaTime;
    if (!init || !IsOpen() || !_energyOfferWidget) return;
    if (SaveController::IsFreeAD()) {
        _energyOfferWidget->Show("free");
        return;
    }
    // The held state is kept as 0 or 1, so the starting OldValue of -1 matches neither and the
    // first comparison leads to a Show. After that the widget changes when the ticket is gained or
    // used, not on each frame.
    const int held = SaveController::IsHasEnergyBonus() ? 1 : 0;
    if (held == OldValue) return;
    OldValue = held;
    _energyOfferWidget->Show(held != 0 ? "active" : "inactive");
}

// The countdown listeners call this on each report; comparing first means Show runs on a change of
// state, not once per report.
void WindowInventory::ShowIfDifferent(ui::UIWidget* widget, const std::string& state) {
    if (widget != nullptr && widget->GetCurrentState() != state) widget->Show(state);
}

// Listener of the energy countdown. Below the maximum the text has both numbers: with a
// MaxEnergyTime of 5, an energy of 3 reads "3/5", while 5 or 7 reads as the number alone. The
// timer is visible while seconds remain; at zero or less the widget returns to "default".
void WindowInventory::UpdateValue(float seconds) {
    if (!IsOpen()) return;
    const int energy = SaveController::GetEnergy();
    if (_energyCounter)
        _energyCounter->text = energy < core::GameConfig::MaxEnergyTime
                                   ? std::to_string(energy) + "/" + std::to_string(core::GameConfig::MaxEnergyTime)
                                   : std::to_string(energy);
    ShowIfDifferent(_energy.Get(), seconds <= 0.0f ? "default" : "showTimer");
    if (_energyTimer) _energyTimer->text = persistence::Misc::GetTime(seconds);
}

// Listener of the star-multiplier countdown. It hides the element itself when the time runs out,
// so no UpdateUI is needed at that moment.
void WindowInventory::UpdateMissionValue(float seconds) {
    if (!IsOpen()) return;
    if (_starscatcherTimer) _starscatcherTimer->text = persistence::Misc::GetTime(seconds);
    ShowIfDifferent(_starscatcher.Get(), seconds <= 0.0f ? "hidden" : "visible");
}

// Unlike the two listeners above it does not check that the window is open, so the label is kept
// current while the window is hidden.
void WindowInventory::UpdateExtraTry(float seconds) {
    if (_extraTryCounter) _extraTryCounter->text = persistence::Misc::GetTime(seconds);
}

void WindowInventory::Hide() {
    if (_uiWindow) _uiWindow->Show("hidden");
}

// The flag lets one tap through per UpdateUI; a second tap while the window is closing makes the
// click sound and stops there. Energy is not checked here: UpdateUI hides the button when there is
// none.
void WindowInventory::OnPlay() {
    Click();
    if (!isActivate) return;
    isActivate = false;
    Hide();
    if (_services.startMatch)
        _services.startMatch();
    else
        engine::Log::Error("WindowInventory: Play: no match start is wired");
    if (_services.refreshPlayerPicture) _services.refreshPlayerPicture();
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
}

// Used by the Hide button and as the back key's action. Both the transition and the fade are
// switched off, since no other window follows this one.
void WindowInventory::OnClose() {
    Click();
    Hide();
    if (_services.showTransition) _services.showTransition(false);
    if (_services.enableFade) _services.enableFade(false);
}

// Callers hide the inventory before calling this, so a failed opening has to show it again. An
// unset openWindow service and one that returns false are treated alike.
void WindowInventory::OpenOther(const std::string& windowId, const std::string& state) {
    const bool opened = _services.openWindow && _services.openWindow(windowId, state);
    if (opened) {
        // The inventory sits over the screen transition the HUD's Play put
        // up; the dialogs it opens sit under it, so the transition gives way
        // to the dimming fade.
        if (_services.showTransition) _services.showTransition(false);
        if (_services.enableFade) _services.enableFade(true);
        return;
    }
    // The other window does not exist in this build: the inventory stays
    // usable instead of leaving the player under a fade with nothing open.
    engine::Log::Warning("WindowInventory: \"" + windowId + "\" is not available; the inventory stays open");
    if (_uiWindow) _uiWindow->Show("visible");
}

void WindowInventory::OnEnergy() {
    Click();
    // Cleared before the dialog opens, so that this call cannot disturb a back-key action the
    // dialog sets for itself.
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
    Hide();
    OpenOther("Window:NoEnergy", "visible");
}

// An ad is shown when one is ready and the service to show it is set; in the other cases the error
// panel opens and the missing ad is reported.
void WindowInventory::OnWatchAd() {
    if (_services.adReady && _services.adReady() && _services.showAd) {
        // The ticket is granted in the reward callback, not when the ad starts. The callback uses
        // static calls and captures nothing, so it works even if the window is gone by then.
        // AdView comes before GetAdsView, so the event carries the value read after this view was
        // recorded.
        _services.showAd([] {
            SaveController::AdView();
            platform::AnalyticEvents::WatchedAds(SaveController::GetAdsView());
            SaveController::SetEnergyBonus();
        });
        return;
    }
    if (Inventory_ADError) Inventory_ADError->Show("visible");
    platform::AnalyticEvents::NoAds();
}

// Grants the ticket without an ad. The widget is not touched here; Update picks up the new state.
void WindowInventory::OnFreeTicket() { SaveController::SetEnergyBonus(); }

void WindowInventory::OnCloseAdError() {
    if (Inventory_ADError) Inventory_ADError->Show("hidden");
}

// The shop state does double duty: it is the state the window opens in, and it selects the item to
// load. The two must agree, or the shop would show one bonus and sell another.
void WindowInventory::OnBonus(const std::string& shopState) {
    Click();
    Hide();
    OpenOther("Window:BonusShop", shopState);
    // The shop shows the prices of the bonus it was opened for.
    ui::WindowController* windows = ui::WindowController::Instance();
    // The shop is reached through the window registry, since openWindow returns no window. If the
    // registry, the window or its behaviour is missing, there is nothing to load and the method
    // ends.
    ui::UIWindow* window = windows != nullptr ? windows->GetWindow("Window:BonusShop") : nullptr;
    WIndowBonusShop* shop = window != nullptr ? window->GetGameObject().GetComponent<WIndowBonusShop>() : nullptr;
    if (shop == nullptr) return;
    // The strings must match those passed in AttachHandlers exactly; an unknown state loads
    // nothing and leaves the shop with its previous item.
    if (shopState == "visible:Immunity") shop->LoadDataImmunity();
    else if (shopState == "visible:ExtraTry") shop->LoadDataExtraTry();
    else if (shopState == "visible:FiftyFifty") shop->LoadDataFiftyFifty();
}

// The service is tested before anything is hidden, so without it the inventory stays as it is. The
// input is cleared before the club opens, as in OnEnergy.
void WindowInventory::OnDuelingClub() {
    if (!_services.openDuelingClub) return;
    Click();
    Hide();
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
    _services.openDuelingClub();
}

}  // namespace economy
