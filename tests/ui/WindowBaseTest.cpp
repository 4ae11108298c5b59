// A dialog that closes on the back key.
#include "ui/WindowBase.h"

#include "UiTestSupport.h"
#include "core/CustomInputManager.h"

namespace {

using ui_test::kFrame;

// Checks that a dialog takes over the back key in its plain visible state, and that the key then
// closes it with a click sound. The fixture builds the dialog from JSON and steps one frame; the
// tests show a state, run the engine past the 0.2 s animations and look at the registered back
// action.
constexpr const char* kDialog = R"({"root": {"name": "Dialog", "behaviours": ["Dialog"],
    "holder": {"type": "UIWindow", "defaultState": "hidden", "states": [
      {"name": "visible", "enable": ["Root"], "trigger": "Show"},
      {"name": "visible:page", "enable": ["Root"], "trigger": "Show"},
      {"name": "hidden", "disableAfter": ["Root"], "trigger": "Hide"}],
    "animations": {"Show": {"duration": 0.2}, "Hide": {"duration": 0.2}}},
    "children": [{"name": "Root", "active": false}]}})";

class DialogBase : public ui_test::UiTest {
protected:
    DialogBase() {
        // Has to come before Build, whose template names this behaviour.
        builder.RegisterBehaviour("Dialog", [](engine::GameObject& o) { o.AddComponent<ui::WindowBase>(); });
        input = core::CustomInputManager::Instance();
        input->SetIsLoadProvider([] { return true; });
        dialog = &Build(kDialog);
        window = dialog->GetComponent<ui::UIWindow>();
        window->Create();
        engine->Step(kFrame);  // Start: the dialog base initialises
    }
    void PressBack() {
        engine->GetInput().PressBackKey();
        engine->Step(kFrame);
    }

    core::CustomInputManager* input = nullptr;
    engine::GameObject* dialog = nullptr;
    ui::UIWindow* window = nullptr;
};

TEST_F(DialogBase, OpensRegistersTheBackActionAndClosesOnTheBackKey) {
    EXPECT_TRUE(dialog->GetComponent<ui::WindowBase>()->isInit);
    window->Show("visible");
    EXPECT_FALSE(input->HasBackButtonAction()) << "registered only when the animation ends";
    // 0.3 s outlasts the 0.2 s Show clip, so its end is reached.
    engine->RunFor(0.3, kFrame);
    EXPECT_TRUE(input->HasBackButtonAction());
    // Drops whatever opening the dialog played, so the list below holds the sounds of the key
    // press alone.
    engine::SoundManager::ClearRecord();
    PressBack();
    // The state name changes with the press; the window is checked for inactivity after the Hide
    // clip has run.
    EXPECT_EQ(window->CurrentActiveState, "hidden");
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"ClickDefault_1"}));
    engine->RunFor(0.3, kFrame);
    EXPECT_FALSE(window->IsActivateWindow());
    EXPECT_FALSE(input->HasBackButtonAction()) << "a hidden window registers nothing";
}

TEST_F(DialogBase, OtherShownVariantsDoNotRegister) {
    window->Show("visible:page");
    engine->RunFor(0.3, kFrame);
    EXPECT_FALSE(input->HasBackButtonAction());
}

}  // namespace
