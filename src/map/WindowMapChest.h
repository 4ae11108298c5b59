// WindowMapChest: the chest dialog ("Window:MapChest"): sells a gift chest
// for stars (only its keys) or for coins (every reward).
//
// GiftLogic shows it "visible" and calls Init and SetData. It opens with
// the coins option chosen. Too few stars open the no-stars dialog; too few
// coins the no-coins dialog, which gives this dialog back "visible". A
// chest is sold once per opening (isActivate). Close (and the back key)
// hides it and removes the dimming. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/RewardParams.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/WindowBase.h"

namespace map {

class WindowMapChest : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:MapChest";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void SetData(const std::vector<persistence::RewardParams>& sale, const std::vector<persistence::RewardParams>& reward,
                 const std::string& locationID, std::uint8_t cellIndex);
    void ByStars();
    void BuyByCoins();
    void ExitAction() override;

    [[nodiscard]] int CurrentState() const { return currentState; }
    [[nodiscard]] int PriceStars() const { return priceStar; }
    [[nodiscard]] int PriceCoins() const { return priceCoins; }

private:
    void Close();
    void Sold();

    bool IsInit = false;
    engine::Ref<engine::TextLabel> _priceStars, _priceCoins, _keyAmount, _keyAmountStars, _immunityAmount,
        _fiftyFiftyAmount;
    engine::Ref<ui::UIWidget> _toggle;
    std::string _locationID;
    std::uint8_t _cellIndex = 0;
    int priceStar = 0;
    int priceCoins = 0;
    std::vector<persistence::RewardParams> _reward;
    int currentState = 1;  // 1 coins, 0 stars
    bool isActivate = false;
};

}  // namespace map
