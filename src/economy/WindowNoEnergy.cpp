// WindowNoEnergy: the no-energy dialog.
#include "economy/WindowNoEnergy.h"

#include "core/CustomInputManager.h"
#include "economy/CounterListeners.h"
#include "economy/DialogParts.h"
#include "economy/EconomyHooks.h"
#include "economy/RewardController.h"
#include "economy/TimerController.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "ui/Hud.h"

namespace economy {
namespace {
// Sells energy for coins in two pack sizes and sends a paying player on to the quiz. Init binds
// the labels and buttons and reads both packs from one catalogue item; the offer buttons set
// IndexSelect, and Continue turns it into BuySmall or BuyBig, which meet in Buy. Timer ticks
// arrive through UpdateValue, while OnAnimationEnded refreshes the coins and prepares the dialog
// for its next opening.
constexpr const char* kOwner = "WindowNoEnergy";
constexpr const char* kClick = "ClickDefault_1";
using persistence::bonuses;
using persistence::SaveController;
}  // namespace

void WindowNoEnergy::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowNoEnergy", [](engine::GameObject& o) { o.AddComponent<WindowNoEnergy>(); });
}

void WindowNoEnergy::Init() {
    if (IsInit) return;
    // Set before the window lookup, so the body runs once even when the UIWindow is missing. A
    // second run would add the listener and the handlers again.
    IsInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowNoEnergy: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    const ui::UIWindow& w = *_uiWindow;
    small_Price = FindLabel(w, "Text:NoEnergy:OfferSmall:Price", kOwner);
    big_Price = FindLabel(w, "Text:NoEnergy:OfferBig:Price", kOwner);
    small_EnergyAmount = FindLabel(w, "Text:NoEnergy:OfferSmall:EnergyAmount", kOwner);
    big_EnergyAmount = FindLabel(w, "Text:NoEnergy:OfferBig:EnergyAmount", kOwner);
    energyCounter = FindLabel(w, "Text:NoEnergy:EnergyCounter", kOwner);
    energyTimer = FindLabel(w, "Text:NoEnergy:EnergyTimer", kOwner);
    coinsCounter = FindLabel(w, "Text:NoEnergy:CoinsCounter", kOwner);
    energyTimerWidget = FindWidget(w, "Widget:NoEnergy:EnergyCounter", kOwner);
    _toogle_offers = FindWidget(w, "Toggle:NoEnergy:Offers", kOwner);
    SetText(coinsCounter.Get(), std::to_string(SaveController::GetCoins()));
    SetText(energyCounter.Get(), std::to_string(SaveController::GetEnergy()));
    ShowWidget(energyTimerWidget.Get(), "default");

    const engine::Ref<WindowNoEnergy> self(this);
    // The subscription is made in this single pass, so the TimerController must exist by the first
    // Init. Ticks are ignored while the window is not active, which leaves the labels untouched
    // until it is open.
    if (TimerController* timers = TimerController::Instance())
        AddCounterListener(timers->EnergyCounter(), [self](float seconds) {
            if (self && self->_uiWindow && self->_uiWindow->IsActivateWindow()) self->UpdateValue(seconds);
        });
    _uiWindow->animationEnded += [self] {
        if (self) self->OnAnimationEnded();
    };
    BindButton(w, "Button:NoEnergy:Close", [self] { if (self) self->ExitAction(); }, kOwner);
    BindButton(w, "Button:NoEnergy:Continue", [self] {
        if (!self) return;
        engine::SoundManager::PlayEffect(kClick);
        self->_uiWindow->Show("hidden");
        // IndexSelect has to be read before the hide animation ends, because OnAnimationEnded then
        // calls Default and puts it back to 0. 1 is the small pack, and other values buy the big
        // one.
        if (self->IndexSelect == 1) self->BuySmall();
        else self->BuyBig();
    }, kOwner);
    BindButton(w, "Button:NoEnergy:OfferBig", [self] {
        if (!self) return;
        engine::SoundManager::PlayEffect(kClick);
        self->Default();
    }, kOwner);
    BindButton(w, "Button:NoEnergy:OfferSmall", [self] {
        if (!self) return;
        engine::SoundManager::PlayEffect(kClick);
        ShowWidget(self->_toogle_offers.Get(), "offer:stars");
        self->IndexSelect = 1;
    }, kOwner);

    const auto offers = persistence::Misc::GetShopItemsByType(persistence::TypeOffer::EnergyOffer);
    if (offers.empty()) engine::Log::Error("WindowNoEnergy: the catalogue has no energy offer");
    else _energyOffer = offers.front();
    // The Coins entry is what the big pack costs, not something it grants. Rewards of Coins 900
    // and Energy 30 give the labels 900 and +30; if a kind occurs twice, the later entry wins.
    for (const auto& reward : _energyOffer.rewards) {
        if (reward.bonus == bonuses::Coins) BigPrice = reward.quantity.Val();
        if (reward.bonus == bonuses::Energy) BigEnergyCount = reward.quantity.Val();
    }
    SetText(small_Price.Get(), std::to_string(_energyOffer.hardValue.Val()));
    SetText(small_EnergyAmount.Get(), "+" + std::to_string(_energyOffer.Quantity.Val()));
    SetText(big_Price.Get(), std::to_string(BigPrice));
    SetText(big_EnergyAmount.Get(), "+" + std::to_string(BigEnergyCount));
    isActivate = true;
    Default();
}

// Init writes the coin label on its first run alone, so the balance is written again here for
// later openings, and the choice returns to the big pack.
void WindowNoEnergy::UpdateData() {
    Init();
    SetText(coinsCounter.Get(), std::to_string(SaveController::GetCoins()));
    Default();
}

void WindowNoEnergy::Default() {
    ShowWidget(_toogle_offers.Get(), "offer:coins");
    IndexSelect = 0;
}

void WindowNoEnergy::Buy(int price, int amount) {
    persistence::RewardParams reward;
    reward.bonus = bonuses::Energy;
    reward.quantity = amount;
    RewardController* rewards = RewardController::Instance();
    if (rewards == nullptr) return;
    // The window and the state "visible" tell the coin check what to bring back after a shortfall.
    // The callback captures nothing, so it does not depend on this dialog still existing when it
    // runs.
    rewards->CheckPurchase(_uiWindow.Get(), "visible", reward, price, [] {
        EconomyHooks::EnableFade(false);
        EconomyHooks::SwitchToQuiz();
    });
    // Continue has already hidden the window, but BuySmall and BuyBig are public and can be called
    // without it.
    if (_uiWindow) _uiWindow->Show("hidden");
}

void WindowNoEnergy::BuySmall() { Buy(_energyOffer.hardValue.Val(), _energyOffer.Quantity.Val()); }
void WindowNoEnergy::BuyBig() { Buy(BigPrice, BigEnergyCount); }

void WindowNoEnergy::UpdateValue(float seconds) {
    const int energy = SaveController::GetEnergy();
    SetText(energyCounter.Get(), ui::Hud::EnergyText(energy));
    const char* state = seconds <= 0.0f ? "default" : "showTimer";
    // Show is called on a change of state alone, so ticks from 12 to 11 seconds do not start
    // showTimer again; reaching 0 switches to "default".
    if (ui::UIWidget* widget = energyTimerWidget.Get(); widget != nullptr && widget->GetCurrentState() != state)
        widget->Show(state);
    SetText(energyTimer.Get(), persistence::Misc::GetTime(seconds));
}

void WindowNoEnergy::ExitAction() {
    engine::SoundManager::PlayEffect(kClick);
    if (_uiWindow) _uiWindow->Show("hidden");
    EconomyHooks::ShowInventory();
    EconomyHooks::EnableFade(false);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

void WindowNoEnergy::OnAnimationEnded() {
    SetText(coinsCounter.Get(), std::to_string(SaveController::GetCoins()));
    const std::string& state = _uiWindow->GetCurrentState();
    // The choice is reset once the window is hidden, so the player does not see the toggle jump
    // back.
    if (state == "hidden") {
        isActivate = true;
        Default();
    } else if (state == "visible") {
        if (auto* input = core::CustomInputManager::Instance()) {
            const engine::Ref<WindowNoEnergy> self(this);
            input->SetBackButtonAction([self] {
                if (self) self->ExitAction();
            });
        }
    }
}

}  // namespace economy
