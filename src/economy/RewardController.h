// RewardController: the one place where rewards are credited to the saved
// game, and the coin-payment check behind every coin price.
//
// Every grant of the game is a list of RewardParams handed to ApplyReward;
// administrator gifts (read from the cloud) come as AdminRewars through the
// second ApplyReward form. Counters change through the SaveController
// operations (each stores at once); energy and extra-try time go through
// TimerController.
//
// What each kind credits:
//   ExtraTry          seconds of extra-try time (TimerController::UpdateExtraTry)
//   FiftyFifty, Immunity, Coins, Stars, Key   that counter + amount
//   King, Emoji       keys + amount (no counters of their own)
//   Energy            TimerController::UpdateEnergy(energy + amount)
//   Frame             list form only: the frame named by collectionType is
//                     owned and current; the amount is ignored
//   None, Trophies, anything else: rejected with std::out_of_range
// The list form stops at a rejected entry: earlier entries stay credited,
// no HUD refresh and no save, and the error reaches the caller. The
// administrator form catches every error, logs it and stops without saving.
//
// Coin payment (CheckPurchase): with enough coins the price is paid and the
// reward credited; when short, the asking window is hidden and the
// no-coins dialog ("Window:NoCoins", INoCoinsDialog) opens, which gives the
// window back on closing.
//
// Called by every Part that grants or sells: map cells and chests, missions,
// the duel club, offers, shops and the shortage dialogs, the administrator
// rewards. Does not decide what to grant, and does not credit trophies.
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "economy/INoCoinsDialog.h"
#include "engine/Ref.h"
#include "persistence/AdminRewars.h"
#include "persistence/RewardParams.h"
#include "core/Singleton.h"
#include "ui/UIWindow.h"

namespace economy {

class RewardController : public core::Singleton<RewardController> {
public:
    // The window id of the no-coins dialog.
    static constexpr const char* kNoCoinsWindow = "Window:NoCoins";

    // Start-up; nothing to prepare.
    void Create() {}
    // Finds the no-coins dialog once (window registry, then the dialog
    // behaviour on the window). A failure is logged; the next call tries again.
    void Init();

    // Buys `reward` for `price` coins; see the header comment. `window` may
    // be null (nothing to hide). `state` is taken by value: callers pass the
    // window's own current state, which hiding the window changes. `complete`
    // runs after a paid purchase. A negative price is refused (logged;
    // nothing changes).
    void CheckPurchase(ui::UIWindow* window, std::string state, const persistence::RewardParams& reward,
                       int price, const std::function<void()>& complete);
    // The caller found the coins short: hides `window` and opens the no-coins
    // dialog, which shows `window` "visible" again on closing.
    void CheckPurchase(ui::UIWindow* window, int price);
    // The same without a window to hide or give back.
    void CheckPurchase(int price);

    // Credits `rewards` in order, then refreshes the HUD and saves (also
    // for an empty list). Throws std::out_of_range at a rejected entry.
    void ApplyReward(const std::vector<persistence::RewardParams>& rewards);
    // Credits administrator gifts in order; logs "начислена награда" when
    // there were any, then marks the game for a deferred save. Never throws.
    void ApplyReward(const std::vector<persistence::AdminRewars>& rewards);

    // The HUD refresh of the game controller, installed at start-up; until
    // then refreshes are skipped.
    void SetUpdateHud(std::function<void()> updateHud) { _updateHud = std::move(updateHud); }
    [[nodiscard]] bool HasUpdateHud() const { return static_cast<bool>(_updateHud); }

    // The no-coins dialog found by Init; null before, or when it is missing.
    [[nodiscard]] ui::UIWindow* NoCoinsWindow() const { return _windowNoCoinsWindow.Get(); }

private:
    // Credits one entry; `adminForm` rejects Frame as well.
    void Credit(persistence::bonuses bonus, int amount, const std::string& collectionType, bool adminForm);
    // Hides `window` (when given) and opens the no-coins dialog.
    void OpenNoCoins(ui::UIWindow* window, std::string state, int price);
    [[nodiscard]] INoCoinsDialog* NoCoinsDialog() const;

    engine::Ref<engine::Component> _windowNoCoins;  // the dialog behaviour (an INoCoinsDialog)
    engine::Ref<ui::UIWindow> _windowNoCoinsWindow;
    std::function<void()> _updateHud;
};

}  // namespace economy
