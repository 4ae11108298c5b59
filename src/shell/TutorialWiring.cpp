// TutorialWiring: the tutorial's hooks into the game controller, the quiz
// screen and the map.
#include "shell/TutorialWiring.h"

#include "map/MapController.h"
#include "shell/GameController.h"
#include "tutorial/TutorialController.h"

namespace shell {
namespace {

using tutorial::TutorialController;

// The step the map and the result dialogs see: -1 while no tutorial runs.
int RunningStep() {
    const TutorialController* tutorial = TutorialController::Instance();
    if (tutorial == nullptr) return -1;
    // The missions step is reported whether or not IsRunning holds; at another step with IsRunning
    // false the result is -1.
    if (tutorial->GetCurrentStep() == TutorialController::kMissionsStep) return tutorial->GetCurrentStep();
    return tutorial->IsRunning() ? tutorial->GetCurrentStep() : -1;
}

// Wraps f in a hook that looks the tutorial up at each call instead of keeping a pointer, so a
// hook called while Instance() is null does nothing.
template <class F>
auto WithTutorial(F f) {
    return [f] {
        if (TutorialController* tutorial = TutorialController::Instance()) f(*tutorial);
    };
}

}  // namespace

// Does nothing without a tutorial instance. The service lambdas hold controller by reference, so
// it must outlive their last call.
void StartTutorial(GameController& controller) {
    TutorialController* tutorial = TutorialController::Instance();
    if (tutorial == nullptr) return;
    tutorial->SetServices(
        {.enableFade = [&controller](bool on) { controller.EnableFade(on); },
         .showTransition = [&controller](bool on) { controller.ShowTransition(on); },
         .showTransitionReverse = [&controller](std::function<void()> complete) {
             controller.ShowTransitionReverse(std::move(complete));
         },
         .switchToQuiz = [&controller] { controller.SwithToQuize(); },
         .isMap = [&controller] { return controller.IsMap(); },
         .openInventory = [&controller] {
             // Tested at call time, so a HUD or an openInventory slot filled after this function
             // has run is still found.
             if (controller.Hud.Get() != nullptr && controller.Hud->GetServices().openInventory)
                 controller.Hud->GetServices().openInventory();
         },
         .updateHud = [&controller] { controller.UpdateHud(); }});
    if (quiz::QuizPlayingField* screen = controller.QuizScreen()) {
        // Work on a copy of the current table and set it back whole, so the slots not named here
        // keep their hooks.
        quiz::QuizScreenServices services = screen->Services();
        services.tutorialStep = [] { return RunningStep(); };
        services.startMissionsTutorial = WithTutorial([](TutorialController& t) { t.ActivateMissionsTutorial(); });
        services.completeMatchStep = WithTutorial([](TutorialController& t) { t.SetComplete(); });
        services.tutorialUpdateState = WithTutorial([](TutorialController& t) { t.WaiteUpdateState(); });
        screen->SetServices(std::move(services));
    }
    if (map::MapController* map = map::MapController::Instance()) {
        map::MapServices services = map->Services();
        services.tutorialStep = [] { return RunningStep(); };
        // Unlike the quiz's completeMatchStep, which only calls SetComplete, the map's hook
        // follows it with UpdateStep.
        services.tutorialCompleteStep = WithTutorial([](TutorialController& t) {
            t.SetComplete();
            t.UpdateStep();
        });
        map->SetServices(std::move(services));
    }
    // Runs last, so the services and the screen and map hooks are already in place when Init runs.
    tutorial->Init();
}

}  // namespace shell
