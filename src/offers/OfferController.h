// OfferController: when which offer shows. The king pack (a crown or
// Halloween frame for the player's avatar plus rewards) in its plain form
// and four variants that take precedence while they run (Black Friday, the
// king sale, the Halloween sale, Halloween), and the explorer pack (five
// rewards, once per newly opened location).
//
// Called by the game controller at the end of start-up (Init, then
// ShowOffers), by the match result dialog (ShowKingOfferSale after the
// fourth match and after won matches against a framed opponent;
// CheckCustomOfferData after every match), by the HUD (the offer buttons:
// GetActualtKingItem, IsShowKingOffer, IsShowExplorerOffer, ShowKingOffer,
// ShowExplorerOffer), by the bots (GetActualFrame) and by the developer
// console; all through hooks the shell fills. What it needs of the modules
// above it (the HUD refresh, the fade, "the map is on screen", the rating
// prompt, the player's picture) comes through Hooks.
//
// Single instance for the run; main thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/Singleton.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "offers/KingOfferBase.h"
#include "persistence/ItemShop.h"
#include "ui/UIWindow.h"

namespace offers {

class KingBlackFriday;
class KingOfferSale;
class KingHelloweenSale;
class KingHelloween;
class WindowOfferKing;
class WindowOfferExplorer;

class OfferController : public core::Singleton<OfferController> {
public:
    static constexpr const char* kKingWindowId = "Window:OfferKing";
    static constexpr const char* kExplorerWindowId = "Window:OfferExplorer";
    static constexpr int kKingMatches = 4;       // matches played before a king pack is offered
    static constexpr int kExplorerMatches = 20;  // ... before the explorer pack is

    struct Hooks {
        std::function<void()> updateHud;            // GameController.UpdateHud
        std::function<void(bool)> enableFade;       // GameController.EnableFade
        std::function<bool()> isMapOnScreen;        // the map is the view (no match, no loading)
        std::function<bool()> isRateShowing;        // the rating prompt is open
        std::function<std::string()> playerPicture; // the sprite of the player's avatar
    };

    OfferController();
    ~OfferController() override;

    void SetHooks(Hooks hooks) { _hooks = std::move(hooks); }
    [[nodiscard]] const Hooks& GetHooks() const { return _hooks; }

    // Start-up, after loading and before ShowOffers: the two windows, the
    // four variants, CheckCustomOfferData, the frame of an owned pack.
    void Init();
    [[nodiscard]] bool IsInit() const { return _isInit; }
    // The start-up offer.
    void ShowOffers();
    // At least 4 matches played, the tutorial complete, no king pack owned.
    [[nodiscard]] bool IsShowKingOffer() const;
    // At least 20 matches, the three bonuses unlocked, the tutorial
    // complete and the explorer pack not bought for the last opened location.
    [[nodiscard]] bool IsShowExplorerOffer() const;
    void ShowKingOffer();
    void ShowExplorerOffer();
    // Starts the king sale (when a king pack may be offered) and shows it
    // once the map is on screen.
    void ShowKingOfferSale();
    // Refreshes the seasonal variants' saved ends (when a king pack may be
    // offered); at Init and after every match.
    void CheckCustomOfferData();
    // The item and kind of the first visible variant (while a king pack may
    // be offered), else "OfferKing" and King.
    [[nodiscard]] persistence::ItemShop GetActualtKingItem(OfferType& type) const;
    // The frame the king dialog shows (empty when none).
    [[nodiscard]] std::string GetActualFrame() const;

    // The first visible variant in precedence order, or null (does not ask
    // IsShowKingOffer).
    [[nodiscard]] KingOfferBase* FirstVisible() const;
    // The variants in precedence order: Black Friday, king sale, Halloween
    // sale, Halloween (empty before Init).
    [[nodiscard]] const std::array<KingOfferBase*, 4>& AllKingOffers() const { return _allKingOffers; }
    [[nodiscard]] WindowOfferKing* KingWindow() const { return _kingOfferWindow.Get(); }
    [[nodiscard]] WindowOfferExplorer* ExplorerWindow() const { return offer.Get(); }

    // Pack ownership: a crown pack ("OfferKing", "OfferKingSale",
    // "OfferKingBlackFriday") or a Halloween pack ("OfferHelloween",
    // "OfferHelloweenSale") has been bought.
    [[nodiscard]] static bool IsCrownPackOwned();
    [[nodiscard]] static bool IsHelloweenPackOwned();
    [[nodiscard]] static bool IsKingPackOwned() { return IsCrownPackOwned() || IsHelloweenPackOwned(); }

    // The hooks' steps, skipped while unset.
    void UpdateHud() const;
    void EnableFade(bool on) const;

private:
    engine::Routine KingSaleRoutine();
    void SaleEnded(KingOfferBase& variant);

    Hooks _hooks;
    bool _isInit = false;
    engine::Ref<ui::UIWindow> uiWindowKing;
    engine::Ref<WindowOfferKing> _kingOfferWindow;
    engine::Ref<ui::UIWindow> uiWindowExplorer;
    engine::Ref<WindowOfferExplorer> offer;
    std::unique_ptr<KingBlackFriday> _blackFriday;
    std::unique_ptr<KingOfferSale> _kingOfferSale;
    std::unique_ptr<KingHelloweenSale> _helloweenSale;
    std::unique_ptr<KingHelloween> _helloween;
    std::array<KingOfferBase*, 4> _allKingOffers{};
};

}  // namespace offers
