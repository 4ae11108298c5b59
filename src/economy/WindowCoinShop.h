// WindowCoinShop: the coin shop ("Window:CoinShop"), opened from the HUD's
// coins button: four slots, slot n showing the n-th coin pack (catalogue
// section ShopItem). A slot shows the pack's price, its coins without the
// bonus, and the bonus with its percentage: with Sale s and total t, the
// bonus is t / (100 + s) x s in integer arithmetic. Taking a pack grants
// its rewards. Close (and the back key) hides the shop, fade off. The slots
// are filled at start and after every animation end. Main thread.
#pragma once

#include <array>
#include <vector>

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/ItemShop.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace economy {

class WindowCoinShop : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:CoinShop";
    static constexpr int kSlots = 4;
    static void Register(ui::TemplateBuilder& builder);

    struct SlotValues {
        int amount = 0;  // total - bonus
        int bonus = 0;
    };
    // A pack of `total` coins with `sale` percent more.
    [[nodiscard]] static SlotValues Split(int total, int sale);

    void Init() override;
    void UpdateValue();
    void ExitAction() override;

private:
    struct ShopItemSettings {
        engine::Ref<engine::TextLabel> _price, _amount, _bonusAmount, _sale;
    };

    bool IsInit = false;
    std::array<ShopItemSettings, kSlots> _itemSettings;
    std::vector<persistence::ItemShop> _onlyShopItem;
};

}  // namespace economy
