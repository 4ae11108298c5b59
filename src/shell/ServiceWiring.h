// ServiceWiring: fills the game controller's StartupServices from the
// game's own controllers (the cloud session, sign-in, the social network),
// and hangs the update check and the HUD refresh request on them.
//
// Called once by the app before the first frame. Slots whose controllers
// this build does not have stay empty (see StartupServices.h). Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/StartupServices.h"

namespace shell {

class GameController;

// The table of services of this build.
[[nodiscard]] StartupServices ConnectServices();

// The developer console's action buttons, in their order (called by
// ConnectControllerHooks).
void RegisterConsoleActions(GameController& controller);

// The cloud session's hooks back into the controller and the dialogs: the
// HUD refresh request and the update check's configuration read. Also the
// offers: their dialogs' behaviours, their hooks, and the start-up slots
// initOffers (which first gives the HUD's and the result dialog's offer
// slots to OfferController) and showOffers.
// Also hands the controller the check of the hooks, run and logged at the
// end of start-up.
void ConnectControllerHooks(GameController& controller);

// The online match: QuizHooks::createOnlineMode (FireBaseMode) and the
// room's hooks into the model, the screen, the card, the language and the
// energy (called by ConnectControllerHooks).
void ConnectOnlineMatch(GameController& controller);

// The HUD's applyAdminRewards slot: credits the administrator rewards
// waiting in AdminRewardController through RewardController.
[[nodiscard]] std::function<void()> ApplyAdminRewards();
// Fills the HUD's applyAdminRewards slot when the controller left it empty
// (run at the end of start-up) and asks for a refresh when gifts wait.
void InstallAdminRewards(GameController& controller);

// The empty hooks this build needs, as "Table.slot" names: the start-up
// services, the HUD's services, the loading screen's, system message's and
// settings' hooks, and the Set... hooks of the controllers. Slots for
// screens not built yet (map, missions, offers, inventory, the coin shop,
// notifications, the match) are optional and never listed; each table's
// MissingHooks names them.
[[nodiscard]] std::vector<std::string> MissingHooks(const GameController& controller);
// Logs "ServiceWiring: empty hook <name>" as an error for each, or
// "ServiceWiring: every required hook is set".
void LogMissingHooks(const GameController& controller);

}  // namespace shell
