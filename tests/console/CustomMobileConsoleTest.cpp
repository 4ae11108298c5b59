// The console object on its template: unlocked by the code typed on the
// digit buttons within 6 s, opened by a double tap, fed by the log stream,
// and running the actions registered with it.
#include "console/CustomMobileConsole.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "console/CustomConsole.h"
#include "console/Registration.h"
#include "core/SingletonRegistry.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

namespace {

using console::CustomMobileConsole;
constexpr double kFrame = 1.0 / 60.0;

class Console : public testing::Test {
protected:
    // The engine is created first, and the behaviours and the action are registered before the
    // console is built. The screen is looked up only after a frame has run, and one more frame
    // follows before a test starts.
    Console() {
        engine.emplace();
        windows = ui::WindowController::Instance();
        // The provider reads the member at each call, so a test can close the settings midway by
        // setting cheatAllowed.
        windows->SetLoadingMenuProvider([this] { return cheatAllowed; });
        console::RegisterBehaviours(windows->Builder());
        console::CustomConsole::Instance()->RegisterAction("Energy 10", [this] { ++energyClicks; });
        windows->Init();
        EXPECT_TRUE(console::CreateDeveloperConsole());
        engine->Step(kFrame);
        object = &windows->GetScreen("developerConsole")->GetGameObject();
        mobile = object->GetComponent<CustomMobileConsole>();
        engine->Step(kFrame);
    }
    // The engine goes first, then the singletons. Those were given callbacks that capture this
    // fixture, so they must not be carried into the next test.
    ~Console() override {
        engine.reset();
        core::SingletonRegistry::ResetForTests();
    }
    // Paths start below the Root node. A failed assertion here only leaves this helper, not the
    // calling test.
    void Click(const std::string& path) {
        engine::GameObject* node = object->FindChild("Root/" + path);
        ASSERT_NE(node, nullptr) << path;
        node->GetComponent<engine::Button>()->Click();
        engine->Step(kFrame);
    }
    // The pause comes before the last digit, and each click adds a frame. For "4815" with 5.0 s
    // that is about 5.05 s in all, still under 6.
    void Type(const std::string& digits, double pauseBeforeLast) {
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i + 1 == digits.size()) engine->RunFor(pauseBeforeLast, kFrame);
            Click("Digits/Digit" + std::string(1, digits[i]));
        }
    }

    std::optional<engine::Engine> engine;
    ui::WindowController* windows = nullptr;
    engine::GameObject* object = nullptr;
    CustomMobileConsole* mobile = nullptr;
    bool cheatAllowed = true;
    int energyClicks = 0;
};

TEST_F(Console, TheCodeTypedWithinSixSecondsUnlocksAndADoubleTapOpens) {
    ASSERT_NE(mobile, nullptr);
    EXPECT_TRUE(mobile->AreDigitsShown());
    Type("4815", 5.0);
    ASSERT_TRUE(mobile->IsActivateConsole());
    EXPECT_TRUE(mobile->IsOpenButtonShown());
    EXPECT_FALSE(mobile->AreDigitsShown());
    // Click() runs one frame, so the two taps are 1/60 s apart and count as a double tap.
    Click("OpenButton");
    EXPECT_FALSE(mobile->IsShown()) << "one tap is not enough";
    Click("OpenButton");
    EXPECT_TRUE(mobile->IsShown());
    Click("Viewer/Actions/Action0");
    EXPECT_EQ(energyClicks, 1);
    // registered again later (another module wired): same button, new action
    console::CustomConsole::Instance()->RegisterAction("Energy 10", [this] { energyClicks += 10; });
    Click("Viewer/Actions/Action0");
    // 1 + 10 = 11 shows that the new action replaced the old one; if both had run, the count would
    // be 12.
    EXPECT_EQ(energyClicks, 11);
}

TEST_F(Console, APauseLongerThanSixSecondsFailsAndClosedSettingsHideTheDigits) {
    Type("4815", 6.5);
    EXPECT_FALSE(mobile->IsActivateConsole());
    // The timeout dropped 4, 8 and 1 during the pause, so only the 5 is left.
    EXPECT_EQ(mobile->Lock().pass, "5") << "the late digit starts a new entry";
    cheatAllowed = false;
    engine->Step(kFrame);
    EXPECT_FALSE(mobile->AreDigitsShown());
    mobile->SetText(4);  // a press that still arrives is ignored
    EXPECT_EQ(mobile->Lock().pass, "5");
}

TEST_F(Console, TheLogStreamFillsTheViewerUpToItsLimit) {
    // One line more than the viewer's limit of 100. The newest must be kept, so older entries are
    // the ones that give way.
    for (int i = 1; i <= 101; ++i) engine::Log::Info("console line " + std::to_string(i));
    engine->Step(kFrame);
    const auto& entries = mobile->Viewer().Entries();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.back().message, "console line 101");
}

}  // namespace
