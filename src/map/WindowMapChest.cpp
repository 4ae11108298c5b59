// WindowMapChest: the chest dialog.
#include "map/WindowMapChest.h"

#include <stdexcept>

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "economy/RewardController.h"
#include "economy/WindowNoStars.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "map/MapController.h"
#include "map/MapViews.h"
#include "persistence/SaveController.h"

namespace map {
namespace {
// Sells one chest at a time through two offers that share the same dialog. SetData stores the
// location, cell, prices and rewards and selects the coins offer; the offer buttons change
// currentState, and Open uses it to choose ByStars or BuyByCoins. Both check the balance, then
// isActivate, then open the cell in the save, settle price and reward, and finish in Sold. SetData
// must come before a purchase, since it arms isActivate and supplies the data that the purchase
// reads.
constexpr const char* kOwner = "WindowMapChest";
constexpr const char* kClick = "ClickDefault_1";
using persistence::bonuses;
using persistence::SaveController;
}  // namespace

void WindowMapChest::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowMapChest", [](engine::GameObject& o) { o.AddComponent<WindowMapChest>(); });
}

void WindowMapChest::Init() {
    // IsInit is this class's own flag, distinct from the inherited isInit, which is set only once
    // the window is found. Setting IsInit first means a missing window is logged once and the
    // lookup is not repeated.
    if (IsInit) return;
    IsInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowMapChest: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    isInit = true;
    WindowBase::Init();  // the back key closes it while "visible"
    const ui::UIWindow& w = *_uiWindow;
    _priceStars = economy::FindLabel(w, "Text:MapChest:Offer:PriceStars", kOwner);
    _priceCoins = economy::FindLabel(w, "Text:MapChest:Offer:PriceCoins", kOwner);
    _keyAmount = economy::FindLabel(w, "Text:MapChest:Offer:KeyAmount", kOwner);
    _keyAmountStars = economy::FindLabel(w, "Text:MapChest:Offer:KeyAmount_stars", kOwner);
    _immunityAmount = economy::FindLabel(w, "Text:MapChest:Offer:ImmunityAmount", kOwner);
    _fiftyFiftyAmount = economy::FindLabel(w, "Text:MapChest:Offer:FiftyFiftyAmount", kOwner);
    _toggle = economy::FindWidget(w, "Toggle:MapChest:Offers", kOwner);
    const engine::Ref<WindowMapChest> self(this);
    economy::BindButton(w, "Button:MapChest:Close", [self] { if (self) self->ExitAction(); }, kOwner);
    economy::BindButton(w, "Button:MapChest:Offer:Stars", [self] {
        if (!self) return;
        engine::SoundManager::PlayEffect(kClick);
        // The toggle's look and currentState must change together, because Open reads only
        // currentState: 0 buys by stars, anything else by coins.
        economy::ShowWidget(self->_toggle.Get(), "offer:stars");
        self->currentState = 0;
    }, kOwner);
    economy::BindButton(w, "Button:MapChest:Offer:Coins", [self] {
        if (!self) return;
        engine::SoundManager::PlayEffect(kClick);
        economy::ShowWidget(self->_toggle.Get(), "offer:coins");
        self->currentState = 1;
    }, kOwner);
    economy::BindButton(w, "Button:MapChest:Open", [self] {
        if (!self) return;
        engine::SoundManager::PlayEffect(kClick);
        // Hidden before the purchase starts, so a no-stars or no-coins dialog does not open over
        // this one.
        self->_uiWindow->Show("hidden");
        if (self->currentState == 0) self->ByStars();
        else self->BuyByCoins();
        // Runs after both purchase paths, also when the balance was too low and nothing was
        // bought.
        UpdateHud();
    }, kOwner);
}

void WindowMapChest::ExitAction() {
    engine::SoundManager::PlayEffect(kClick);
    if (_uiWindow) _uiWindow->Show("hidden");
    EnableFade(false);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

void WindowMapChest::SetData(const std::vector<persistence::RewardParams>& sale,
                             const std::vector<persistence::RewardParams>& reward, const std::string& locationID,
                             std::uint8_t cellIndex) {
    Init();
    _locationID = locationID;
    _cellIndex = cellIndex;
    _reward = reward;
    // Arms the dialog for one sale; the purchase methods clear it.
    isActivate = true;
    EnableFade(true);
    economy::ShowWidget(_toggle.Get(), "offer:coins");
    currentState = 1;
    // Both prices are reset so that a sale list without one of the kinds does not keep the
    // previous chest's price.
    priceStar = 0;
    priceCoins = 0;
    for (const persistence::RewardParams& price : sale) {
        if (price.bonus == bonuses::Stars) {
            priceStar = price.quantity.Val();
            economy::SetText(_priceStars.Get(), std::to_string(priceStar));
        } else if (price.bonus == bonuses::Coins) {
            priceCoins = price.quantity.Val();
            economy::SetText(_priceCoins.Get(), std::to_string(priceCoins));
        } else {
            // Stars and coins are the only price kinds accepted; another kind ends SetData with an
            // exception.
            throw std::out_of_range("WindowMapChest: a chest price of kind " +
                                    std::to_string(static_cast<int>(price.bonus)));
        }
    }
    for (const persistence::RewardParams& r : reward) {
        const std::string amount = "x" + std::to_string(r.quantity.Val());
        if (r.bonus == bonuses::Key) {
            // The key count goes to two labels, one of them for the stars offer; a quantity of 3
            // reads "x3" in both.
            economy::SetText(_keyAmount.Get(), amount);
            economy::SetText(_keyAmountStars.Get(), amount);
        } else if (r.bonus == bonuses::Immunity) {
            economy::SetText(_immunityAmount.Get(), amount);
        } else if (r.bonus == bonuses::FiftyFifty) {
            economy::SetText(_fiftyFiftyAmount.Get(), amount);
        } else {
            throw std::out_of_range("WindowMapChest: a chest reward of kind " + std::to_string(static_cast<int>(r.bonus)));
        }
    }
}

// Called after the save has been changed, so the map location is refreshed from a state where the
// cell is open. It hides the window itself because the purchase methods are public and may be
// called without the Open button.
void WindowMapChest::Sold() {
    if (MapController* controller = MapController::Instance()) controller->UpdateLocation(_locationID, false);
    if (_uiWindow) _uiWindow->Show("hidden");
    EnableFade(false);
}

void WindowMapChest::ByStars() {
    const int stars = SaveController::GetStars();
    // A balance equal to the price is enough. With 7 stars and a price of 10 the no-stars dialog
    // receives 3, the missing amount.
    if (stars < priceStar) {
        if (ui::UIWindow* window = MapWindow(economy::WindowNoStars::kWindowId)) {
            if (auto* dialog = window->GetGameObject().GetComponent<economy::WindowNoStars>())
                dialog->SetData(priceStar - stars);
            window->Show("visible");
        }
        if (auto* input = core::CustomInputManager::Instance()) input->Clear();
        return;
    }
    // Tested after the balance, so a shortage does not use up the sale and the player can try
    // again. Clearing it before the save changes stops a second call from charging twice.
    if (!isActivate) return;
    isActivate = false;
    SaveController::OpenLocation(_locationID, _cellIndex);
    // The stars offer gives just the first key entry: from keys x2 and immunity x1 only the keys
    // x2 are applied.
    std::vector<persistence::RewardParams> keys;
    for (const persistence::RewardParams& r : _reward)
        if (r.bonus == bonuses::Key) {
            keys.push_back(r);
            break;
        }
    // The balance was read at the top, so it is written before ApplyReward; written later, it
    // would overwrite a star change made by the reward. With 12 stars and a price of 5, 7 are
    // stored.
    SaveController::UpdateStars(stars - priceStar);
    // A failing reward is logged and does not leave the method, so Sold still refreshes the map
    // and removes the fade.
    try {
        if (economy::RewardController* rewards = economy::RewardController::Instance()) rewards->ApplyReward(keys);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowMapChest: ") + e.what());
    }
    Sold();
}

void WindowMapChest::BuyByCoins() {
    const int coins = SaveController::GetCoins();
    economy::RewardController* rewards = economy::RewardController::Instance();
    if (coins < priceCoins) {
        // The window is handed over so the purchase check can bring this dialog back; isActivate
        // is still set, so buying remains possible then.
        if (rewards != nullptr) rewards->CheckPurchase(_uiWindow.Get(), priceCoins);
        return;
    }
    if (!isActivate) return;
    isActivate = false;
    SaveController::OpenLocation(_locationID, _cellIndex);
    try {
        if (rewards != nullptr) rewards->ApplyReward(_reward);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowMapChest: ") + e.what());
    }
    // The balance is read again after the rewards, so a coin change made by ApplyReward is kept
    // and only the price is subtracted.
    SaveController::UpdateCoins(SaveController::GetCoins() - priceCoins);
    Sold();
}

}  // namespace map
