// Windows, widgets and cell views driven by named states.
#include <filesystem>

#include "UiTestSupport.h"
#include "engine/Animator.h"
#include "engine/Application.h"
#include "engine/RectTransform.h"
#include "engine/TextLabel.h"
#include "persistence/SaveController.h"
#include "ui/UICell.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"
#include "ui/UiErrors.h"

namespace {

using ui_test::kFrame;

// Root is the visual root; A and B are switched by the states; Both is in
// the enable and the disable list of "visible:both"; Close is a widget that
// replays its state.
constexpr const char* kDialog = R"({
  "root": {
    "name": "Dialog",
    "holder": {
      "type": "UIWindow",
      "defaultState": "hidden",
      "states": [
        { "name": "visible", "enable": ["Root", "Root/A"], "disable": ["Root/B"], "trigger": "Show", "sound": "Open" },
        { "name": "visible:both", "enable": ["Root/Both"], "disable": ["Root/Both"], "enableAfter": ["Root/B"] },
        { "name": "visible:blank", "enable": ["Root"], "trigger": "   " },
        { "name": "hidden", "disable": ["Root/A"], "disableAfter": ["Root"], "trigger": "Hide", "sound": "Close" }
      ],
      "animations": {
        "Show": { "tween": "fade", "duration": 0.5, "target": "Root" },
        "Hide": { "tween": "fade", "duration": 0.25, "target": "Root", "from": 1, "to": 0 }
      },
      "texts": [ { "id": "Text:Dialog:Title", "node": "Root/Title" } ],
      "widgets": [ "Root/Close" ]
    },
    "children": [
      { "name": "Root", "active": false, "children": [
        { "name": "A", "active": false },
        { "name": "B" },
        { "name": "Both", "active": false },
        { "name": "Title", "text": { "text": "Title" } },
        { "name": "Close", "button": {}, "holder": {
            "type": "UIWidget", "id": "Button:Dialog:Close", "defaultState": "on",
            "states": [ { "name": "on", "enable": ["Mark"], "trigger": "Pulse", "sound": "ClickDefault_1" } ] },
          "children": [ { "name": "Mark", "active": false } ] }
      ] }
    ]
  }
})";

// Builds the dialog afresh for each test and gives short access to its nodes, its animator and the
// frame loop. Node paths start below the top node, so the visual root is "Root" and its child
// "Root/A".
class NamedStates : public ui_test::UiTest {
protected:
    // window is bound through dialog, so dialog must stay declared before it: members are
    // initialised in declaration order, whatever order is written here. Init runs last, on the
    // finished tree, so the test bodies can call Show straight away.
    NamedStates() : dialog(Build(kDialog)), window(*dialog.GetComponent<ui::UIWindow>()) { window.Init(); }

    engine::GameObject& N(const std::string& path) { return Node(dialog, path); }
    engine::Animator& Animator() { return *dialog.GetComponent<engine::Animator>(); }
    // The frame counts in these tests rest on kFrame: 20 frames must reach the end of the 0.25 s
    // Hide clip and 10 must not, so kFrame has to lie between about 0.0125 s and 0.025 s. In that
    // range 40 frames also outlast the 0.5 s Show clip.
    void Frames(int n) { engine->RunFrames(n, kFrame); }

    engine::GameObject& dialog;
    ui::UIWindow& window;
};

// Root and A are authored off and B is not, so the node checks prove that both lists of "visible"
// took effect. No frame is run: lists, trigger and sound are due within the Show call itself.
TEST_F(NamedStates, ShowSwitchesListsFiresTriggerAndPlaysSound) {
    window.Show("visible");
    EXPECT_TRUE(N("Root").ActiveSelf());
    EXPECT_TRUE(N("Root/A").ActiveSelf());
    EXPECT_FALSE(N("Root/B").ActiveSelf());
    EXPECT_EQ(Animator().LastTrigger(), "Show");
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"Open"}));
    EXPECT_EQ(window.GetCurrentState(), "visible");
    EXPECT_TRUE(window.IsActivateWindow());
}

TEST_F(NamedStates, ShowingTheCurrentStateAgainChangesNothing) {
    window.Show("visible");
    // B is in the disable list of "visible"; switching it on by hand exposes a second application
    // of that list. The sound record is cleared for the same purpose, as the first Show has
    // already put "Open" in it.
    N("Root/B").SetActive(true);
    engine::SoundManager::ClearRecord();
    Frames(40);  // the Show clip has ended
    window.Show("visible");
    EXPECT_TRUE(N("Root/B").ActiveSelf()) << "lists are not applied again";
    EXPECT_FALSE(Animator().Playing()) << "no trigger";
    EXPECT_TRUE(engine::SoundManager::Played().empty()) << "no sound";
}

TEST_F(NamedStates, ShowWithoutAnimationStillSwitchesAndPlaysTheSound) {
    window.Show("visible", false);
    EXPECT_TRUE(N("Root/A").ActiveSelf());
    EXPECT_EQ(Animator().LastTrigger(), "");
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"Open"}));
}

// The requested name is not kept: the window falls back to "hidden", records that name and applies
// its lists, which is why A, switched on by the first Show, is off again.
TEST_F(NamedStates, AnUnknownNameShowsTheDefaultState) {
    window.Show("visible");
    window.Show("visible:nothing");
    EXPECT_EQ(window.CurrentActiveState, "hidden");
    EXPECT_FALSE(N("Root/A").ActiveSelf());
}

// The disable list has the last word. Swapping the order in which the holder applies the two lists
// would leave the object on.
TEST_F(NamedStates, AnObjectInBothListsEndsOff) {
    N("Root").SetActive(true);
    window.Show("visible:both");
    EXPECT_FALSE(N("Root/Both").ActiveSelf());
}

TEST_F(NamedStates, ABlankTriggerFiresNothing) {
    window.Show("visible:blank");
    EXPECT_EQ(Animator().LastTrigger(), "");
}

// Show makes "hidden" current and 30 frames let its 0.25 s clip finish. Root and A are then
// switched on by hand, so the checks prove that Create works through disable and disableAfter even
// when the state does not change. No frame runs after Create, so the after-list cannot be waiting
// for a clip.
TEST_F(NamedStates, CreateOnAHiddenWindowStillDropsItsHiddenObjects) {
    window.Show("hidden");
    Frames(30);
    N("Root").SetActive(true);
    N("Root/A").SetActive(true);
    engine::SoundManager::ClearRecord();
    window.Create();
    EXPECT_FALSE(N("Root").ActiveSelf()) << "disableAfter off at once";
    EXPECT_FALSE(N("Root/A").ActiveSelf()) << "disable off";
    EXPECT_TRUE(engine::SoundManager::Played().empty()) << "the state was current: nothing replayed";
}

// Unlike the test above, no state was shown before, so Create does change the state and the
// "Close" sound is played.
TEST_F(NamedStates, CreateHidesAFreshWindowWithoutWaitingForAnAnimation) {
    N("Root").SetActive(true);
    window.Create();
    EXPECT_EQ(window.CurrentActiveState, "hidden");
    EXPECT_FALSE(N("Root").ActiveSelf());
    EXPECT_EQ(Animator().LastTrigger(), "") << "Create shows without animation";
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"Close"}));
}

TEST_F(NamedStates, TheEndOfTheAnimationAppliesTheAfterListsAfterTheCallback) {
    window.Show("visible");
    Frames(40);
    bool rootOnInCallback = false;
    int calls = 0;
    // Set after the Show clip has run out, so the end of that clip is not counted. The lambda
    // captures locals by reference and is valid no longer than this test body.
    window.animationEnded = [&] {
        ++calls;
        rootOnInCallback = N("Root").ActiveSelf();
    };
    window.Show("hidden");
    // Ten frames fall short of 0.25 s, so Root, listed in disableAfter, is still on for the fade;
    // the next ten pass the end. Then the callback runs first and the after-list switches Root
    // off.
    Frames(10);
    EXPECT_EQ(calls, 0) << "the 0.25 s clip is still running";
    EXPECT_TRUE(N("Root").ActiveSelf());
    Frames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(rootOnInCallback) << "the callback runs before the after-lists";
    EXPECT_FALSE(N("Root").ActiveSelf());
    EXPECT_FALSE(window.IsActivateWindow());
}

TEST_F(NamedStates, TheCallbackSeesTheStateCurrentWhenTheAnimationEnds) {
    std::string seen;
    window.animationEnded = [&] { seen = window.CurrentActiveState; };
    window.Show("visible");           // starts the 0.5 s Show clip
    Frames(5);
    // The state changes while the Show clip is running, and without animation, so the old clip
    // goes on and its end is what calls animationEnded.
    window.Show("visible:both", false);
    Frames(40);
    EXPECT_EQ(seen, "visible:both");
    // "visible" switched B off and has no after-lists, so B can be on again only through
    // enableAfter of "visible:both".
    EXPECT_TRUE(N("Root/B").ActiveSelf()) << "the after-list of the current state, not of 'visible'";
}

// An unknown id gives null, and the ASSERT lines end the test before a null result would be
// dereferenced. The dialog authors no images, so the image lookup has nothing to find.
TEST_F(NamedStates, LooksUpLabelsAndWidgetsById) {
    ASSERT_NE(window.GetTextByName("Text:Dialog:Title"), nullptr);
    EXPECT_EQ(window.GetTextByName("Text:Dialog:Title")->text, "Title");
    EXPECT_EQ(window.GetTextByName("Text:Dialog:Nothing"), nullptr);
    EXPECT_EQ(window.GetImageByName("Image:Dialog:Title"), nullptr);
    ASSERT_NE(window.GetWidgetById("Button:Dialog:Close"), nullptr);
    EXPECT_EQ(window.GetWidgetById("Button:Dialog:Close")->GetID(), "Button:Dialog:Close");
    EXPECT_EQ(window.GetWidgetById("Button:Dialog:Other"), nullptr);
}

// The opposite of a window, which does nothing when its current state is shown again. Mark is
// switched off between the two calls to prove that the list is applied anew, and the sound is
// recorded twice.
TEST_F(NamedStates, AWidgetReplaysItsCurrentState) {
    ui::UIWidget& close = *window.GetWidgetById("Button:Dialog:Close");
    N("Root").SetActive(true);
    close.Show("on");
    N("Root/Close/Mark").SetActive(false);
    close.Show("on");
    EXPECT_TRUE(N("Root/Close/Mark").ActiveSelf()) << "lists applied again";
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"ClickDefault_1", "ClickDefault_1"}));
    EXPECT_EQ(N("Root/Close").GetComponent<engine::Animator>()->LastTrigger(), "Pulse");
    close.Show("elsewhere");
    EXPECT_EQ(close.CurrentActiveState, "on") << "unknown names show the default";
}

// Holders put together by hand, for what checked templates cannot hold.
class HandMadeHolders : public ui_test::UiTest {};

// Show looks for the requested name, then for the default in _State. With neither among the states
// it throws; here "elsewhere" leads to "closed", which is missing too.
TEST_F(HandMadeHolders, AWindowWithoutTheStateItNeedsFails) {
    auto& empty = engine::GameObject::Create("Empty").AddComponent<ui::UIWindow>();
    EXPECT_THROW(empty.Show("visible"), ui::InvalidOperation);

    auto& window = engine::GameObject::Create("NoDefault").AddComponent<ui::UIWindow>();
    // The initialiser gives the name, four lists and two strings in the order in which the state
    // declares its members, so a member added in the middle would shift these values.
    window.States = {{"visible", {}, {}, {}, {}, "", ""}};
    window._State = "closed";
    try {
        window.Show("elsewhere");
        ADD_FAILURE() << "no exception";
    } catch (const ui::InvalidOperation& e) {
        EXPECT_STREQ(e.what(), "нет состояний");
    }
    EXPECT_EQ(window.CurrentActiveState, "closed") << "set to the name tried before failing";
}

// A widget may have no states; Show then leaves its state name empty. Once it has some, an unknown
// name needs the default: "on" is found directly, but "elsewhere" leads to the missing "off" and
// throws NotFound, not the InvalidOperation a window uses.
TEST_F(HandMadeHolders, AWidgetWithoutStatesIgnoresRequestsAndOneWithoutItsDefaultFails) {
    auto& plain = engine::GameObject::Create("Plain").AddComponent<ui::UIWidget>();
    plain.Show("visible");
    EXPECT_EQ(plain.CurrentActiveState, "");
    auto& broken = engine::GameObject::Create("Broken").AddComponent<ui::UIWidget>();
    broken.States.push_back({"on", {}, {}, {}, {}, "", ""});
    broken._State = "off";
    EXPECT_NO_THROW(broken.Show("on"));
    EXPECT_THROW(broken.Show("elsewhere"), ui::NotFound);
}

// Init is what checks for repeated names, so the states have to be filled in before it is called.
TEST_F(HandMadeHolders, RepeatedStateNamesAreAnAuthoringError) {
    auto& window = engine::GameObject::Create("Twice").AddComponent<ui::UIWindow>();
    window.States = {{"visible", {}, {}, {}, {}, "", ""}, {"visible", {}, {}, {}, {}, "", ""}};
    EXPECT_THROW(window.Init(), std::invalid_argument);
}

struct EmptyEntryCase {
    const char* holder;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would
// show the raw bytes of the struct.
void PrintTo(const EmptyEntryCase& c, std::ostream* os) { *os << c.holder; }

// WithParamInterface adds the parameter to a fixture that already derives from UiTest;
// TestWithParam would bring in a second testing::Test base.
class EmptyEntries : public ui_test::UiTest, public testing::WithParamInterface<EmptyEntryCase> {};

TEST_P(EmptyEntries, AreLoggedAndSkipped) {
    engine::GameObject& object = engine::GameObject::Create("Panel");
    engine::GameObject& kept = engine::GameObject::Create("Kept", object);
    kept.SetActive(false);
    // The empty reference stands before the real one, so a holder that stopped at it would leave
    // Kept off. This second member is the list of objects to switch on.
    ui::HolderState state{"visible", {engine::Ref<engine::GameObject>(), &kept}, {}, {}, {}, "", ""};
    const std::string kind = GetParam().holder;
    // The branches repeat the same steps because each holder is a type of its own. The last one
    // serves "widget" and would take an unknown name too.
    if (kind == "window") {
        auto& holder = object.AddComponent<ui::UIWindow>();
        holder.States = {state};
        holder.Show("visible");
    } else if (kind == "cell") {
        auto& holder = object.AddComponent<ui::UICell>();
        holder.States = {state};
        holder.Show("visible");
    } else {
        auto& holder = object.AddComponent<ui::UIWidget>();
        holder.States = {state};
        holder.Show("visible");
    }
    EXPECT_TRUE(Logged(GetParam().expected)) << (logLines.empty() ? "nothing logged" : logLines.front());
    EXPECT_TRUE(kept.ActiveSelf()) << "the rest of the list is applied";
}

// "Panel" in the texts is the name of the object made in the test. The part after it differs in
// case between the holders, so it has to match letter for letter.
INSTANTIATE_TEST_SUITE_P(Holders, EmptyEntries,
                         testing::Values(EmptyEntryCase{"window", "ошибка_Panel_uiWindow пустое поле в массиве"},
                                         EmptyEntryCase{"widget", "ошибка_Panel_UIWidget пустое поле в массиве"},
                                         EmptyEntryCase{"cell", "ошибка_Panel_UIcell пустое поле в массиве"}),
                         [](const testing::TestParamInfo<EmptyEntryCase>& info) { return std::string(info.param.holder); });

// Every window state change is a save point; a cell's is not.
class SavePoints : public ui_test::UiTest {
protected:
    // The process id keeps test processes running at the same time out of each other's folder. The
    // path has to be set before Load, which would otherwise work on another folder.
    SavePoints() {
        folder = std::filesystem::temp_directory_path() / ("quizmap-ui-save-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        engine::Application::SetPersistentDataPath(folder);
        persistence::SaveController::ResetForTests();
        persistence::SaveController::Load();
    }
    // The controller is reset while its folder still exists; the folder then goes with whatever
    // was saved in it.
    ~SavePoints() override {
        persistence::SaveController::ResetForTests();
        std::filesystem::remove_all(folder);
    }
    // A deferred change is pending and the file is gone: only a flush
    // brings it back.
    void MakeDeferredChange() {
        // remove returns false for a file that is not there and does not throw, so this works
        // whether or not a save was written before.
        persistence::SaveController::SaveTheard();
        std::filesystem::remove(persistence::SaveController::GetPath());
    }
    bool Saved() const { return std::filesystem::exists(persistence::SaveController::GetPath()); }

    std::filesystem::path folder;
};

TEST_F(SavePoints, ShowingTheCurrentWindowStateStillFlushesASave) {
    ASSERT_TRUE(persistence::SaveController::IsLoad());
    auto& window = Build(kDialog).GetComponent<ui::UIWindow>()[0];
    window.Show("visible");
    // Made after "visible" has become current, so the file can come back only through the second
    // Show. That call replays nothing, yet it must write the pending change.
    MakeDeferredChange();
    window.Show("visible");
    EXPECT_TRUE(Saved());
}

// The cell does change state here, from none to "lock", and the pending change still stays
// unwritten.
TEST_F(SavePoints, ACellStateIsNoSavePoint) {
    engine::GameObject& object = engine::GameObject::Create("Cell");
    auto& cell = object.AddComponent<ui::UICell>();
    cell.States = {{"lock", {}, {}, {}, {}, "", ""}};
    MakeDeferredChange();
    cell.Show("lock");
    EXPECT_FALSE(Saved());
}

struct BarCase {
    float value;
    float width;
    bool fillOn;
};

class ProgressBar : public ui_test::UiTest, public testing::WithParamInterface<BarCase> {};

// The value runs from min to max: 0.5 gives 0 + 0.5 * (200 - 0) = 100. The fill starts 50 wide, a
// width no case expects, so a fill left alone fails them all. Its height is the full 20 of the
// bar, through anchors 0 to 1, plus a size of 0.
TEST_P(ProgressBar, SetsTheFillWidth) {
    engine::GameObject& bar = Build(R"({"root": {"name": "Bar", "rect": {"size": [300, 20]},
        "progressBar": {"fill": "Fill", "min": 0, "max": 200},
        "children": [{"name": "Fill", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 1], "size": [50, 0]}}]}})");
    bar.GetComponent<ui::UIProgressBar>()->SetValue(GetParam().value);
    engine::GameObject& fill = Node(bar, "Fill");
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(fill)->Size().x, GetParam().width);
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(fill)->Size().y, 20.0f) << "the height stays";
    EXPECT_EQ(fill.ActiveSelf(), GetParam().fillOn);
}

// Values outside 0 to 1 are held at the ends: 1.5 gives 200 and -0.5 gives 0. At zero width the
// fill is also switched off.
INSTANTIATE_TEST_SUITE_P(Values, ProgressBar,
                         testing::Values(BarCase{0.0f, 0.0f, false}, BarCase{0.5f, 100.0f, true},
                                         BarCase{1.0f, 200.0f, true}, BarCase{1.5f, 200.0f, true},
                                         BarCase{-0.5f, 0.0f, false}));

}  // namespace
