// TutorialWiring: hangs the tutorial on the game: the game controller's
// fade, transitions, match start, map test, inventory and HUD refresh for
// TutorialController, and the tutorial's hooks in the quiz screen's result
// dialogs and the map's cell reward dialog.
//
// Called by GameController's start-up routine at the point where the
// tutorial starts (before the HUD is shown): StartTutorial wires, then runs
// TutorialController::Init. Main thread.
#pragma once

namespace shell {

class GameController;

void StartTutorial(GameController& controller);

}  // namespace shell
