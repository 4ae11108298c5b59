// WindowNoCoins: the no-coins dialog ("Window:NoCoins").
//
// The coin-payment check (RewardController::CheckPurchase) opens it when a
// coin price cannot be paid: SetData gets the window that asked, the state
// to give it back and the price. The dialog proposes the first coin pack
// (catalogue section ShopItem) with a coins reward greater than the
// shortfall (the last pack when none is), and that pack's linked sale pack
// (its Dependence). Taking either grants its rewards; closing (and the back
// key) gives the asking window back in its state, or switches the fade off
// when there is none. Created on the first shortfall. Main thread.
#pragma once

#include <optional>
#include <string>

#include "economy/INoCoinsDialog.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/ItemShop.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWindow.h"
#include "ui/WindowBase.h"

namespace economy {

class WindowNoCoins : public ui::WindowBase, public INoCoinsDialog {
public:
    static constexpr const char* kWindowId = "Window:NoCoins";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void SetData(ui::UIWindow* winOld, const std::string& currentState, int lackOfMoney) override;
    void Exit();
    void BackExit();
    void ExitAction() override { BackExit(); }

    // Below 100000 the plain number; otherwise GetPriceNumber(num / 1000) + "K".
    [[nodiscard]] static std::string GetPriceNumber(long long num);
    // The default pack for a shortfall of `lack` coins (see the header); none
    // when the catalogue has no coin pack.
    [[nodiscard]] static std::optional<persistence::ItemShop> FindDefaultPack(int lack);

    [[nodiscard]] const std::optional<persistence::ItemShop>& DefaultPack() const { return findShop; }
    [[nodiscard]] const std::optional<persistence::ItemShop>& SalePack() const { return Dependence; }

private:
    void WriteDescription();
    void Take(const std::optional<persistence::ItemShop>& pack);
    void OnAnimationEnded();

    bool IsInit = false;
    engine::Ref<engine::TextLabel> Description, CoinsAmount, Price, PriceOld, Sale, FirstRewardText, SecondRewardText;
    engine::Ref<ui::UIWindow> _oldWindow;
    std::string currentWindowState;
    std::optional<persistence::ItemShop> findShop;
    std::optional<persistence::ItemShop> Dependence;
    bool isActivate = false;
    int _lackOfMoney = 0;
};

}  // namespace economy
