// ServiceWiring: fills the game controller's StartupServices from the
// game's own controllers (the cloud session, sign-in, the social network),
// and hangs the update check and the HUD refresh request on them.
//
// Called once by the app before the first frame. Slots whose controllers
// this build does not have stay empty (see StartupServices.h). Main thread.
#pragma once

#include "shell/StartupServices.h"

namespace shell {

class GameController;

// The table of services of this build.
[[nodiscard]] StartupServices ConnectServices();

// The cloud session's hooks back into the controller and the dialogs: the
// HUD refresh request and the update check's configuration read.
void ConnectControllerHooks(GameController& controller);

}  // namespace shell
