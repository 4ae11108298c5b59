// WindowOfferKing: the king pack's dialog.
#include "offers/WindowOfferKing.h"

#include <cstdio>
#include <exception>

#include "core/CustomInputManager.h"
#include "economy/CounterListeners.h"
#include "economy/DialogParts.h"
#include "economy/RewardController.h"
#include "economy/RewardItem.h"
#include "economy/ShopPrices.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SoundManager.h"
#include "map/MapViews.h"
#include "offers/KingOffer.h"
#include "offers/OfferController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"

namespace offers {
namespace {

// Runs the king pack's dialog for whichever king offer is visible at the moment. Init binds the
// widgets, attaches a countdown listener to the variants' counters, and uses Load(false) to pick
// the first item and build its reward view. Each later Load picks the variant again, moves the
// countdown subscription to it and rewrites the labels; with useVisible it also opens the window.
// Buy acts on the _item that the last Load left behind, so what is shown is what is credited. Buy
// and ExitAction both hide the window, turn the fade off and clear the input.
constexpr const char* kKingOwner = "WindowOfferKing";
constexpr const char* kKingClick = "ClickDefault_1";

}  // namespace

void WindowOfferKing::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowOfferKing", [](engine::GameObject& o) { o.AddComponent<WindowOfferKing>(); });
}

void WindowOfferKing::Init() {
    if (IsInit) return;
    // Set before the work below, because Load calls Init first and would otherwise recurse.
    IsInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowOfferKing: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    const ui::UIWindow& w = *_uiWindow;
    using economy::FindLabel;
    using economy::FindWidget;
    _paymentFade = FindWidget(w, "Widget:OfferKing:PaymentFade", kKingOwner);
    _rewardContainer = FindWidget(w, "Root:OfferKing:RewardContainer", kKingOwner);
    _avatarCrown = w.GetImageByName("OfferKing:Avatar:Crown");
    _avatarHalloween = w.GetImageByName("OfferKing:Avatar:Halloween");
    _sale = FindLabel(w, "Text:OfferKing:Sale", kKingOwner);
    _saleTimer = FindLabel(w, "Text:OfferKing:SaleTimer", kKingOwner);
    _price = w.GetTextByName("Text:OfferKing:Price");
    _priceOld = w.GetTextByName("Text:OfferKing:PriceOld");
    _saleTimerWidget = FindWidget(w, "Widget:OfferKing:SaleTimer", kKingOwner);
    const engine::Ref<WindowOfferKing> self(this);
    economy::BindButton(w, "Button:OfferKing:Close", [self] {
        if (self) self->ExitAction();
    }, kKingOwner, true);
    economy::BindButton(w, "Button:OfferKing:Buy", [self] {
        if (self) self->Buy();
    }, kKingOwner, true);
    // Open in either look, the back key closes it.
    _uiWindow->animationEnded += [self] {
        // rfind with position 0 is a prefix test: "visible:crown" and "visible:halloween" pass,
        // "hidden" does not.
        if (!self || !self->_uiWindow || self->_uiWindow->GetCurrentState().rfind("visible", 0) != 0) return;
        if (auto* input = core::CustomInputManager::Instance())
            input->SetBackButtonAction([self] {
                if (self) self->ExitAction();
            });
    };
    // Listeners go on the counters of all variants at once, since a later Load may switch to
    // another one. Variants without a counter are skipped, and the label follows the counter that
    // is being driven.
    if (OfferController* controller = OfferController::Instance())
        for (KingOfferBase* variant : controller->AllKingOffers())
            if (KingOffer* counter = variant != nullptr ? variant->Counter() : nullptr)
                economy::AddCounterListener(*counter, [self](float seconds) {
                    // Ticks that arrive while the window is not active are dropped.
                    if (!self || !self->_uiWindow || !self->_uiWindow->IsActivateWindow()) return;
                    // A countdown that has run past its end is shown as zero, not as a negative
                    // time.
                    economy::SetText(self->_saleTimer.Get(), persistence::Misc::GetTime(seconds < 0 ? 0 : seconds));
                });
    // Fills _item without showing the window. It has to run before the reward view is built from
    // the item's first reward.
    Load(false);
    if (_rewardContainer && !_item.rewards.empty()) {
        // Built once. Later Loads only change its bonus and quantity through SetCount.
        if (engine::GameObject* view = map::MakeRewardView(_item.rewards.front(), _rewardContainer->GetGameObject())) {
            if (engine::RectTransform* rect = engine::RectTransform::Of(*view)) {
                // Wide enough for the largest coin amount beside its icon.
                rect->sizeDelta = {190.0f, 150.0f};
                rect->localScale = {0.85f, 0.85f, 1.0f};
            }
            // The RewardItem may sit on the view itself or on one of its children, so both are
            // tried.
            _rewardView = view->GetComponent<economy::RewardItem>();
            if (!_rewardView) _rewardView = view->GetComponentInChildren<economy::RewardItem>(true);
        }
    }
    // Load(false) leaves the avatar alone, so it is set here.
    RefreshAvatar();
}

void WindowOfferKing::Load(bool useVisible) {
    // When this call does the initialising, Init has already run a Load(false). The pass below
    // then repeats the choice and honours useVisible.
    Init();
    if (!_uiWindow) return;
    OfferController* controller = OfferController::Instance();
    KingOfferBase* variant = controller != nullptr ? controller->FirstVisible() : nullptr;
    std::string state = "visible:crown";
    // The previous variant leaves its countdown before the pointer is replaced. Otherwise two
    // countdowns could write to the one timer label. The pointer is not owned, so the variant must
    // still exist at this moment.
    if (_current != nullptr && _current != variant) _current->UnSubscribe();
    _current = variant;
    if (variant != nullptr) {
        _item = variant->GetItem();
        if (variant->HasTimer()) {
            // The timer is revealed only when the window is opened too, while the branches without
            // a timer hide it in either mode.
            if (useVisible) economy::ShowWidget(_saleTimerWidget.Get(), "visible");
            variant->Subscribe();
        } else {
            variant->UnSubscribe();
            economy::ShowWidget(_saleTimerWidget.Get(), "hidden");
        }
        // Any other offer type, and the plain pack below, keep the crown look.
        if (variant->GetOfferType() == OfferType::Helloween) state = "visible:halloween";
    } else {
        // Reached without a controller or without a visible variant: the plain pack is shown, with
        // no countdown.
        _item = persistence::Misc::GetShopItemByID("OfferKing");
        economy::ShowWidget(_saleTimerWidget.Get(), "hidden");
    }
    if (_item.rewards.empty())
        engine::Log::Error("WindowOfferKing: the pack \"" + _item.Name + "\" has no rewards in the catalogue");
    if (useVisible) {
        // Done before Show, so the picture is in place when the window starts to open.
        RefreshAvatar();
        _uiWindow->Show(state);
    }
    economy::SetText(_sale.Get(), engine::Localization::Format("-{0}%", {static_cast<int>(_item.Sale)}));
    economy::SetText(_price.Get(), economy::PackPriceText(_item.Name));
    economy::SetText(_priceOld.Get(), economy::PackOldPriceText(_item.Name, _item.Sale));
    // Skipped during Init's own Load, where the view does not exist yet.
    if (_rewardView && !_item.rewards.empty())
        _rewardView->SetCount(_item.rewards.front().bonus, _item.rewards.front().quantity.Val());
    if (controller != nullptr) controller->UpdateHud();
}

std::string WindowOfferKing::GetActualFrame() const {
    // The frame is expected as the second reward, so an item with fewer than two yields an empty
    // string.
    return _item.rewards.size() >= 2 ? _item.rewards[1].collectionType : std::string();
}

// Prefers the picture from the controller's hook and falls back to a numbered default avatar when
// the hook is unset or returns nothing.
void WindowOfferKing::RefreshAvatar() {
    std::string sprite;
    if (OfferController* controller = OfferController::Instance())
        if (controller->GetHooks().playerPicture) sprite = controller->GetHooks().playerPicture();
    if (sprite.empty()) {
        char name[16];
        // The double modulo keeps the number within 0 to 11 for negative indexes too: 14 gives
        // "avatar_02", and -1 gives (-1 + 12) % 12 = 11, "avatar_11".
        std::snprintf(name, sizeof name, "avatar_%02d",
                      ((persistence::SaveController::GetDefaultAvatarIndex() % 12) + 12) % 12);
        sprite = name;
    }
    // Both images are set, since either look may be shown next.
    for (engine::Image* image : {_avatarCrown.Get(), _avatarHalloween.Get()})
        if (image != nullptr) image->sprite = sprite;
}

void WindowOfferKing::Buy() {
    engine::SoundManager::PlayEffect(kKingClick);
    // Returns before anything is marked as owned, and leaves the window open.
    if (_item.Name.empty() || _item.rewards.empty()) {
        engine::Log::Error("WindowOfferKing: the pack is not in the catalogue; nothing bought");
        return;
    }
    // Recorded first, so the pack is already owned when the rewards are applied and when UpdateHud
    // runs.
    persistence::SaveController::SetOfferOwned(_item.Name);
    try {
        if (economy::RewardController* rewards = economy::RewardController::Instance()) rewards->ApplyReward(_item.rewards);
    } catch (const std::exception& e) {
        engine::Log::Error("WindowOfferKing: " + _item.Name + ": " + e.what());
    }
    if (_uiWindow) _uiWindow->Show("hidden");
    OfferController* controller = OfferController::Instance();
    if (controller != nullptr) {
        controller->EnableFade(false);
        controller->UpdateHud();
    }
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

// Serves both the Close button and the back key. The countdown is not unsubscribed here; the next
// Load that picks another variant does that.
void WindowOfferKing::ExitAction() {
    engine::SoundManager::PlayEffect(kKingClick);
    if (_uiWindow) _uiWindow->Show("hidden");
    if (OfferController* controller = OfferController::Instance()) controller->EnableFade(false);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

}  // namespace offers
