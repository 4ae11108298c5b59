// WindowInventory: "Window:Inventory", the screen before a match: energy
// and its refill countdown, the bonus stocks (each opens the bonus shop),
// the energy ticket (free, or for a rewarded ad), the star-catcher
// countdown and Play, which starts a match.
//
// A behaviour on the window. Shown by the HUD's Play, the reward dialog's
// new-game action, the tutorial and the shortage dialogs, each followed by
// UpdateUI. The match start, the no-energy dialog, the bonus shop, ads,
// the dueling club and the player's picture belong to modules above the
// economy or to other windows; they come through Services, which the game
// controller fills. A missing window or service is logged and skipped: the
// inventory closes its fade and never stays stuck. Main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace economy {

class WindowInventory : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "WindowInventory";
    static constexpr const char* kWindowId = "Window:Inventory";

    struct Services {
        std::function<void()> startMatch;              // GameController.SwithToQuize
        std::function<void()> refreshPlayerPicture;    // the player's own picture (avatars)
        std::function<void(bool)> showTransition;
        std::function<void(bool)> enableFade;
        // Opens another window of the economy by registry id in a state
        // ("Window:NoEnergy", "Window:BonusShop"); false when it cannot.
        std::function<bool(const std::string& windowId, const std::string& state)> openWindow;
        std::function<void()> updateDuelTasks;         // DuelingClubController.UpdateTaskValue
        std::function<void()> adsForceLoad;            // AdsAdapter.ForceLoad
        std::function<bool()> adReady;                 // a rewarded ad is loaded
        std::function<void(std::function<void()>)> showAd;  // shows it; the callback is its reward
        std::function<void()> socialLogin;             // as the HUD's social button
        // The missions' star-multiplier countdown: subscribe a listener of remaining seconds.
        std::function<void(std::function<void(float)>)> subscribeMultiplierTimer;
        // Opens the dueling club (its window closes back to this one); unset:
        // the club's button is hidden.
        std::function<void()> openDuelingClub;
    };

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<ui::UIWidget> _immunity, _extraTry, _fiftyFifty, _energyOfferWidget, Inventory_ADError, _play, _energy,
        _auth, _starscatcher;
    engine::Ref<engine::TextLabel> _gameCost, _immunityCounter, _fiftyCounter, _extraTryCounter, _energyCounter,
        _energyTimer, _starscatcherTimer;
    bool init = false;
    bool isActivate = false;
    int OldValue = -1;   // the energy-ticket state shown last (-1: none yet)

    static void Register(ui::TemplateBuilder& builder);

    void SetServices(Services services) { _services = std::move(services); }
    void Init();
    void UpdateUI();
    void UpdateValue(float seconds);
    void UpdateExtraTry(float seconds);
    void UpdateMissionValue(float seconds);

    // Handlers (public for the tests of the window).
    void OnPlay();
    void OnClose();
    void OnEnergy();
    void OnWatchAd();
    void OnFreeTicket();
    void OnCloseAdError();
    void OnBonus(const std::string& shopState);
    void OnDuelingClub();

protected:
    void Update(float deltaTime) override;

private:
    void LookUp();
    void AttachHandlers();
    void OnClick(const engine::Ref<ui::UIWidget>& widget, std::function<void()> handler);
    [[nodiscard]] bool IsOpen() const;
    void Hide();
    void OpenOther(const std::string& windowId, const std::string& state);
    static void ShowIfDifferent(ui::UIWidget* widget, const std::string& state);

    Services _services;
};

}  // namespace economy
