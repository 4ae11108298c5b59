// The authored screens carry the states and ids their dialog code looks up.
#include "UiTestSupport.h"
#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Localization.h"
#include "engine/TextLabel.h"
#include "engine/RectTransform.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWindow.h"

namespace {

// Loads authored screen templates from the assets folder, builds them with the UI builder and
// checks that the states, widget ids, text names and progress bar listed for each are there. Each
// ScreenCase describes one template, and the parameterised test walks through its states in the
// listed order, running frames so that animations can end. Two further tests use the loading
// screen alone, for the width of its bar and for labels that follow a language switch. A state or
// id renamed in a listed template has to be renamed here too.
struct ScreenCase {
    const char* file;
    std::vector<std::string> states;
    std::vector<std::string> widgets;
    std::vector<std::string> texts;
    bool progressBar;
};

// GoogleTest finds this overload by argument type and prints the file name for a failing case;
// without it the struct would appear as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.file; }

class AuthoredScreens : public ui_test::UiTest, public testing::WithParamInterface<ScreenCase> {};

TEST_P(AuthoredScreens, CarryTheirStatesAndIds) {
    const ScreenCase& c = GetParam();
    ui::TemplatePtr screen = ui::TemplateLoader::LoadOrLog(engine::Application::AssetsPath() / "templates" / c.file);
    ASSERT_TRUE(screen);
    engine::GameObject& object = builder.Instantiate(*screen, nullptr);
    ui::UIWindow* window = object.GetComponent<ui::UIWindow>();
    ASSERT_NE(window, nullptr);
    window->Create();
    EXPECT_FALSE(window->IsActivateWindow()) << "hidden closes the visual root";
    for (const std::string& id : c.widgets) EXPECT_NE(window->GetWidgetById(id), nullptr) << id;
    for (const std::string& id : c.texts) EXPECT_NE(window->GetTextByName(id), nullptr) << id;
    // Compared in both directions: a screen listed with false must have no progress bar.
    EXPECT_EQ(window->GetProgressBar() != nullptr, c.progressBar);
    // Each list ends with "hidden", so closing is tested from an open window and not from the
    // closed one that Create() leaves.
    for (const std::string& state : c.states) {
        window->Show(state);
        EXPECT_EQ(window->CurrentActiveState, state);
        // Only opening is checked at once. A window on its way to "hidden" may stay active while
        // its animation plays, so closing is checked after the half second below.
        if (state != "hidden") {
            EXPECT_TRUE(window->IsActivateWindow()) << state << " opens at once";
        }
        engine->RunFor(0.5, ui_test::kFrame);
        EXPECT_EQ(window->IsActivateWindow(), state != "hidden") << state << " after its animation";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, AuthoredScreens,
    testing::Values(
        ScreenCase{"Window_Fade.json", {"visible", "hidden"}, {}, {}, false},
        ScreenCase{"Transition.json", {"visible", "visible:findGame", "hidden"}, {}, {}, false},
        ScreenCase{"Window_SystemMessage.json",
                   {"visible:noInternet", "visible:update", "hidden"},
                   {"Button:SystemMessage:Update", "Button:SystemMessage:Close:AdsDialugue"},
                   {},
                   false},
        ScreenCase{"LoadingScreen.json",
                   {"visible:loading", "visible:play", "hidden"},
                   {"Button:LoadingScreen:Play", "Button:LoadingScreen:Auth", "Button:LoadingScreen:Agree",
                    "Button:LoadingScreen:Update", "Widget:LoadingScreen:Policy", "Widget:LoadingScreen:Update",
                    "Widget:LoadingScreen:NoInternet"},
                   {"Text:LoadingScreen:LoadingProgress", "Text:LoadingScreen:BuildVersion"},
                   true}),
    [](const testing::TestParamInfo<ScreenCase>& info) {
        // Test names may not contain a dot, so the extension is cut off: "Window_Fade.json"
        // becomes "Window_Fade".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

class LoadingScreenBar : public ui_test::UiTest {};

TEST_F(LoadingScreenBar, FillsToItsWidth) {
    ui::TemplatePtr screen = ui::TemplateLoader::LoadOrLog(engine::Application::AssetsPath() / "templates" / "LoadingScreen.json");
    ASSERT_TRUE(screen);
    auto* window = builder.Instantiate(*screen, nullptr).GetComponent<ui::UIWindow>();
    window->Init();
    ui::UIProgressBar* bar = window->GetProgressBar();
    ASSERT_NE(bar, nullptr);
    // The value is a fraction of Max, the width of the full bar: 0.45 must give 45% of it.
    bar->SetValue(0.45f);
    EXPECT_FLOAT_EQ(bar->_progress->Size().x, 0.45f * bar->Max);
    EXPECT_TRUE(bar->_progress->GetGameObject().ActiveSelf());
    EXPECT_EQ(window->GetTextByName("Text:LoadingScreen:LoadingProgress")->localizationKey, "ui:loadin:progress");
}

TEST_F(LoadingScreenBar, LabelsFollowALanguageSwitch) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("quizmap-ui-l10n-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Each stream is a temporary that closes at the end of its statement, so the files are fully
    // written before SetFolder() is called.
    std::ofstream(folder / "languages.json") << R"({"languages": [{"code": "en_US", "name": "English"}, {"code": "de_DE", "name": "German"}]})";
    std::ofstream(folder / "en_US.json") << R"({"ui:loading:play": "Play"})";
    std::ofstream(folder / "de_DE.json") << R"({"ui:loading:play": "Spielen"})";
    // Set before the screen is built, so that the label takes its first text, "Play", from these
    // small tables and not from the authored ones.
    engine::Localization::SetFolder(folder);
    ui::TemplatePtr screen = ui::TemplateLoader::LoadOrLog(engine::Application::AssetsPath() / "templates" / "LoadingScreen.json");
    ASSERT_TRUE(screen);
    engine::GameObject& object = builder.Instantiate(*screen, nullptr);
    engine::TextLabel* play = Node(object, "Root/Start/Play/Label").GetComponent<engine::TextLabel>();
    EXPECT_EQ(play->text, "Play");
    ASSERT_TRUE(engine::Localization::SetLanguage("German"));
    // Called after the switch, since labels already built have to fetch their text again in the
    // new language.
    engine::TextLabel::RelocalizeAll();
    EXPECT_EQ(play->text, "Spielen") << "inactive labels too";
    // The localization folder is shared by the whole process, so it is pointed back at the assets
    // before the temporary one is deleted.
    engine::Localization::SetFolder(engine::Application::AssetsPath() / "localization");
    fs::remove_all(folder);
}

}  // namespace
