// TutorialController: walks a new player through the first minutes: a first
// match (step 1), the rewards of two map cells (steps 2 and 3), the next
// match from the inventory (step 4), and, once three matches were played,
// the missions window (step 5, the missions tutorial).
//
// A single instance (core::Singleton). The step lives in memory; what is
// saved is the last completed step (TutorialStep, written at once by
// SetComplete), so a restart shows the first step not yet completed.
// TutorialComplete ends steps 1 to 4 for good, MissionTutorial step 5.
//
// Callers: the game controller's start-up (Init before the HUD is shown,
// ShowTutorial at its end), the match reward dialog (SetComplete on every
// result, ActivateMissionsTutorial when the missions tutorial is due,
// WaiteUpdateState when it closes to the map) and the map's cell reward
// dialog (SetComplete then UpdateStep in steps 2 and 3), through the hooks
// the shell installs (shell/TutorialWiring). What the tutorial needs of the
// game controller above it comes through Services. The window is
// "Window:Tutorial" with the behaviour WindowTutorial. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "tutorial/WindowTutorial.h"
#include "ui/UIWindow.h"

namespace tutorial {

class TutorialController : public core::Singleton<TutorialController> {
public:
    static constexpr const char* kWindowId = "Window:Tutorial";
    static constexpr const char* kLocation = "MapLocation_1";  // the location of the two tutorial cells
    static constexpr int kFirstCell = 1;
    static constexpr int kSecondCell = 2;
    static constexpr int kMissionsStep = 5;

    // The game controller's part of the flow. An empty slot is skipped.
    struct Services {
        std::function<void(bool)> enableFade;                               // full-screen fade on / off
        std::function<void(bool)> showTransition;                           // screen transition on / off
        std::function<void(std::function<void()>)> showTransitionReverse;   // cover, run, uncover
        std::function<void()> switchToQuiz;                                 // start a match (SwithToQuize)
        std::function<bool()> isMap;                                        // the map is the view
        std::function<void()> openInventory;                                // "Window:Inventory" shown and refreshed
        std::function<void()> updateHud;

        [[nodiscard]] std::vector<std::string> MissingHooks() const;
    };

    int step = 0;
    engine::Ref<ui::UIWindow> _Window;
    engine::Ref<WindowTutorial> _windowTutorial;
    bool _skipTutorial = false;   // authored switch: the tutorial never runs

    void SetServices(Services services) { _services = std::move(services); }
    [[nodiscard]] const Services& GetServices() const { return _services; }

    // Start-up: creates the window hidden (always); unless the tutorial is
    // complete or skipped, takes the step after the saved one, forgets a
    // cell saved for reopening and dims the map.
    void Init();
    // End of start-up: shows the current step.
    void ShowTutorial();
    // Advances to the next main step and shows it (steps 1 to 3 only: step
    // 4 and the missions step end with their own buttons).
    void UpdateStep();
    // Saves the current step as completed.
    void SetComplete();
    // Saves the main tutorial as complete.
    void CompleteTutorial();
    // Advances once the map is the view (checked at the end of every frame).
    void WaiteUpdateState();
    // Step 5, once the map is the view (checked every 0.2 s); only while the
    // missions tutorial is not done and the tutorial is not skipped.
    void ActivateMissionsTutorial();
    [[nodiscard]] int GetCurrentStep() const { return step; }

    // The window's buttons (WindowTutorial calls them after its click sound).
    void OnPlay();
    void OnOpenCell(int cell);
    void OnMissions();

    // The main tutorial runs: neither complete nor skipped.
    [[nodiscard]] bool IsRunning() const;

private:
    engine::Routine WaitMapThenUpdateStep();
    engine::Routine WaitMapThenShowMissions();
    void EnableFade(bool on) const;
    void ShowStep(int shown);
    void HideWindow();
    void OpenMissionsWindow();

    Services _services;
};

}  // namespace tutorial
