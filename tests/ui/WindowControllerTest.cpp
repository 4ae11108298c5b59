// The window registry: creation on first request, device templates, the
// open-window questions, the authored registry.
#include "ui/WindowController.h"

#include "UiTestSupport.h"
#include "engine/Application.h"
#include "ui/UiErrors.h"

namespace {

// Tests how the window controller creates windows from registered settings and answers questions
// about which are open. The fixture adds entries built from this small JSON template to the
// controller's list, the tests call Init and then GetWindow, and the results are read from the
// created ids, the shown states and the log. Questions that create windows as a side effect are
// told apart from those that do not. The last tests use the authored windows and screens instead
// of the fixture's entries.
std::string WindowTemplate(const std::string& name) {
    return R"({"root": {"name": ")" + name + R"(", "holder": {"type": "UIWindow", "defaultState": "hidden", "states": [
        {"name": "visible", "enable": ["Root"]},
        {"name": "visible:tutorial", "enable": ["Root"]},
        {"name": "visible:other", "enable": ["Root"]},
        {"name": "hidden", "disable": ["Root"]}]},
      "children": [{"name": "Root", "active": false}]}})";
}

class Registry : public ui_test::UiTest {
protected:
    // The UiTest base is constructed first, so the engine is already running when the controller
    // instance is fetched.
    Registry() : controller(*ui::WindowController::Instance()) {}

    void Register(const std::string& id, bool withTv = false, bool withRoot = true) {
        ui::WindowController::WindowSettings settings;
        settings.ID = id;
        // The template's kind goes into the root object's name, so a test can tell from Name()
        // which template a window was built from: "Phone X" or "TV X".
        settings.pref = Load(WindowTemplate("Phone " + id));
        if (withTv) settings.TVpref = Load(WindowTemplate("TV " + id));
        if (withRoot) settings.root = controller.Layer("Dialogs");
        controller.windows.push_back(settings);
    }
    void RegisterGameWindows() {
        for (const char* id : {"Window:MapGate", "Window:MapChest", "Window:MapCellReward", "Window:NoStars", "Game:Quiz",
                               "Window:NoEnergy", "Window:Menu", "Window:Missions", "Window:Settings"})
            Register(id);
    }

    ui::WindowController& controller;
};

TEST_F(Registry, InitCreatesTheMapDialogsHidden) {
    RegisterGameWindows();
    controller.Init();
    // Nine windows are registered, yet Init creates these four. The comparison covers their order
    // as well.
    EXPECT_EQ(controller.CreatedWindowIds(),
              (std::vector<std::string>{"Window:MapGate", "Window:MapChest", "Window:MapCellReward", "Window:NoStars"}));
    for (const std::string& id : controller.CreatedWindowIds())
        EXPECT_EQ(controller.GetWindow(id)->CurrentActiveState, "hidden") << id;
}

TEST_F(Registry, AWindowIsCreatedOnceUnderItsParent) {
    Register("Window:Inventory");
    controller.Init();
    ui::UIWindow* first = controller.GetWindow("Window:Inventory");
    ASSERT_NE(first, nullptr);
    // The same pointer on the second request shows that the window is kept and not built again.
    EXPECT_EQ(controller.GetWindow("Window:Inventory"), first);
    EXPECT_EQ(first->GetGameObject().Parent(), controller.Layer("Dialogs"));
    EXPECT_TRUE(first->IsInit());
    EXPECT_EQ(first->CurrentActiveState, "") << "keeps its authored look until a state is shown";
}

TEST_F(Registry, AnUnregisteredIdFails) {
    controller.Init();
    try {
        controller.GetWindow("Window:Nowhere");
        // Reached only if GetWindow returned normally; without it a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const ui::InvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Window:Nowhere not found");
    }
}

TEST_F(Registry, DeviceKindChoosesTheTemplate) {
    Register("Window:WithTv", true);
    Register("Window:PhoneOnly");
    controller.Init();
    // Set before the first GetWindow, because a created window is kept and a later change of
    // device could not be seen on it.
    controller.SetDeviceType(ui::DeviceType::TV);
    EXPECT_EQ(controller.GetWindow("Window:WithTv")->GetGameObject().Name(), "TV Window:WithTv");
    // An entry without a TV template falls back to the phone one, even on a TV.
    EXPECT_EQ(controller.GetWindow("Window:PhoneOnly")->GetGameObject().Name(), "Phone Window:PhoneOnly");
}

TEST_F(Registry, MissingFieldsAreReported) {
    Register("Window:NoParent", false, false);
    ui::WindowController::WindowSettings noTemplate;
    noTemplate.ID = "Window:NoTemplate";
    noTemplate.root = controller.Layer("Dialogs");
    controller.windows.push_back(noTemplate);
    controller.Init();
    // Both gaps are logged, but with different results: without a parent the window is still
    // created, without a template the request throws.
    EXPECT_NE(controller.GetWindow("Window:NoParent"), nullptr);
    EXPECT_TRUE(Logged("Window:NoParent не заполенны поля"));
    EXPECT_THROW(controller.GetWindow("Window:NoTemplate"), ui::InvalidOperation);
    EXPECT_TRUE(Logged("Window:NoTemplate не заполенны поля"));
}

struct BlockingCase {
    const char* id;
    const char* state;
    bool blocks;
};

// GoogleTest finds this overload by argument type and prints a failing case as "Window:MapGate
// visible" instead of raw bytes.
void PrintTo(const BlockingCase& c, std::ostream* os) { *os << c.id << " " << c.state; }

class CellTaps : public Registry, public testing::WithParamInterface<BlockingCase> {};

TEST_P(CellTaps, AreBlockedOnlyByTheExactStates) {
    RegisterGameWindows();
    controller.Init();
    // GetWindow creates the window if Init has not done so, which makes the cases work for windows
    // outside Init's four as well.
    controller.GetWindow(GetParam().id)->Show(GetParam().state);
    EXPECT_EQ(controller.CheckSelectCellOpenWindow(), GetParam().blocks);
}

// The state is matched per window and as a whole, not by its "visible" prefix: "visible:tutorial"
// blocks taps for Window:MapCellReward but not for Window:MapGate. An open window outside the
// blocking set, such as Window:Missions, leaves the cells free.
INSTANTIATE_TEST_SUITE_P(Cases, CellTaps,
                         testing::Values(BlockingCase{"Window:MapGate", "visible", true},
                                         BlockingCase{"Window:MapChest", "visible", true},
                                         BlockingCase{"Window:MapCellReward", "visible", true},
                                         BlockingCase{"Window:MapCellReward", "visible:tutorial", true},
                                         BlockingCase{"Window:NoStars", "visible", true},
                                         BlockingCase{"Game:Quiz", "visible", true},
                                         BlockingCase{"Window:NoEnergy", "visible", true},
                                         BlockingCase{"Window:MapGate", "visible:tutorial", false},
                                         BlockingCase{"Window:NoStars", "visible:other", false},
                                         BlockingCase{"Window:Missions", "visible", false},
                                         BlockingCase{"Window:MapGate", "hidden", false}));

// The check is not a pure query. Init leaves the quiz and the energy dialog uncreated, and asking
// about cell taps creates both, although the answer is false.
TEST_F(Registry, CheckingCellTapsCreatesTheQuizAndTheEnergyDialog) {
    RegisterGameWindows();
    controller.Init();
    EXPECT_FALSE(controller.CheckSelectCellOpenWindow());
    const auto& ids = controller.CreatedWindowIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "Game:Quiz"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "Window:NoEnergy"), ids.end());
}

// Follows one answer through five situations: menu alone true, missions created during a search
// false, search over true, missions shown false, loading true. The order matters, since each step
// changes one thing and keeps the rest.
TEST_F(Registry, TheBackKeyMayQuitWhenOnlyTheHudIsOpen) {
    Register("Window:Menu");
    Register("Window:Missions");
    controller.Init();
    bool loading = false;
    bool searching = true;
    // The providers capture the locals by reference, so later assignments to loading and searching
    // take effect without setting them again.
    controller.SetLoadingMenuProvider([&] { return loading; });
    controller.SetStartFindGameProvider([&] { return searching; });
    controller.GetWindow("Window:Menu")->Show("visible");
    EXPECT_TRUE(controller.IsWindowOpen()) << "only the HUD: true even during a search";

    // Creating this second window, still closed, is enough for the running search to count; with
    // the menu alone it did not.
    ui::UIWindow* missions = controller.GetWindow("Window:Missions");
    EXPECT_FALSE(controller.IsWindowOpen()) << "a search runs";
    searching = false;
    EXPECT_TRUE(controller.IsWindowOpen()) << "missions created but closed";
    missions->Show("visible");
    EXPECT_FALSE(controller.IsWindowOpen());
    // Missions is still shown here, so the loading answer takes precedence over an open window.
    loading = true;
    EXPECT_TRUE(controller.IsWindowOpen()) << "the loading screen counts as an open window";
}

TEST_F(Registry, AskingWhetherAWindowIsOpenNeverCreatesIt) {
    Register("Window:Missions");
    Register("Window:Settings");
    controller.Init();
    // An id that is registered but not created and one that is not registered at all both give
    // false. Neither throws, unlike GetWindow.
    EXPECT_FALSE(controller.IsWindowOpen("Window:Missions"));
    EXPECT_FALSE(controller.IsWindowOpen("Window:Avatars"));
    EXPECT_TRUE(controller.CreatedWindowIds().empty());
    controller.GetWindow("Window:Missions")->Show("visible");
    EXPECT_TRUE(controller.IsWindowOpen("Window:Missions"));

    // Window:Missions is still open at this point, so the false shows that it does not count for
    // this question, while Window:Settings does.
    EXPECT_FALSE(controller.isActivateForCheat());
    controller.GetWindow("Window:Settings")->Show("visible");
    EXPECT_TRUE(controller.isActivateForCheat());
    // Settings is hidden again first, so that the second true comes from the loading provider
    // alone.
    controller.GetWindow("Window:Settings")->Show("hidden");
    controller.SetLoadingMenuProvider([] { return true; });
    EXPECT_TRUE(controller.isActivateForCheat());
}

TEST_F(Registry, TheAuthoredRegistryBuildsItsWindows) {
    // The test adds no entries of its own; the windows requested below come from the controller's
    // authored registry.
    controller.Init();
    ui::UIWindow* fade = controller.GetWindow("Window:Fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetGameObject().Parent(), controller.Layer("Fade"));
    fade->Create();
    EXPECT_FALSE(fade->IsActivateWindow());
    fade->Show("visible");
    EXPECT_TRUE(fade->IsActivateWindow());

    ui::UIWindow* message = controller.GetWindow("Window:SystemMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->GetWidgetById("Button:SystemMessage:Update"), nullptr);
    EXPECT_NE(message->GetWidgetById("Button:SystemMessage:Close:AdsDialugue"), nullptr);
    message->Create();
    message->Show("visible:noInternet");
    EXPECT_TRUE(message->IsActivateWindow());
    // A behaviour name the builder does not know is logged, and the window is still built and can
    // be shown.
    EXPECT_TRUE(Logged("no behaviour registered as 'WindowSystemMessage'")) << "its dialog class comes later";
}

TEST_F(Registry, TheGameControllersScreensAreKeptApart) {
    ui::UIWindow* transition = controller.GetScreen("transition");
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(controller.GetScreen("transition"), transition);
    EXPECT_EQ(transition->GetGameObject().Parent(), controller.Layer("Transition"));
    ui::UIWindow* loading = controller.GetScreen("loadingScreen");
    ASSERT_NE(loading, nullptr);
    // Showing this screen leaves the answer below as it is with no window open, because it is not
    // entered among the registered windows.
    loading->Show("visible:loading");
    EXPECT_TRUE(controller.IsWindowOpen()) << "screens are not registered windows";
    // An unknown screen name throws the same exception type as an unknown window id.
    EXPECT_THROW(controller.GetScreen("credits"), ui::InvalidOperation);
}

}  // namespace
