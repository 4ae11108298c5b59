// WindowNoEnergy: the no-energy dialog ("Window:NoEnergy"): sells energy for
// coins in a small and a big pack and then starts a match.
//
// The packs come from the catalogue's first EnergyOffer item: the small
// pack is Quantity energy for hardValue coins; the big pack's price and
// amount are the Coins and Energy entries of its rewards. The big pack is
// chosen whenever the dialog is hidden or opened again. Continue pays
// through the coin check (a shortfall opens the no-coins dialog, which
// gives this dialog back "visible"); when paid, the fade goes off and a
// match starts. Close (and the back key) returns to the inventory. While
// open, the dialog follows the energy countdown. Created hidden by the HUD;
// the inventory calls UpdateData before showing it. Main thread.
#pragma once

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/ItemShop.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/WindowBase.h"

namespace economy {

class WindowNoEnergy : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:NoEnergy";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void UpdateData();
    void BuySmall();
    void BuyBig();
    void Default();
    void UpdateValue(float seconds);
    void ExitAction() override;

    [[nodiscard]] int SelectedIndex() const { return IndexSelect; }
    [[nodiscard]] int SmallPrice() const { return _energyOffer.hardValue.Val(); }
    [[nodiscard]] int BigPriceValue() const { return BigPrice; }

private:
    void Buy(int price, int amount);
    void OnAnimationEnded();

    bool IsInit = false;
    engine::Ref<engine::TextLabel> small_Price, big_Price, small_EnergyAmount, big_EnergyAmount, energyCounter,
        energyTimer, coinsCounter;
    engine::Ref<ui::UIWidget> energyTimerWidget, _toogle_offers;
    int IndexSelect = 0;
    persistence::ItemShop _energyOffer;
    int BigPrice = 0;
    int BigEnergyCount = 0;
    bool isActivate = false;
};

}  // namespace economy
