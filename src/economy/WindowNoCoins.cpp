// WindowNoCoins: the no-coins dialog.
#include "economy/WindowNoCoins.h"

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "economy/EconomyHooks.h"
#include "economy/RewardController.h"
#include "economy/ShopPrices.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"

namespace economy {
namespace {
// Offers coin packs when a price cannot be paid, then hands control back to the window that asked.
// SetData runs Init, picks the packs from the catalogue and fills the labels; the buttons lead
// through Take or BackExit into Exit. findShop, Dependence and _lackOfMoney hold the state of the
// current opening, and _lackOfMoney is the full price, not the shortfall.
constexpr const char* kOwner = "WindowNoCoins";
constexpr const char* kClick = "ClickDefault_1";
using persistence::bonuses;
using persistence::ItemShop;
using persistence::SaveController;
}  // namespace

void WindowNoCoins::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowNoCoins", [](engine::GameObject& o) { o.AddComponent<WindowNoCoins>(); });
}

void WindowNoCoins::Init() {
    if (IsInit) return;
    // Set before the window lookup, so a missing UIWindow is logged once and not retried. It also
    // keeps the handlers below from being bound twice.
    IsInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowNoCoins: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    const ui::UIWindow& w = *_uiWindow;
    Description = FindLabel(w, "Text:NoCoins:DefaultOffer:Description", kOwner);
    CoinsAmount = FindLabel(w, "Text:NoCoins:DefaultOffer:CoinsAmount", kOwner);
    Price = FindLabel(w, "Text:NoCoins:CustomOffer:Price", kOwner);
    PriceOld = FindLabel(w, "Text:NoCoins:CustomOffer:PriceOld", kOwner);
    Sale = FindLabel(w, "Text:NoCoins:CustomOffer:Sale", kOwner);
    FirstRewardText = FindLabel(w, "Text:NoCoins:CustomOffer:FirstRewardAmount", kOwner);
    SecondRewardText = FindLabel(w, "Text:NoCoins:CustomOffer:SecondRewardAmount", kOwner);
    const engine::Ref<WindowNoCoins> self(this);
    BindButton(w, "Button:BonusShop:Close", [self] { if (self) self->BackExit(); }, kOwner);
    BindButton(w, "Button:NoCoins:Buy:DefaultOffer", [self] { if (self) self->Take(self->findShop); }, kOwner);
    BindButton(w, "Button:NoCoins:Buy:CustomOffer", [self] { if (self) self->Take(self->Dependence); }, kOwner);
    _uiWindow->animationEnded += [self] {
        if (self) self->OnAnimationEnded();
    };
}

// Division drops the remainder and each round adds one K: 99999 stays as it is, 250999 becomes
// 250K, and 150000000 takes two rounds and becomes 150KK.
std::string WindowNoCoins::GetPriceNumber(long long num) {
    if (num < 100000) return std::to_string(num);
    return GetPriceNumber(num / 1000) + "K";
}

// lack is the whole price, because the balance is subtracted here. The first match in catalogue
// order wins, not the smallest pack: with a price of 500 and 120 coins, a reward of 380 is passed
// over and one of 381 is taken.
std::optional<ItemShop> WindowNoCoins::FindDefaultPack(int lack) {
    std::optional<ItemShop> last;
    const int coins = SaveController::GetCoins();
    for (const ItemShop& item : persistence::Misc::GetShopItems()) {
        if (item.ShopItem != persistence::TypeOffer::ShopItem) continue;
        // Kept as the fallback: if no coins reward is big enough, the last ShopItem entry is
        // offered.
        last = item;
        for (const auto& reward : item.rewards)
            if (reward.bonus == bonuses::Coins && reward.quantity.Val() > lack - coins) return item;
    }
    return last;
}

void WindowNoCoins::SetData(ui::UIWindow* winOld, const std::string& currentState, int lackOfMoney) {
    Init();
    EconomyHooks::EnableFade(true);
    _oldWindow = winOld;
    currentWindowState = currentState;
    _lackOfMoney = lackOfMoney;
    isActivate = true;
    findShop.reset();
    // The search below assigns Dependence on a match and otherwise leaves it alone, so without
    // this reset the sale pack of an earlier opening would stay on offer.
    Dependence.reset();
    findShop = FindDefaultPack(lackOfMoney);
    if (!findShop) {
        engine::Log::Error("WindowNoCoins: the catalogue has no coin pack to offer");
    } else {
        // The empty check stops a pack without a link from matching an entry whose name is empty.
        for (const ItemShop& item : persistence::Misc::GetShopItems())
            if (!findShop->Dependence.empty() && item.Name == findShop->Dependence) {
                Dependence = item;
                break;
            }
    }
    WriteDescription();
    long long total = 0;
    if (findShop)
        for (const auto& reward : findShop->rewards) total += reward.quantity.Val();
    SetText(CoinsAmount.Get(), findShop ? GetPriceNumber(total) : "");
    if (Dependence) {
        SetText(Price.Get(), PackPriceText(Dependence->Name));
        SetText(PriceOld.Get(), PackOldPriceText(Dependence->Name, Dependence->Sale));
        const auto& r = Dependence->rewards;
        if (!r.empty())
            SetText(FirstRewardText.Get(), r[0].bonus == bonuses::Coins ? GetPriceNumber(r[0].quantity.Val())
                                                                         : std::to_string(r[0].quantity.Val()));
        if (r.size() > 1) SetText(SecondRewardText.Get(), std::to_string(r[1].quantity.Val()));
        SetText(Sale.Get(), "-" + std::to_string(Dependence->Sale) + "%");
    }
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

void WindowNoCoins::WriteDescription() {
    const std::string price = findShop ? PackPriceText(findShop->Name) : "";
    // Subtracts the present balance, so a later call shows the changed shortfall: price 500 with
    // 120 coins gives 380.
    SetText(Description.Get(), engine::Localization::Format(engine::Localization::Text("noCoins:description"),
                                                            {_lackOfMoney - SaveController::GetCoins(), price}));
}

void WindowNoCoins::OnAnimationEnded() {
    if (_uiWindow->GetCurrentState() == "visible")
        if (auto* input = core::CustomInputManager::Instance()) {
            const engine::Ref<WindowNoCoins> self(this);
            input->SetBackButtonAction([self] {
                if (self) self->BackExit();
            });
        }
    WriteDescription();
}

void WindowNoCoins::BackExit() {
    engine::SoundManager::PlayEffect(kClick);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
    Exit();
}

void WindowNoCoins::Exit() {
    // A returning window keeps the fade as it is; the fade goes off here when there is no window
    // to return to.
    if (ui::UIWindow* old = _oldWindow.Get()) old->Show(currentWindowState);
    else EconomyHooks::EnableFade(false);
    if (_uiWindow) _uiWindow->Show("hidden");
}

void WindowNoCoins::Take(const std::optional<ItemShop>& pack) {
    engine::SoundManager::PlayEffect(kClick);
    if (pack) {
        // A std::exception from granting is logged and goes no further, so Exit still runs and the
        // asking window comes back.
        try {
            if (RewardController* rewards = RewardController::Instance()) rewards->ApplyReward(pack->rewards);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("WindowNoCoins: ") + pack->Name + ": " + e.what());
        }
    }
    Exit();
}

}  // namespace economy
