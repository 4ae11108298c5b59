// MapServices: what the map asks of the screens above it: the HUD refresh
// and the full-screen fade of the game controller, and the tutorial's step
// (the cell reward dialog finishes tutorial steps 2 and 3). The game
// controller fills the table at start-up; an empty slot does nothing (an
// empty step answer reads as no tutorial). Main thread.
#pragma once

#include <functional>

namespace map {

struct MapServices {
    std::function<void()> updateHud;              // GameController.UpdateHud
    std::function<void(bool)> enableFade;         // GameController.EnableFade
    std::function<int()> tutorialStep;            // TutorialController's current step (-1: none)
    std::function<void()> tutorialCompleteStep;   // TutorialController.SetComplete, then UpdateStep
};

}  // namespace map
