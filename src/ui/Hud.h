// Hud: the menu layer over the map ("Window:Menu"): stars, coins, energy
// and its refill countdown, and the buttons to play, the coin shop,
// settings, missions and the two offers.
//
// A behaviour on the HUD's window, set up once by the game controller
// (Init). UpdateHud is the game's general redraw after a change of state:
// besides the counters it refreshes what the services below hang on it
// (map locations, offers, inventory, the loading screen's social state,
// settings) and applies administrator rewards. Any failure inside a
// refresh is reported to analytics as "UpdateHud error" and the rest of
// that refresh is skipped. Each frame the HUD consumes the game
// controller's ForceUpdateUI request (refresh, then the one-shot
// UpdateUIAction) and ForceUpdateUIDelay (refresh after 0.5 s).
//
// The HUD sits below the screens and controllers it touches, so they come
// through Services, which the game controller fills; an unset service is a
// step that does nothing (its screen does not exist in this build), and an
// unset answer is false; Services::MissingHooks names the unset ones this
// build needs (the wiring logs them at the end of start-up). A dialog
// button (settings, the coin shop) switches the fade on only under a dialog
// that opened. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/TextLabel.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace ui {

class Hud : public engine::Component {
public:
    // The king offer's catalogue item as the HUD shows it.
    struct KingOffer {
        int sale = 0;
        int kind = 0;  // TypeOffer: 2 is the Halloween offer
    };

    struct Services {
        // Game controller
        std::function<bool()> forceUpdateUI;            // the flag is raised
        std::function<void()> clearForceUpdateUI;
        std::function<bool()> forceUpdateUIDelay;
        std::function<void()> clearForceUpdateUIDelay;
        std::function<void(bool)> showTransition;
        std::function<void(std::function<void()>)> showTransitionReverse;
        std::function<void(bool)> enableFade;
        std::function<void()> updateLoadingFB;
        // Refresh steps of other screens and controllers
        std::function<void()> applyAdminRewards;
        std::function<bool()> isSocialLoggedIn;
        std::function<void()> socialLogOut;
        std::function<void()> updateAllLocations;
        std::function<std::optional<KingOffer>()> actualKingOffer;
        std::function<bool()> isShowExplorerOffer;
        std::function<bool()> isShowKingOffer;
        std::function<void()> updateInventory;          // when the inventory dialog is known
        std::function<void()> updateSettings;
        std::function<bool()> isCompleteMissions;       // a mission is complete, reward not taken
        std::function<bool()> missionsAddNew;
        // Button actions beyond the HUD
        std::function<void()> openInventory;            // Play: the inventory dialog shown and refreshed
        std::function<void()> loadExtraTry;
        std::function<void()> openCoinShop;
        std::function<void()> socialLogIn;              // clear listeners, start the social login
        std::function<void()> openSettings;
        std::function<void()> openMissions;
        std::function<void()> showExplorerOffer;
        std::function<void()> showKingOffer;
        // The energy countdown: subscribe a listener of remaining seconds.
        std::function<void(std::function<void(float)>)> subscribeEnergyTimer;

        // Names of the empty slots this build needs. Optional until their
        // screens are built: applyAdminRewards, updateAllLocations (map),
        // the offers (actualKingOffer, isShowExplorerOffer, isShowKingOffer,
        // showExplorerOffer, showKingOffer), the inventory (updateInventory,
        // openInventory), the missions (isCompleteMissions, missionsAddNew,
        // openMissions) and openCoinShop.
        [[nodiscard]] std::vector<std::string> MissingHooks() const;
    };

    static constexpr double kDelayedRefreshSeconds = 0.5;

    engine::Ref<engine::Button> _buttonPlay;
    engine::Ref<engine::Button> _buttonCoins;
    engine::Ref<engine::Button> _buttonFacebook;
    engine::Ref<engine::Button> _buttonSettings;
    engine::Ref<engine::Button> _buttonMissions;
    engine::Ref<UIWidget> _buttonMissionsWidget;
    engine::Ref<UIWidget> _energyCounter;
    engine::Ref<engine::TextLabel> starsCounter;
    engine::Ref<engine::TextLabel> coinsCounter;
    engine::Ref<engine::TextLabel> energyCounterText;
    engine::Ref<engine::TextLabel> energyTimerText;
    engine::Ref<engine::TextLabel> offerExplorerSale;
    engine::Ref<engine::TextLabel> offerKingSale;
    engine::Ref<UIWidget> _OfferExplorerWindget;
    engine::Ref<engine::Button> _buttonOfferExplorer;
    engine::Ref<UIWidget> _OfferOfferKingWindget;
    engine::Ref<engine::Button> _buttonOfferKing;

    engine::Ref<UIWindow> _uiWindow;
    bool isInit = false;
    std::function<void()> UpdateUIAction;

    void SetServices(Services services) { _services = std::move(services); }
    [[nodiscard]] Services& GetServices() { return _services; }

    void Init();
    void UpdateHud();
    void UpdateTimer(float seconds);
    void CheckOffer();
    engine::Routine WaiteUI();
    // Appends `step` to the one-shot action run after the next flagged refresh.
    void AppendUpdateUIAction(std::function<void()> step);

    // "{0}/{1}" below the refill cap, else the plain number.
    [[nodiscard]] static std::string EnergyText(int energy);
    // "default" above 4, else "showTimer".
    [[nodiscard]] static std::string EnergyWidgetState(int energy);
    [[nodiscard]] static std::string MissionsWidgetState(bool completeNotTaken, bool addNew);

protected:
    void Update(float deltaTime) override;

private:
    void LookUp();
    void BindButtons();
    void Bind(engine::Ref<engine::Button>& button, std::function<void()> action);
    void RefreshSteps();
    void OnSocialLogin();
    // Runs `open`, then switches the fade on; false (fade untouched or off)
    // when there is no such dialog or it cannot be made.
    bool OpenDialog(const std::function<void()>& open, const char* what);
    [[nodiscard]] static bool Ask(const std::function<bool()>& answer) { return answer && answer(); }
    static void Run(const std::function<void()>& step) {
        if (step) step();
    }

    Services _services;
};

}  // namespace ui
