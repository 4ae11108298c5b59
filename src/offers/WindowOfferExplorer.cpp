// WindowOfferExplorer: the explorer pack's dialog.
#include "offers/WindowOfferExplorer.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "economy/RewardController.h"
#include "economy/ShopPrices.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SoundManager.h"
#include "map/MapViews.h"
#include "offers/OfferController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"

namespace offers {
namespace {

// Runs the explorer pack's dialog, from catalogue item to credited rewards. Init binds the
// widgets, buttons and animation listener once and then calls LoadData, which fetches the item,
// fills the two reward rows and calls Refresh. Refresh reads the item again and rewrites the three
// labels, and runs once more whenever an animation ends with the window visible. Buy and
// ExitAction close the dialog the same way, but only Buy credits rewards and saves the location.
// Refresh and Buy depend on _item, which stays empty until the catalogue read succeeds.
constexpr const char* kExplorerOwner = "WindowOfferExplorer";
constexpr const char* kExplorerClick = "ClickDefault_1";
constexpr const char* kItem = "OfferExplorer";
constexpr float kViewScale = 0.82f;  // five plates in two rows fit the panel
constexpr float kViewWidth = 172.0f;
constexpr int kAmountFontSize = 30;  // with the width: room for the longest amount ("1 oras", "1時間")

// Adds a view for each reward in [from, to) that the item has. A row that already has children is
// left as it is, so a second call cannot double the views.
void FillRow(ui::UIWidget* container, const persistence::ItemShop& item, std::size_t from, std::size_t to) {
    if (container == nullptr) return;
    engine::GameObject& row = container->GetGameObject();
    if (row.ChildCount() > 0) return;
    // Both ends are clamped before the subtraction, so the unsigned result cannot wrap: with 3
    // rewards the range 2 to 5 gives 3 - 2 = 1, with 1 reward it gives 1 - 1 = 0.
    const std::size_t count = std::min(to, item.rewards.size()) - std::min(from, item.rewards.size());
    for (std::size_t i = from; i < to && i < item.rewards.size(); ++i) {
        engine::GameObject* view = map::MakeRewardView(item.rewards[i], row);
        engine::RectTransform* rect = view != nullptr ? engine::RectTransform::Of(*view) : nullptr;
        // A skipped view still counts in `count`, so the others keep their places and a gap
        // remains.
        if (rect == nullptr) continue;
        // Side by side, centred in the row.
        const float slot = static_cast<float>(i - from) - (static_cast<float>(count) - 1.0f) / 2.0f;
        rect->sizeDelta = {kViewWidth, rect->sizeDelta.y};
        if (auto* amount = view->GetComponentInChildren<engine::TextLabel>(true)) amount->fontSize = kAmountFontSize;
        rect->localScale = {kViewScale, kViewScale, 1.0f};
        // The step is the scaled width plus a gap of 6: 172 * 0.82 + 6 = 147.04. Three views have
        // slots -1, 0 and 1, two have -0.5 and 0.5, so two stand at -73.52 and 73.52.
        rect->anchoredPosition = {slot * (kViewWidth * kViewScale + 6.0f), 0.0f};
    }
}

}  // namespace

void WindowOfferExplorer::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowOfferExplorer", [](engine::GameObject& o) { o.AddComponent<WindowOfferExplorer>(); });
}

void WindowOfferExplorer::Init() {
    if (IsInit) return;
    // Set before the work below, because LoadData at the end calls Init again and would otherwise
    // recurse.
    IsInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowOfferExplorer: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    ui::WindowBase::Init();
    const ui::UIWindow& w = *_uiWindow;
    _paymentFade = economy::FindWidget(w, "Widget:OfferExplorer:PaymentFade", kExplorerOwner);
    _upperContainer = economy::FindWidget(w, "Root:OfferExplorer:UpperRewardContainer", kExplorerOwner);
    _lowerContainer = economy::FindWidget(w, "Root:OfferExplorer:LowerRewardContainer", kExplorerOwner);
    _sale = economy::FindLabel(w, "Text:OfferExplorer:Sale", kExplorerOwner);
    _price = w.GetTextByName("Text:OfferExplorer:Price");
    _priceOld = w.GetTextByName("Text:OfferExplorer:PriceOld");
    // The handlers capture this Ref, not the bare pointer, and test it first, so they do nothing
    // once it no longer refers to the window.
    const engine::Ref<WindowOfferExplorer> self(this);
    economy::BindButton(w, "Button:OfferExplorer:Close", [self] {
        if (self) self->ExitAction();
    }, kExplorerOwner, true);
    economy::BindButton(w, "Button:OfferExplorer:Buy", [self] {
        if (self) self->Buy();
    }, kExplorerOwner, true);
    _uiWindow->animationEnded += [self] {
        if (self && self->_uiWindow && self->_uiWindow->GetCurrentState() == "visible") self->Refresh();
    };
    LoadData();
}

void WindowOfferExplorer::LoadData() {
    // Lets LoadData be called first. If this call does the initialising, Init has already run
    // LoadData, and the next line finds _item filled.
    Init();
    if (_item) return;
    try {
        persistence::ItemShop item = persistence::Misc::GetShopItemByID(kItem);
        // An empty name marks a missing item. The throw lands in the catch below and leaves _item
        // empty, so a later LoadData tries again.
        if (item.Name.empty()) throw std::runtime_error("the catalogue has no item \"OfferExplorer\"");
        // A different count is logged but not refused: the rows show what there is, up to five.
        if (item.rewards.size() != kRewards)
            engine::Log::Error("WindowOfferExplorer: \"OfferExplorer\" has " + std::to_string(item.rewards.size()) +
                               " rewards, the dialog shows 5");
        // Must come before Refresh, which returns at once while _item is empty.
        _item = std::move(item);
        FillRow(_upperContainer.Get(), *_item, 0, 2);
        FillRow(_lowerContainer.Get(), *_item, 2, kRewards);
        Refresh();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowOfferExplorer: ") + e.what());
    }
}

void WindowOfferExplorer::Refresh() {
    if (!_item) return;
    // A fresh copy, so a changed sale reaches the labels. The reward views are not rebuilt.
    _item = persistence::Misc::GetShopItemByID(kItem);
    economy::SetText(_sale.Get(), engine::Localization::Format("-{0}%", {static_cast<int>(_item->Sale)}));
    economy::SetText(_price.Get(), economy::PackPriceText(_item->Name));
    economy::SetText(_priceOld.Get(), economy::PackOldPriceText(_item->Name, _item->Sale));
}

void WindowOfferExplorer::Buy() {
    engine::SoundManager::PlayEffect(kExplorerClick);
    // The name is tested too, because Refresh overwrites _item with whatever the catalogue
    // returns. The dialog stays open in this case.
    if (!_item || _item->Name.empty()) {
        engine::Log::Error("WindowOfferExplorer: the pack is not in the catalogue; nothing bought");
        return;
    }
    try {
        // An exception from crediting is caught and logged, and the closing steps below still run.
        if (economy::RewardController* rewards = economy::RewardController::Instance()) rewards->ApplyReward(_item->rewards);
    } catch (const std::exception& e) {
        engine::Log::Error("WindowOfferExplorer: " + std::string(e.what()));
    }
    if (_uiWindow) _uiWindow->Show("hidden");
    OfferController* controller = OfferController::Instance();
    if (controller != nullptr) controller->EnableFade(false);
    // Stored before UpdateHud, so the HUD is updated with the new location already in place.
    persistence::SaveController::SaveOfferLocation(persistence::SaveController::GetSaveCellLastLocation());
    if (controller != nullptr) controller->UpdateHud();
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

// Leaves the saved location alone, so closing does not count as taking the pack.
void WindowOfferExplorer::ExitAction() {
    engine::SoundManager::PlayEffect(kExplorerClick);
    if (_uiWindow) _uiWindow->Show("hidden");
    if (OfferController* controller = OfferController::Instance()) controller->EnableFade(false);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

}  // namespace offers
