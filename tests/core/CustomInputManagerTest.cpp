// The back key: dialog actions, the two-press quit within 2 s, the loaded
// guard, and the reset on resume.
#include "core/CustomInputManager.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"

namespace {

enum class Do { Press, Wait, PauseResume, Register };

struct Step {
    Do what;
    // Read for Wait steps alone; the other kinds leave it at 0.
    double seconds = 0.0;
};

struct BackKeyCase {
    const char* name;
    bool loaded;
    bool quitAllowed;
    std::vector<Step> steps;
    int backgroundRequests;
    int actionRuns;
    // Whether the first press of a quit is still waiting for its second one when the steps are
    // over.
    bool armedAtEnd;
};

void PrintTo(const BackKeyCase& c, std::ostream* os) { *os << c.name; }

class BackKey : public testing::TestWithParam<BackKeyCase> {
protected:
    // The engine is created here because the test body looks the manager up at once. The request
    // counter is static and outlives a test, so it is zeroed both before and after each case.
    BackKey() {
        engine.emplace();
        engine::Application::ResetBackgroundRequests();
    }
    ~BackKey() override {
        // The engine goes first, so that objects torn down with it still find the registry as they
        // left it; the registry is reset afterwards for the next case.
        engine.reset();
        core::SingletonRegistry::ResetForTests();
        engine::Application::ResetBackgroundRequests();
    }

    std::optional<engine::Engine> engine;
};

constexpr double kFrame = 1.0 / 60.0;

TEST_P(BackKey, FollowsTheRules) {
    const BackKeyCase& c = GetParam();
    core::CustomInputManager* input = core::CustomInputManager::Instance();
    ASSERT_NE(input, nullptr);
    input->SetIsLoadProvider([&] { return c.loaded; });
    input->SetActivateQuitProvider([&] { return c.quitAllowed; });
    int runs = 0;
    // One frame passes before the scripted steps, so no press falls into the engine's first frame.
    engine->Step(kFrame);
    for (const Step& step : c.steps) {
        switch (step.what) {
            case Do::Register: input->SetBackButtonAction([&runs] { ++runs; }); break;
            case Do::Press:
                // Each press gets a frame of its own. Two Press steps in a row are therefore two
                // separate presses 1/60 s apart, not one frame with two presses.
                engine->GetInput().PressBackKey();
                engine->Step(kFrame);
                break;
            case Do::Wait: engine->RunFor(step.seconds, kFrame); break;
            case Do::PauseResume:
                // No frame runs between the two calls, so this step by itself takes no engine
                // time.
                engine->Pause();
                engine->Resume();
                break;
        }
    }
    EXPECT_EQ(engine::Application::BackgroundRequestCount(), c.backgroundRequests);
    EXPECT_EQ(runs, c.actionRuns);
    EXPECT_EQ(input->IsQuitArmed(), c.armedAtEnd);
}

const Step Press{Do::Press};
const Step Register{Do::Register};
const Step PauseResume{Do::PauseResume};
Step Wait(double seconds) { return {Do::Wait, seconds}; }

// The last three values of a case are the background requests, the action runs and the armed
// state. With Press, Wait(1.9), Press the second press comes inside the window and leaves: 1, 0,
// false. With Wait(2.0), 120 frames, the window is already over, so the second press arms again:
// 0, 0, true. A registered action is used up by its first run, which is why Register, Press, Press
// counts 1. A pause stops the window from running out, so even a 30 s wait after the resume still
// lets the next press leave.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackKey,
    testing::Values(
        BackKeyCase{"DialogOpenRunsItsActionAndDoesNotArm", true, false, {Register, Press, Press}, 0, 1, false},
        BackKeyCase{"BareMapFirstPressArms", true, true, {Press}, 0, 0, true},
        BackKeyCase{"BareMapSecondPressWithinTwoSecondsLeaves", true, true, {Press, Wait(1.9), Press}, 1, 0, false},
        BackKeyCase{"SecondPressAfterTwoSecondsArmsAgain", true, true, {Press, Wait(2.1), Press}, 0, 0, true},
        BackKeyCase{"ArmedWindowEndsExactlyAfterTwoSeconds", true, true, {Press, Wait(2.0), Press}, 0, 0, true},
        BackKeyCase{"FirstPressAlsoRunsARegisteredAction", true, true, {Register, Press}, 0, 1, true},
        BackKeyCase{"LeavingDoesNotRunTheAction", true, true, {Press, Register, Press}, 1, 0, false},
        BackKeyCase{"NothingBeforeTheSaveIsLoaded", false, true, {Register, Press, Press}, 0, 0, false},
        BackKeyCase{"IgnoredAfterLeavingUntilResume", true, true, {Press, Press, Register, Press, Press}, 1, 0, false},
        BackKeyCase{"WorksAgainAfterResume", true, true, {Press, Press, PauseResume, Press, Press}, 2, 0, false},
        BackKeyCase{"ArmedQuitSurvivesPauseAndResume", true, true, {Press, PauseResume, Wait(30.0), Press}, 1, 0, false}),
    [](const testing::TestParamInfo<BackKeyCase>& info) { return std::string(info.param.name); });

TEST(BackKeyAction, ActionThatRegistersAFollowUpKeepsIt) {
    std::optional<engine::Engine> engine(std::in_place);
    core::CustomInputManager* input = core::CustomInputManager::Instance();
    input->SetIsLoadProvider([] { return true; });
    std::vector<std::string> ran;
    // The action replaces itself while it is running. If the manager cleared its action after the
    // call instead of before it, the follow-up would be lost and the second press would add
    // nothing to the list.
    input->SetBackButtonAction([&] {
        ran.push_back("languages");
        // Captures by reference work here because the list and the pointer live in the test body,
        // which outlasts both closures.
        input->SetBackButtonAction([&] { ran.push_back("settings"); });
    });
    for (int i = 0; i < 2; ++i) {
        engine->GetInput().PressBackKey();
        engine->Step(kFrame);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"languages", "settings"}));
    EXPECT_FALSE(input->HasBackButtonAction());
    // Clear has to drop a registered action without waiting for a press to use it up.
    input->SetBackButtonAction([] {});
    input->Clear();
    EXPECT_FALSE(input->HasBackButtonAction());
    engine.reset();
    core::SingletonRegistry::ResetForTests();
}

}  // namespace
