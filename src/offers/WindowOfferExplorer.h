// WindowOfferExplorer: the explorer pack's dialog ("Window:OfferExplorer"):
// five rewards (two in the upper row, three in the lower), the sale
// percentage and the price.
//
// LoadData fills the rows once from the catalogue item "OfferExplorer";
// Refresh reads the item and its sale label again (each time the dialog is
// shown). Buy credits the rewards through RewardController (no store:
// taking the pack grants it) and stores the last opened location as
// OfferOpenLocation, so the pack is offered again only at a newly opened
// location. Close and the back key hide it.
//
// Built from its template by the window registry; shown by
// OfferController::ShowExplorerOffer. Main thread.
#pragma once

#include <optional>

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/ItemShop.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/WindowBase.h"

namespace offers {

class WindowOfferExplorer : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:OfferExplorer";
    static constexpr std::size_t kRewards = 5;
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void LoadData();
    void Refresh();
    void Buy();
    void ExitAction() override;
    [[nodiscard]] const std::optional<persistence::ItemShop>& Item() const { return _item; }

private:
    bool IsInit = false;
    std::optional<persistence::ItemShop> _item;
    engine::Ref<ui::UIWidget> _paymentFade;
    engine::Ref<ui::UIWidget> _upperContainer;
    engine::Ref<ui::UIWidget> _lowerContainer;
    engine::Ref<engine::TextLabel> _sale;
    engine::Ref<engine::TextLabel> _price;
    engine::Ref<engine::TextLabel> _priceOld;
};

}  // namespace offers
