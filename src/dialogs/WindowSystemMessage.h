// WindowSystemMessage: the network watch and the update notice
// ("Window:SystemMessage").
//
// Dormant until the player enters the map (Init, once, from the game
// controller's ToMap); then a routine looks at the device's network every
// 3 s for the rest of the run: on the map it shows "visible:noInternet"
// while the network is missing (or "visible:update" when an update is
// known to be required) and hides the notice when it returns; during a
// match it stops the match when the network is lost and removes the player
// from it when the network comes back; elsewhere it only shows and hides
// the notice. The update button and its store page, and the close button
// (Hide), are bound in Init.
//
// The game controller's view (loading left, map shown) and the match
// (running, stop, remove the player) come through Hooks; unset hooks mean:
// still on the loading screen, not on the map, no match. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"
#include "ui/WindowBase.h"

namespace dialogs {

class WindowSystemMessage : public engine::Component {
public:
    struct Hooks {
        std::function<bool()> isLoadingGame;   // the player has left the loading screen
        std::function<bool()> isMap;           // the map is the active view
        std::function<bool()> isStartQuiz;     // a match is running
        std::function<void()> stopGame;        // stop the running match
        std::function<void()> kickPlayer;      // the player's entry zeroed and the player removed

        // Names of the empty slots this build needs (the match slots belong
        // to the quiz and are optional until it is built).
        [[nodiscard]] std::vector<std::string> MissingHooks() const {
            std::vector<std::string> missing;
            if (!isLoadingGame) missing.emplace_back("isLoadingGame");
            if (!isMap) missing.emplace_back("isMap");
            return missing;
        }
    };

    static constexpr double kLoadWaitSeconds = 1.0;
    static constexpr double kDefaultWaitSeconds = 3.0;

    engine::Ref<ui::UIWindow> _uiWindow;
    bool _isReadyInternet = false;
    bool isInit = false;
    engine::Ref<ui::UIWidget> _updateButtonWidget;
    engine::Ref<engine::Button> _updateButton;
    bool _haveUpdate = false;
    bool ForceKick = false;
    engine::Ref<engine::Button> BackAdsButton;

    void SetHooks(Hooks hooks) { _hooks = std::move(hooks); }
    [[nodiscard]] const Hooks& GetHooks() const { return _hooks; }

    void Init();
    void CheckUpdate(bool HaveUpdate);
    void Hide();
    [[nodiscard]] bool IsReadyInternet() const { return _isReadyInternet; }
    [[nodiscard]] bool IsWatching() const { return isInit; }

    // One pass of the watch (steps 2 to 5), without its waits.
    void WatchOnce();

private:
    engine::Routine Watch();
    void ShowUnlessCurrent(const std::string& state);
    [[nodiscard]] bool CurrentIs(const std::string& state) const;
    [[nodiscard]] static bool Ask(const std::function<bool()>& hook) { return hook && hook(); }
    void WatchMap();
    void WatchMatch();
    void WatchElsewhere();

    Hooks _hooks;
};

}  // namespace dialogs
