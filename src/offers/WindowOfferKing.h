// WindowOfferKing: the king pack's dialog ("Window:OfferKing"): the
// player's avatar in the pack's frame (crown or Halloween), the pack's first
// reward, the sale percentage, the price, and the countdown of a variant
// with a timer.
//
// Load(useVisible) takes the first visible variant of OfferController
// (Black Friday, king sale, Halloween sale, Halloween; else the plain
// "OfferKing"), subscribes or unsubscribes its countdown, and with
// useVisible shows the window in "visible:halloween" or "visible:crown".
// Buy makes the pack owned (SaveController::SetOfferOwned) and credits its
// rewards through RewardController, whose Frame reward makes the frame
// current; there is no store: taking the pack grants it (the price is
// shown from economy::ShopPrices). Close and the back key hide it.
//
// Built from its template by the window registry; initialised by
// OfferController::Init. Main thread.
#pragma once

#include <string>

#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/ItemShop.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/WindowBase.h"

namespace economy {
class RewardItem;
}

namespace offers {

class KingOfferBase;

class WindowOfferKing : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:OfferKing";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void Load(bool useVisible);
    // The collection type of the item's second reward, or empty.
    [[nodiscard]] std::string GetActualFrame() const;
    [[nodiscard]] const persistence::ItemShop& Item() const { return _item; }
    // The player's picture in both avatar images (also when it finishes loading).
    void RefreshAvatar();
    void Buy();
    void ExitAction() override;

private:
    bool IsInit = false;
    persistence::ItemShop _item;
    KingOfferBase* _current = nullptr;
    engine::Ref<ui::UIWidget> _paymentFade;
    engine::Ref<ui::UIWidget> _rewardContainer;
    engine::Ref<ui::UIWidget> _saleTimerWidget;
    engine::Ref<engine::Image> _avatarCrown;
    engine::Ref<engine::Image> _avatarHalloween;
    engine::Ref<engine::TextLabel> _sale;
    engine::Ref<engine::TextLabel> _saleTimer;
    engine::Ref<engine::TextLabel> _price;
    engine::Ref<engine::TextLabel> _priceOld;
    engine::Ref<economy::RewardItem> _rewardView;
};

}  // namespace offers
