// WindowCoinShop: the coin shop.
#include "economy/WindowCoinShop.h"

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "economy/EconomyHooks.h"
#include "economy/RewardController.h"
#include "economy/ShopPrices.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"

namespace economy {
namespace {
constexpr const char* kOwner = "WindowCoinShop";
constexpr const char* kClick = "ClickDefault_1";

// Puts the slot number in place of the first "{0}": "Text:CoinShop:Price:pt{0}" with slot 2 gives
// "Text:CoinShop:Price:pt2". The pattern must contain "{0}", otherwise replace throws
// std::out_of_range.
std::string SlotId(const char* pattern, int slot) {
    std::string id(pattern);
    return id.replace(id.find("{0}"), 3, std::to_string(slot));
}
}  // namespace

void WindowCoinShop::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowCoinShop", [](engine::GameObject& o) { o.AddComponent<WindowCoinShop>(); });
}

// The division comes first and drops the remainder, which then stays in the amount; the two parts
// add up to the total. A total of 1200 with sale 20 gives 1200 / 120 = 10, so the bonus is 200 and
// the amount 1000. A total of 1250 also gives a bonus of 200, with 1050 as the amount. A sale of 0
// gives no bonus.
WindowCoinShop::SlotValues WindowCoinShop::Split(int total, int sale) {
    const int bonus = sale != 0 ? total / (100 + sale) * sale : 0;
    return {total - bonus, bonus};
}

// IsInit must be set before the rest: UpdateValue, called at the end, calls Init again and relies
// on the early return.
void WindowCoinShop::Init() {
    if (IsInit) return;
    IsInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowCoinShop: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    const ui::UIWindow& w = *_uiWindow;
    for (int n = 1; n <= kSlots; ++n) {
        ShopItemSettings& slot = _itemSettings[static_cast<std::size_t>(n - 1)];
        slot._price = FindLabel(w, SlotId("Text:CoinShop:Price:pt{0}", n), kOwner);
        slot._amount = FindLabel(w, SlotId("Text:CoinShop:Amount:pt{0}", n), kOwner);
        // A slot may lack these two labels; UpdateValue fills them when both were found.
        slot._bonusAmount = w.GetTextByName(SlotId("Text:CoinShop:BonusAmount:pt{0}", n));
        slot._sale = w.GetTextByName(SlotId("Text:CoinShop:Sale:pt{0}", n));
    }
    const engine::Ref<WindowCoinShop> self(this);
    BindButton(w, "Button:BonusShop:Close", [self] {
        if (!self) return;
        self->ExitAction();
    }, kOwner);
    _uiWindow->animationEnded += [self] {
        if (!self) return;
        if (self->_uiWindow->GetCurrentState() == "visible")
            if (auto* input = core::CustomInputManager::Instance())
                input->SetBackButtonAction([self] {
                    if (self) self->ExitAction();
                });
        self->UpdateValue();
    };
    // The packs are read once and kept. This must come before the UpdateValue below, which walks
    // this list and does not fetch it.
    _onlyShopItem = persistence::Misc::GetShopItemsByType(persistence::TypeOffer::ShopItem);
    if (_onlyShopItem.size() < kSlots)
        engine::Log::Error("WindowCoinShop: the catalogue has " + std::to_string(_onlyShopItem.size()) +
                           " coin packs, the shop needs 4");
    UpdateValue();
}

// Safe to repeat: it rewrites the texts and replaces the buy listeners, so it can run after each
// animation.
void WindowCoinShop::UpdateValue() {
    Init();
    if (!_uiWindow) return;
    // Stops at the shorter of slots and packs. With three packs the fourth slot is left untouched;
    // packs beyond the fourth are not shown.
    for (int n = 1; n <= kSlots && n <= static_cast<int>(_onlyShopItem.size()); ++n) {
        const persistence::ItemShop& item = _onlyShopItem[static_cast<std::size_t>(n - 1)];
        ShopItemSettings& slot = _itemSettings[static_cast<std::size_t>(n - 1)];
        SetText(slot._price.Get(), PackPriceText(item.Name));
        // The first reward is taken as the pack's coins; a pack without rewards shows 0.
        const int total = item.rewards.empty() ? 0 : item.rewards.front().quantity.Val();
        const SlotValues values = Split(total, item.Sale);
        SetText(slot._amount.Get(), std::to_string(values.amount));
        if (slot._bonusAmount && slot._sale) {
            SetText(slot._sale.Get(), "+" + std::to_string(item.Sale) + "%");
            SetText(slot._bonusAmount.Get(), "+" + std::to_string(values.bonus));
        }
        engine::Button* buy = FindButton(*_uiWindow, SlotId("Button:CoinShop:Buy:pt{0}", n), kOwner);
        if (buy == nullptr) continue;
        // This method runs many times. Without the removal each run would add one more listener,
        // and after three refreshes a single tap would grant the pack three times.
        buy->RemoveAllListeners();
        // The listener gets its own copies of the rewards and the name, so it depends neither on
        // the pack list nor on this window when it is tapped.
        const std::vector<persistence::RewardParams> rewards = item.rewards;
        const std::string name = item.Name;
        buy->AddListener([rewards, name] {
            engine::SoundManager::PlayEffect(kClick);
            try {
                if (RewardController* controller = RewardController::Instance()) controller->ApplyReward(rewards);
            } catch (const std::exception& e) {
                engine::Log::Error("WindowCoinShop: " + name + ": " + e.what());
            }
        });
    }
}

// Shared by the close button and the back key. Unlike the bonus shop it does not bring the
// inventory back, so the fade has to be switched off here.
void WindowCoinShop::ExitAction() {
    engine::SoundManager::PlayEffect(kClick);
    if (_uiWindow) _uiWindow->Show("hidden");
    EconomyHooks::EnableFade(false);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

}  // namespace economy
