// WIndowBonusShop: the bonus shop.
#include "economy/WIndowBonusShop.h"

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "economy/EconomyHooks.h"
#include "economy/RewardController.h"
#include "economy/ShopPrices.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"

namespace economy {
namespace {
constexpr const char* kOwner = "WIndowBonusShop";
constexpr const char* kClick = "ClickDefault_1";
using persistence::bonuses;
using persistence::SaveController;
}  // namespace

void WIndowBonusShop::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WIndowBonusShop", [](engine::GameObject& o) { o.AddComponent<WIndowBonusShop>(); });
}

// Copies the catalogue into a map keyed by item name, so Load can find an item with one lookup.
// The clear lets a later call rebuild the map from the current catalogue. If two items share a
// name, emplace keeps the first one.
void WIndowBonusShop::SaveShop() {
    saveItem.clear();
    for (const persistence::ItemShop& item : persistence::Misc::GetShopItems()) saveItem.emplace(item.Name, item);
}

// Runs its body once: IsInit is set before the window is looked up, so a failed lookup is logged
// once and not tried again. Load and UpdateTextValue call this first, so the catalogue map and the
// labels are set up before they are used, whichever entry point comes first.
void WIndowBonusShop::Init() {
    if (IsInit) return;
    IsInit = true;
    isInit = true;
    SaveShop();
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WIndowBonusShop: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    const ui::UIWindow& w = *_uiWindow;
    bonusPrice = FindLabel(w, "Text:BonusShop:Bonus:Price", kOwner);
    bonusAmount = FindLabel(w, "Text:BonusShop:Bonus:Amount", kOwner);
    bonusOffetPrice = FindLabel(w, "Text:BonusShop:Offer:Prce", kOwner);
    bonusOffetPriceOld = FindLabel(w, "Text:BonusShop:Offer:PriceOld", kOwner);
    bonusOffetSale = FindLabel(w, "Text:BonusShop:Offer:Sale", kOwner);
    OffetCoinsAmount = FindLabel(w, "Text:BonusShop:Offer:Coins:Amount", kOwner);
    OffetBonusAmount = FindLabel(w, "Text:BonusShop:Offer:Bonus:Amount", kOwner);
    CoinsCounter = FindLabel(w, "Text:NoEnergy:CoinsCounter", kOwner);
    // The handlers outlive this call, so each one holds a Ref and tests it before touching the
    // component.
    const engine::Ref<WIndowBonusShop> self(this);
    BindButton(w, "Button:BonusShop:Close", [self] { if (self) self->Exit(); }, kOwner);
    BindButton(w, "Button:BonusShop:Buy:Bonus", [self] { if (self) self->BuyBonus(); }, kOwner);
    BindButton(w, "Button:BonusShop:Buy:Offer", [self] { if (self) self->BuyOffer(); }, kOwner);
    _uiWindow->animationEnded += [self] {
        if (self) self->OnAnimationEnded();
    };
}

// An unknown name is logged and changes nothing: currentItemShop and the labels keep the values of
// the last successful load.
void WIndowBonusShop::Load(const std::string& name) {
    Init();
    const auto it = saveItem.find(name);
    if (it == saveItem.end()) {
        engine::Log::Error("WIndowBonusShop: the catalogue has no item '" + name + "'");
        return;
    }
    UpdateTextValue(it->second);
}

void WIndowBonusShop::LoadDataFiftyFifty() { Load("FiftyFifty"); }
void WIndowBonusShop::LoadDataImmunity() { Load("Immunity"); }
void WIndowBonusShop::LoadDataExtraTry() { Load("ExtraTry"); }

void WIndowBonusShop::WriteCoins() { SetText(CoinsCounter.Get(), std::to_string(SaveController::GetCoins())); }

// Makes the item the one on sale: the copy in currentItemShop is what BuyBonus and BuyOffer later
// read, so the texts and the purchase come from the same data. It also sets isActivate, which lets
// the next tap on Buy through.
void WIndowBonusShop::UpdateTextValue(const persistence::ItemShop& item) {
    Init();
    currentItemShop = item;
    SetText(bonusPrice.Get(), std::to_string(item.hardValue.Val()));
    isActivate = true;
    WriteCoins();
    SetText(bonusOffetPrice.Get(), PackPriceText(item.Name));
    SetText(bonusOffetPriceOld.Get(), PackOldPriceText(item.Name, item.Sale));
    // A Sale of 30 is written as "-30%"; the same number goes to PackOldPriceText for the price
    // before the sale.
    SetText(bonusOffetSale.Get(), "-" + std::to_string(item.Sale) + "%");
    // The pack's rewards are read by position: the first is the coins, the second the bonus. With
    // fewer than two, the amount labels keep their old text, while the prices above are already
    // written.
    if (item.rewards.size() < 2) {
        engine::Log::Error("WIndowBonusShop: the pack of '" + item.Name + "' needs two rewards");
        return;
    }
    SetText(OffetCoinsAmount.Get(), std::to_string(item.rewards[0].quantity.Val()));
    const persistence::RewardParams& second = item.rewards[1];
    // An extra try is sold as a length of time, so both of its quantities go through GetTimeLoc.
    // The other bonuses are counted: a quantity of 3 is shown as "x3".
    if (second.bonus != bonuses::ExtraTry) {
        SetText(OffetBonusAmount.Get(), "x" + std::to_string(second.quantity.Val()));
        SetText(bonusAmount.Get(), "x" + std::to_string(item.Quantity.Val()));
        if (auto* input = core::CustomInputManager::Instance()) input->Clear();
    } else {
        SetText(OffetBonusAmount.Get(), persistence::Misc::GetTimeLoc(static_cast<float>(second.quantity.Val())));
        SetText(bonusAmount.Get(), persistence::Misc::GetTimeLoc(static_cast<float>(item.Quantity.Val())));
    }
}

// isActivate guards against a double tap: the first tap clears it, and a second one returns at
// once. It is set again by UpdateTextValue or when a window animation ends.
void WIndowBonusShop::BuyBonus() {
    if (!isActivate) return;
    isActivate = false;
    engine::SoundManager::PlayEffect(kClick);
    persistence::RewardParams reward;
    reward.bonus = currentItemShop.HardBonus;
    reward.quantity = currentItemShop.Quantity.Val();
    RewardController* rewards = RewardController::Instance();
    if (rewards == nullptr) return;
    const engine::Ref<WIndowBonusShop> self(this);
    // The reward holds just the bonus kind and quantity; the coin price travels as its own
    // argument. The window closes from the callback, not here, because the purchase may first have
    // to pass through another dialog.
    rewards->CheckPurchase(_uiWindow.Get(), _uiWindow->GetCurrentState(), reward, currentItemShop.hardValue.Val(),
                           [self] {
                               if (self) self->BackToInventory();
                           });
}

// A std::exception from granting the pack is logged with the item's name and goes no further, so
// the return to the inventory below happens in either case.
void WIndowBonusShop::BuyOffer() {
    engine::SoundManager::PlayEffect(kClick);
    try {
        if (RewardController* rewards = RewardController::Instance()) rewards->ApplyReward(currentItemShop.rewards);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WIndowBonusShop: ") + currentItemShop.Name + ": " + e.what());
    }
    BackToInventory();
}

// The counter is rewritten before hiding, so the closing window already shows the balance left by
// the purchase.
void WIndowBonusShop::BackToInventory() {
    WriteCoins();
    if (_uiWindow) _uiWindow->Show("hidden");
    EconomyHooks::ShowInventory();
}

void WIndowBonusShop::Exit() {
    WriteCoins();
    engine::SoundManager::PlayEffect(kClick);
    if (_uiWindow) _uiWindow->Show("hidden");
    EconomyHooks::ShowInventory();
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

// Runs after the closing animation too, hence the check of the state. The test is against "hidden"
// because the shop has several visible states, such as "visible:Immunity"; a closed shop must not
// claim the back key.
void WIndowBonusShop::OnAnimationEnded() {
    WriteCoins();
    isActivate = true;
    if (_uiWindow->GetCurrentState() != "hidden")
        if (auto* input = core::CustomInputManager::Instance()) {
            const engine::Ref<WIndowBonusShop> self(this);
            input->SetBackButtonAction([self] {
                if (self) self->Exit();
            });
        }
}

}  // namespace economy
