// The tutorial in one process: TutorialController and the window
// "Window:Tutorial" built from its authored template through the window
// registry, on a loaded game state, with the game controller's part
// (fade, transitions, match start, map test, inventory) recorded by the
// fixture. Game time moves only with the engine's frames.
#include "tutorial/TutorialController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/DialogsTestSupport.h"
#include "dialogs/LocalizeAdapter.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/SoundManager.h"
#include "platform/AnalyticsSink.h"
#include "tutorial/Registration.h"
#include "tutorial/WindowTutorial.h"
#include "ui/WindowController.h"

namespace {

using dialogs_test::kFrame;
using persistence::SaveController;
using tutorial::TutorialController;
using tutorial::WindowTutorial;

// Drives TutorialController and its window through real button clicks and engine frames, and
// checks the window state, the save data and the analytics events that result. The fixture stands
// in for the game controller: the callbacks it hands over append to `calls`, except isMap, which
// answers from `onMap`. A test sets the save data first, then calls StartUp(), which fetches
// `window`; Click(), State() and the other window helpers need that pointer. Several tests run a
// table of cases on one controller and window, so they reset the save data and hide the window
// between cases.
class Tutorial : public dialogs_test::DialogTest {
protected:
    // The behaviours are registered with the builder before registry->Init(), so they are known
    // when the registry sets itself up. The tests then start from a new game with a language
    // chosen.
    Tutorial() {
        LoadNewGame();
        dialogs::LocalizeAdapter::Instance()->InitLanguage();
        registry = ui::WindowController::Instance();
        tutorial::RegisterBehaviours(registry->Builder());
        registry->Init();
        controller = TutorialController::Instance();
        // The callbacks capture `this`, so they may run only while the fixture lives. enableFade
        // also keeps the latest value in `fade`, for tests that care about the outcome and not the
        // order. The reverse transition calls `complete` at once, so whatever waits for its end
        // happens within the same call.
        controller->SetServices({.enableFade = [this](bool on) { fade = on; calls.push_back(on ? "fade on" : "fade off"); },
                                 .showTransition = [this](bool on) { calls.push_back(on ? "transition on" : "transition off"); },
                                 .showTransitionReverse =
                                     [this](std::function<void()> complete) {
                                         calls.push_back("transition reverse");
                                         complete();
                                     },
                                 .switchToQuiz = [this] { calls.push_back("match"); },
                                 .isMap = [this] { return onMap; },
                                 .openInventory = [this] { calls.push_back("inventory"); },
                                 .updateHud = [this] { calls.push_back("hud"); }});
    }

    // Start-up's two calls, a frame apart.
    void StartUp() {
        // `window` is looked up again on each start-up, after Init() and before the first frame.
        controller->Init();
        window = registry->GetWindow(TutorialController::kWindowId);
        engine->Step(kFrame);
        controller->ShowTutorial();
        engine->Step(kFrame);
    }
    // Returns void because the ASSERT macros need it; a failed ASSERT leaves Click() only, and the
    // calling test goes on. The frame at the end lets work that waits for the next frame finish
    // before the caller checks anything.
    void Click(const std::string& id) {
        ui::UIWidget* widget = window->GetWidgetById(id);
        ASSERT_NE(widget, nullptr) << id;
        auto* button = widget->GetGameObject().GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->Click()) << id;
        engine->Step(kFrame);
    }
    std::string State() const { return window->CurrentActiveState; }
    std::string Message() const { return window->GetTextByName("Text:Tutorial:Message")->text; }
    // An unknown id gives "<missing>", so a comparison fails with a readable text instead of
    // following a null pointer.
    std::string WidgetState(const std::string& id) const {
        ui::UIWidget* widget = window->GetWidgetById(id);
        return widget == nullptr ? "<missing>" : widget->CurrentActiveState;
    }
    static std::vector<std::string> TutorialEvents() {
        std::vector<std::string> names;
        // Leaving out the first letter matches both spellings in use, "tutorial step  1 Start" and
        // "Tutorial Complete".
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.name.find("utorial") != std::string::npos) names.push_back(e.name);
        return names;
    }
    // A new game again: the record and both save files go.
    void FreshGame() {
        // The state in memory goes first, then both files, so that LoadNewGame() finds nothing of
        // the previous game. The controller, the window and `calls` are left as they are.
        SaveController::ResetForTests();
        std::filesystem::remove(Dir() / "State.json");
        std::filesystem::remove(Dir() / "backup.json");
        LoadNewGame();
    }
    bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    ui::WindowController* registry = nullptr;
    TutorialController* controller = nullptr;
    ui::UIWindow* window = nullptr;
    std::vector<std::string> calls;
    bool fade = false;
    bool onMap = true;
};

TEST_F(Tutorial, StartUpShowsTheFirstStepNotYetCompleted) {
    struct Case {
        const char* name;
        int savedStep;
        bool complete;
        bool skip;
        const char* state;   // after start-up
        bool fadeOn;
        bool errorLogged;
    };
    // savedStep is the last completed step, so the one shown is savedStep + 1: 0 gives step 1 and
    // 3 gives step 4. Values outside 0 to 3 are brought back into range and logged as an error: 7
    // shows step 4 and -3 shows step 1. "complete" and "after the second cell" both save 3, so
    // only the completion flag tells them apart.
    const Case cases[] = {
        {"new game", 0, false, false, "visible:step:1", true, false},
        {"after the first match", 1, false, false, "visible:step:2", true, false},
        {"after the first cell", 2, false, false, "visible:step:3", true, false},
        {"after the second cell", 3, false, false, "visible:step:4", true, false},
        {"complete", 3, true, false, "hidden", false, false},
        {"skipped", 0, false, true, "hidden", false, false},
        {"a saved step past the main tutorial", 7, false, false, "visible:step:4", true, true},
        {"a negative saved step", -3, false, false, "visible:step:1", true, true},
    };
    for (const Case& c : cases) {
        SaveController::SaveTutorialStep(c.savedStep);
        if (c.complete) SaveController::TutorialComplete();
        // Written for every case, so the "skipped" case does not carry over into the ones after
        // it.
        controller->_skipTutorial = c.skip;
        // Cleared here so that only errors logged by this case's start-up count.
        errors.clear();
        fade = false;
        StartUp();
        EXPECT_EQ(State(), c.state) << c.name;
        EXPECT_EQ(fade, c.fadeOn) << c.name;
        EXPECT_EQ(!errors.empty(), c.errorLogged) << c.name;
        // The fade is on exactly in the cases that show a step, so the message is compared only
        // there.
        if (c.fadeOn) {
            EXPECT_EQ(Message(), engine::Localization::Text(WindowTutorial::StepMessageKey(controller->step))) << c.name;
        }
        // The next case is a new game in the same run.
        window->Show("hidden", false);
        FreshGame();
    }
}

TEST_F(Tutorial, ACellSavedForReopeningIsDroppedDuringTheTutorialAndKeptAfterIt) {
    // The incomplete case has to run first: completion is saved, and no new game is started
    // between the two rounds.
    for (const bool complete : {false, true}) {
        SaveController::SetSelectCell("MapLocation_1:1");
        SaveController::SetLastWindow("Window:MapCellReward");
        if (complete) SaveController::TutorialComplete();
        controller->Init();
        // A dropped cell or window reads back as a present but empty string. The "?" fallback
        // makes an absent value fail in both rounds instead of passing for an empty one.
        EXPECT_EQ(SaveController::GetLastOpenCell().value_or("?"), complete ? "MapLocation_1:1" : "") << complete;
        EXPECT_EQ(SaveController::GetLastWindow().value_or("?"), complete ? "Window:MapCellReward" : "") << complete;
    }
}

TEST_F(Tutorial, TheMainStepsAdvanceAtTheirPointsAndAreSavedAsTheyComplete) {
    StartUp();
    ASSERT_EQ(State(), "visible:step:1");
    // Play: the first match, without a fade over the quiz screen.
    Click("Button:Tutorial:Play");
    EXPECT_TRUE(Called("transition on"));
    EXPECT_TRUE(Called("match"));
    EXPECT_FALSE(fade);
    EXPECT_EQ(State(), "hidden");
    // The reward dialog: the match step is saved, and once back on the map
    // (checked every frame) step 2 shows.
    controller->SetComplete();
    // The window is already hidden here; SetComplete() saves the step that was played, whatever
    // the window shows.
    EXPECT_EQ(SaveController::GetCurrentStep(), 1);
    onMap = false;
    controller->WaiteUpdateState();
    // Half a second of frames off the map shows that the wait holds; after the return a single
    // frame is enough.
    engine->RunFor(0.5, kFrame);
    EXPECT_EQ(State(), "hidden") << "not before the map is the view";
    onMap = true;
    engine->Step(kFrame);
    EXPECT_EQ(State(), "visible:step:2");
    EXPECT_TRUE(fade);
    // The two cells: the cell reward dialog completes and advances.
    for (int cell = 2; cell <= 3; ++cell) {
        controller->SetComplete();
        controller->UpdateStep();
        EXPECT_EQ(SaveController::GetCurrentStep(), cell);
        EXPECT_EQ(State(), WindowTutorial::StepState(cell + 1));
    }
    // Play at step 4: the inventory, and the tutorial is complete.
    calls.clear();
    Click("Button:Tutorial:Play");
    EXPECT_EQ(calls, (std::vector<std::string>{"transition on", "fade on", "inventory"}));
    EXPECT_TRUE(SaveController::IsTutorialComplete());
    // Finishing step 4 sets the completion flag and leaves the saved step at 3.
    EXPECT_EQ(SaveController::GetCurrentStep(), 3);
    // The whole sequence is compared, so a repeated, missing or reordered event fails. Step 4 has
    // no "Complete" event of its own, and its Play click adds no second "tutorial button play";
    // "Tutorial Complete" and the two events after it follow instead. The double spaces belong to
    // the names.
    EXPECT_EQ(TutorialEvents(),
              (std::vector<std::string>{"tutorial step  1 Start", "tutorial button play", "tutorial step  1 Complete",
                                        "tutorial step  2 Start", "tutorial step  2 Complete", "tutorial step  3 Start",
                                        "tutorial step  3 Complete", "tutorial step  4 Start", "Tutorial Complete",
                                        "plimo_tutorial_complete", "af_tutorial_completion"}));
    // Complete: the result dialogs' calls change nothing any more.
    controller->SetComplete();
    controller->WaiteUpdateState();
    engine->RunFor(0.5, kFrame);
    EXPECT_EQ(State(), "hidden");
    EXPECT_EQ(SaveController::GetCurrentStep(), 3);
}

TEST_F(Tutorial, TheMissionsStepShowsOnceTheMapIsBackAndEndsForGoodWithItsButton) {
    struct Case {
        const char* name;
        bool mainComplete;
        bool missionsDone;
        bool skip;
        bool shown;
    };
    // The second case shows that the missions step does not depend on the main tutorial being
    // complete; only its own completion or the skip flag keeps it away.
    const Case cases[] = {
        {"after the main tutorial", true, false, false, true},
        {"main tutorial not complete", false, false, false, true},
        {"missions tutorial done", true, true, false, false},
        {"skipped", true, false, true, false},
    };
    for (const Case& c : cases) {
        FreshGame();
        if (c.mainComplete) SaveController::TutorialComplete();
        if (c.missionsDone) SaveController::CompleteMissionsTutorial();
        controller->_skipTutorial = c.skip;
        StartUp();
        // In the case with an unfinished main tutorial, start-up has just shown step 1. It is
        // hidden so that the "hidden" check below tells about the missions step alone.
        window->Show("hidden", false);
        onMap = false;
        controller->ActivateMissionsTutorial();
        engine->RunFor(1.0, kFrame);
        EXPECT_EQ(State(), "hidden") << c.name << ": not before the map is the view";
        onMap = true;
        // The request made off the map is still pending and is served by the frames that run once
        // onMap is true.
        engine->RunFor(0.25, kFrame);
        EXPECT_EQ(State(), c.shown ? "visible:step:5" : "hidden") << c.name;
        if (!c.shown) continue;
        // Its step is not a main step: the result dialog's calls neither
        // save it nor lead past it.
        const int saved = SaveController::GetCurrentStep();
        controller->SetComplete();
        controller->WaiteUpdateState();
        engine->RunFor(0.25, kFrame);
        EXPECT_EQ(SaveController::GetCurrentStep(), saved) << c.name;
        EXPECT_EQ(State(), "visible:step:5") << c.name;
        EXPECT_EQ(controller->GetCurrentStep(), TutorialController::kMissionsStep) << c.name;
        calls.clear();
        Click("Button:Tutorial:Missions");
        // The list is complete after one click because the fixture finishes the reverse transition
        // immediately.
        EXPECT_EQ(calls, (std::vector<std::string>{"transition reverse", "fade off", "hud"})) << c.name;
        EXPECT_TRUE(SaveController::IsCompleteMissions()) << c.name;
        EXPECT_EQ(State(), "hidden") << c.name;
        // The same request as before, now on the map: the completion saved by the button is what
        // keeps the window hidden.
        controller->ActivateMissionsTutorial();
        engine->RunFor(0.5, kFrame);
        EXPECT_EQ(State(), "hidden") << c.name << ": never again";
    }
}

TEST_F(Tutorial, ALanguageButtonTranslatesTheStepAtOnceAndBackReturnsToIt) {
    // One completed step makes start-up show step 2, whose message key the checks below use.
    SaveController::SaveTutorialStep(1);
    StartUp();
    ASSERT_EQ(State(), "visible:step:2");
    EXPECT_EQ(WidgetState("Button:Tutorial:Language:English"), "enable");
    Click("Button:Tutorial:LanguageSettings");
    EXPECT_EQ(State(), WindowTutorial::kLanguagesState);
    EXPECT_EQ(WidgetState("Widget:Tutorial:LanguageSettings"), "visible");
    struct Case {
        const char* button;
        const char* code;
    };
    for (const Case& c : {Case{"Button:Tutorial:Language:Deutsch", "de_DE"}, Case{"Button:Tutorial:Language:Russian", "ru_RU"},
                          Case{"Button:Tutorial:Language:Brasil", "pt_BR"}}) {
        Click(c.button);
        EXPECT_EQ(dialogs::LocalizeAdapter::Instance()->GetLanguageCode(), c.code);
        // Text() looks the key up in the language just chosen, so a label left in the previous
        // language fails. The key stays that of step 2 although the window is in its languages
        // state.
        EXPECT_EQ(Message(), engine::Localization::Text("tutorial:step:2")) << c.code;
        // Counting the marks over all languages proves that the previous button lost its mark; the
        // check after it proves that the remaining one is on the clicked button.
        int marked = 0;
        for (const dialogs::SupportedLanguage& language : dialogs::LocalizeAdapter::Languages())
            marked += WidgetState(std::string(language.buttonId)) == "enable" ? 1 : 0;
        EXPECT_EQ(marked, 1) << c.code;
        EXPECT_EQ(WidgetState(c.button), "enable") << c.code;
    }
    // The settings panel carries a Button itself, and clicking it is the way back.
    Click("Widget:Tutorial:LanguageSettings");
    EXPECT_EQ(State(), "visible:step:2");
    EXPECT_EQ(WidgetState("Widget:Tutorial:LanguageSettings"), "hidden");
}

TEST_F(Tutorial, TheSoundButtonSwitchesMusicAndEffectsTogether) {
    StartUp();
    EXPECT_EQ(WidgetState("Button:Tutorial:Sound"), "sound:on");
    // Sound starts on, so the first click must turn it off and the second on again. Each round
    // compares the button, the two saved settings and the live mute flags, which are the inverse
    // of the settings.
    for (const bool on : {false, true}) {
        Click("Button:Tutorial:Sound");
        EXPECT_EQ(WidgetState("Button:Tutorial:Sound"), on ? "sound:on" : "sound:off");
        EXPECT_EQ(SaveController::GetSound(), on);
        EXPECT_EQ(SaveController::GetSoundSFX(), on);
        EXPECT_EQ(engine::SoundManager::IsMusicMuted(), !on);
        EXPECT_EQ(engine::SoundManager::IsEffectsMuted(), !on);
    }
}

TEST_F(Tutorial, EveryStepHasItsStateAndItsMessageInEveryLanguage) {
    StartUp();
    std::vector<std::string> states;
    for (const auto& state : window->States) states.push_back(state._State);
    // The range takes in the missions step, which comes after the four main ones.
    for (int step = 1; step <= TutorialController::kMissionsStep; ++step) {
        EXPECT_NE(std::find(states.begin(), states.end(), WindowTutorial::StepState(step)), states.end()) << step;
        for (const std::string& language : engine::Localization::Languages()) {
            // An ASSERT, because after a failed switch the lookup would test the previous language
            // again under the wrong name.
            ASSERT_TRUE(engine::Localization::SetLanguage(language));
            EXPECT_TRUE(engine::Localization::Translate(WindowTutorial::StepMessageKey(step)).has_value())
                << language << " step " << step;
        }
    }
}

}  // namespace
