// WIndowBonusShop: the bonus shop ("Window:BonusShop"): sells one bonus
// (fifty-fifty, immunity or extra try) for coins, and a pack that adds
// coins and more of the bonus.
//
// The inventory shows it in "visible:FiftyFifty", "visible:Immunity" or
// "visible:ExtraTry" and loads the matching catalogue item (LoadData...).
// Buying the bonus pays through the coin check with this window and its
// state, so a shortfall opens the no-coins dialog, which gives the shop back
// in the same state; buying pays, then returns to the inventory. The pack is
// granted at once (it is sold for money). Close (and the back key) returns
// to the inventory. Created hidden by the inventory. Main thread.
#pragma once

#include <map>
#include <string>

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/ItemShop.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace economy {

class WIndowBonusShop : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:BonusShop";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void LoadDataFiftyFifty();
    void LoadDataImmunity();
    void LoadDataExtraTry();
    void UpdateTextValue(const persistence::ItemShop& itemShop);
    void SaveShop();
    void Exit();
    void ExitAction() override { Exit(); }

    [[nodiscard]] const persistence::ItemShop& CurrentItem() const { return currentItemShop; }

private:
    void Load(const std::string& name);
    void BuyBonus();
    void BuyOffer();
    void BackToInventory();
    void OnAnimationEnded();
    void WriteCoins();

    bool IsInit = false;
    engine::Ref<engine::TextLabel> bonusPrice, bonusAmount, bonusOffetPrice, bonusOffetPriceOld, bonusOffetSale,
        OffetCoinsAmount, OffetBonusAmount, CoinsCounter;
    std::map<std::string, persistence::ItemShop> saveItem;
    persistence::ItemShop currentItemShop;
    bool isActivate = false;
};

}  // namespace economy
