// TutorialController: the tutorial's steps over the game.
#include "tutorial/TutorialController.h"

#include <exception>

#include "economy/TimerController.h"
#include "engine/Log.h"
#include "engine/RoutineWaits.h"
#include "map/MapController.h"
#include "missions/WindowMissions.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "ui/WindowController.h"

namespace tutorial {
namespace {

using persistence::SaveController;
using platform::AnalyticController;
using platform::GAProgressionStatus;

// Saved progress counts up to this number. The missions step, 5, lies above it, which keeps it out
// of the saves and the step-by-step advance.
constexpr int kLastMainStep = 4;
constexpr double kMissionsPoll = 0.2;

bool Blank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

void SendStep(int step, GAProgressionStatus status) { AnalyticController::SendTutorialStep(std::to_string(step), status); }

}  // namespace

// Gives the names of the unset slots in declaration order, and an empty list when all seven are
// set. A hook added to Services has to be added here by hand as well.
std::vector<std::string> TutorialController::Services::MissingHooks() const {
    std::vector<std::string> missing;
    const auto need = [&missing](bool set, const char* name) {
        if (!set) missing.emplace_back(name);
    };
    need(static_cast<bool>(enableFade), "enableFade");
    need(static_cast<bool>(showTransition), "showTransition");
    need(static_cast<bool>(showTransitionReverse), "showTransitionReverse");
    need(static_cast<bool>(switchToQuiz), "switchToQuiz");
    need(static_cast<bool>(isMap), "isMap");
    need(static_cast<bool>(openInventory), "openInventory");
    need(static_cast<bool>(updateHud), "updateHud");
    return missing;
}

bool TutorialController::IsRunning() const { return !_skipTutorial && !SaveController::IsTutorialComplete(); }

void TutorialController::EnableFade(bool on) const {
    if (_services.enableFade) _services.enableFade(on);
}

// SetServices has to come first, because the fade at the end goes through its hook and an empty
// one is skipped silently.
void TutorialController::Init() {
    // 1: the window exists (hidden) whatever the tutorial's state.
    try {
        _Window = ui::WindowController::Instance()->GetWindow(kWindowId);
        _windowTutorial = _Window->GetGameObject().GetComponent<WindowTutorial>();
        if (_windowTutorial.Get() == nullptr) _windowTutorial = &_Window->GetGameObject().AddComponent<WindowTutorial>();
        // The buttons' actions hold a Ref instead of a bare pointer, so a press after the
        // controller is gone does nothing.
        const engine::Ref<TutorialController> self(this);
        _windowTutorial->SetActions({.play = [self] { if (self) self->OnPlay(); },
                                     .openCell = [self](int cell) { if (self) self->OnOpenCell(cell); },
                                     .missions = [self] { if (self) self->OnMissions(); }});
        _Window->Create();
    } catch (const std::exception& e) {
        // A failure here is only logged and the step is still worked out below. If the window was
        // not found, ShowStep reports it again when a step is due.
        engine::Log::Error(std::string("TutorialController: ") + e.what());
    }
    // 2
    if (!IsRunning()) return;
    // 3: the step after the last completed one; a saved step outside the
    // main tutorial's range is bad data and starts the nearest valid step.
    const int saved = SaveController::GetCurrentStep();
    // A saved 2 gives step 3. A saved 4, left when step 4 was completed but the tutorial was not
    // yet closed, gives 5, is logged and goes back to 4. A saved -1 gives 0 and becomes 1.
    step = saved + 1;
    if (step < 1 || step > kLastMainStep) {
        engine::Log::Error("TutorialController: the saved tutorial step " + std::to_string(saved) +
                           " is outside 0 to " + std::to_string(kLastMainStep - 1));
        step = step < 1 ? 1 : kLastMainStep;
    }
    // 4: a cell recorded for reopening is not reopened during the tutorial.
    if (!Blank(SaveController::GetLastOpenCell())) {
        SaveController::SetSelectCell("");
        SaveController::SetLastWindow("");
    }
    // 5
    EnableFade(true);
}

void TutorialController::ShowStep(int shown) {
    if (_windowTutorial.Get() == nullptr) {
        engine::Log::Error("TutorialController: no tutorial window to show step " + std::to_string(shown));
        return;
    }
    _windowTutorial->SetTutorialStep(shown);
}

void TutorialController::ShowTutorial() {
    if (!IsRunning()) return;
    EnableFade(true);
    ShowStep(step);
    SendStep(step, GAProgressionStatus::Start);
}

void TutorialController::UpdateStep() {
    if (!IsRunning()) return;
    // Step 4 ends with its own button and the missions step with its own:
    // neither leads to a further step.
    if (step < 1 || step >= kLastMainStep) return;
    EnableFade(true);
    ++step;
    ShowStep(step);
    SendStep(step, GAProgressionStatus::Start);
}

// Saves progress without moving on: step keeps its value until UpdateStep raises it, so calling
// this twice in one step saves the same number again. After step 2 is saved, a restart begins at
// 3.
void TutorialController::SetComplete() {
    if (!IsRunning()) return;
    // Only the main tutorial's steps are saved: the missions step (5) has a
    // flag of its own, and a saved 5 would start the main tutorial at a
    // step that does not exist.
    if (step < 1 || step > kLastMainStep) return;
    SaveController::SaveTutorialStep(step);
    SendStep(step, GAProgressionStatus::Complete);
}

void TutorialController::CompleteTutorial() {
    if (!IsRunning()) return;
    SaveController::TutorialComplete();
    AnalyticController::TutorialComplete();
}

void TutorialController::WaiteUpdateState() {
    if (!IsRunning()) return;
    StartRoutine(WaitMapThenUpdateStep());
}

// An unset isMap counts as not being on the map, so the wait goes on. UpdateStep checks IsRunning
// and the step range again, as both may have changed during the wait.
engine::Routine TutorialController::WaitMapThenUpdateStep() {
    while (!(_services.isMap && _services.isMap())) co_await engine::WaitForEndOfFrame();
    UpdateStep();
}

// IsRunning is not asked here, because the main tutorial may already be complete and the missions
// step has a saved flag of its own. The step is set before the wait, so a SetComplete or
// UpdateStep in the meantime sees 5 and returns without saving or advancing.
void TutorialController::ActivateMissionsTutorial() {
    if (SaveController::IsCompleteMissions() || _skipTutorial) return;
    EnableFade(true);
    step = kMissionsStep;
    StartRoutine(WaitMapThenShowMissions());
}

engine::Routine TutorialController::WaitMapThenShowMissions() {
    while (!(_services.isMap && _services.isMap())) co_await engine::WaitForSeconds(kMissionsPoll);
    ShowStep(kMissionsStep);
    SendStep(kMissionsStep, GAProgressionStatus::Start);
}

void TutorialController::HideWindow() {
    if (_Window.Get() != nullptr) _Window->Show("hidden");
}

// Play has two meanings. In step 4, or once the main tutorial is complete, it opens the inventory
// and closes the tutorial; otherwise it starts a match.
void TutorialController::OnPlay() {
    if (_services.showTransition) _services.showTransition(true);
    HideWindow();
    if (step == kLastMainStep || SaveController::IsTutorialComplete()) {
        EnableFade(true);
        if (_services.openInventory) _services.openInventory();
        if (economy::TimerController* timers = economy::TimerController::Instance()) timers->LoadExtraTry();
        CompleteTutorial();
        return;
    }
    // The match: the quiz screen lies below the fade's layer and takes the
    // player's presses, so the fade goes (the transition covers the way in).
    EnableFade(false);
    if (step == 1) AnalyticController::ClickTutorialButton();
    if (_services.switchToQuiz) _services.switchToQuiz();
}

void TutorialController::OnOpenCell(int cell) {
    if (cell == kSecondCell) EnableFade(false);
    HideWindow();
    if (map::MapController* controller = map::MapController::Instance()) controller->TutorialClick(kLocation, cell);
}

void TutorialController::OpenMissionsWindow() {
    try {
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(missions::WindowMissions::kWindowId);
        if (auto* missionsWindow = window->GetGameObject().GetComponent<missions::WindowMissions>())
            missionsWindow->Init();
        window->Show("visible");
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("TutorialController: the missions window: ") + e.what());
    }
    // These lines run even when the window could not be opened, so the player is not left under
    // the fade and the missions step is still recorded as done.
    SaveController::CompleteMissionsTutorial();
    HideWindow();
    EnableFade(false);
    if (_services.updateHud) _services.updateHud();
}

void TutorialController::OnMissions() {
    const engine::Ref<TutorialController> self(this);
    // The transition may run this later, so it looks the controller up through the Ref at that
    // moment. Without the hook it runs at once.
    const auto open = [self] {
        if (TutorialController* controller = self.Get()) controller->OpenMissionsWindow();
    };
    if (_services.showTransitionReverse) _services.showTransitionReverse(open);
    else open();
}

}  // namespace tutorial
