// EconomyHooks: what the economy's dialogs (the shortage dialogs, the bonus
// shop, the coin shop) ask of the screens above them: the game controller's
// full-screen fade, its screen transition and the start of a match, and the
// inventory window ("Window:Inventory") shown and refreshed. The game
// controller fills the table at start-up (ServiceWiring); an empty slot is
// a step that does nothing in this build. Main thread.
#pragma once

#include <functional>

#include "core/Singleton.h"

namespace economy {

class EconomyHooks : public core::Singleton<EconomyHooks> {
public:
    struct Services {
        std::function<void(bool)> enableFade;      // GameController.EnableFade
        std::function<void(bool)> showTransition;  // GameController.ShowTransition
        std::function<void()> switchToQuiz;        // GameController.SwithToQuize
        std::function<void()> showInventory;       // "Window:Inventory" "visible", then its UpdateUI
    };

    void SetServices(Services services) { _services = std::move(services); }
    [[nodiscard]] const Services& GetServices() const { return _services; }

    // Convenience: each runs its slot when set (also before the instance exists).
    static void EnableFade(bool on);
    static void ShowTransition(bool on);
    static void SwitchToQuiz();
    static void ShowInventory();

private:
    Services _services;
};

}  // namespace economy
