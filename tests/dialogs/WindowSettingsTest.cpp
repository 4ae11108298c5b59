// The settings dialog, built from its authored template through the window
// registry: switches written to the save and the sound manager, the
// language page and its marks, the id label, the social button, the back
// key and closing.
#include "dialogs/WindowSettings.h"

#include "DialogsTestSupport.h"
#include "dialogs/LocalizeAdapter.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "online/FireBaseAuthController.h"
#include "core/CustomInputManager.h"
#include "ui/WindowController.h"

namespace {

using dialogs::LocalizeAdapter;
using dialogs::WindowSettings;
using dialogs_test::kFrame;
using persistence::SaveController;

// Drives the settings window as a player would and checks what reaches the save, the sound
// manager, the language adapter and the injected services. The constructor loads a game, fixes the
// language, lets the registry build the window and fetches the dialog component from it; tests
// then call Open, press buttons with Click and read widget states. The dialog does not watch
// outside values by itself: after a test changes the user id or the login, it calls UpdateData to
// refresh the labels and buttons. Services that a test leaves unset fall back to the dialog's
// default behaviour.
class Settings : public dialogs_test::DialogTest {
protected:
    Settings() {
        LoadNewGame();
        // Runs after the game is loaded, because a language decided earlier would not be stored in
        // the save.
        LocalizeAdapter::Instance()->InitLanguage();
        registry = ui::WindowController::Instance();
        WindowSettings::Register(registry->Builder());
        registry->Init();
        window = registry->GetWindow(WindowSettings::kWindowId);
        // The window object must be created before the dialog component can be fetched from it on
        // the next line.
        window->Create();
        dialog = window->GetGameObject().GetComponent<WindowSettings>();
        input = core::CustomInputManager::Instance();
        input->SetIsLoadProvider([] { return true; });
        engine->Step(kFrame);
    }

    // No frames are run after the press, so the checks that follow see what the click changed at
    // once. Tests that need a transition to end run the engine themselves.
    void Click(const std::string& id) {
        ui::UIWidget* widget = window->GetWidgetById(id);
        ASSERT_NE(widget, nullptr) << id;
        auto* button = widget->GetGameObject().GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->Click()) << id;
    }
    // A widget that does not exist gives a readable text instead of a null access, so the failing
    // comparison names the problem.
    std::string WidgetState(const std::string& id) const {
        ui::UIWidget* widget = window->GetWidgetById(id);
        return widget == nullptr ? "<missing>" : widget->CurrentActiveState;
    }
    // UpdateData follows Show to bring the switches, marks and labels up to date, and the half
    // second lets the opening transition end.
    void Open() {
        window->Show("visible");
        dialog->UpdateData();
        engine->RunFor(0.5, kFrame);
    }
    // The key press is only queued as input; the step runs the frame in which it is handled.
    void PressBack() {
        engine->GetInput().PressBackKey();
        engine->Step(kFrame);
    }
    // The language buttons shown "enable", by id.
    std::vector<std::string> MarkedLanguages() const {
        std::vector<std::string> marked;
        for (const dialogs::SupportedLanguage& language : LocalizeAdapter::Languages()) {
            const std::string state = WidgetState(std::string(language.buttonId));
            // Any other state, including a missing button, is reported here, since it would
            // otherwise pass silently as not marked.
            EXPECT_TRUE(state == "enable" || state == "disabled") << language.buttonId << ": " << state;
            if (state == "enable") marked.emplace_back(language.buttonId);
        }
        return marked;
    }

    ui::WindowController* registry = nullptr;
    ui::UIWindow* window = nullptr;
    WindowSettings* dialog = nullptr;
    core::CustomInputManager* input = nullptr;
};

TEST_F(Settings, TheRegistryBuildsTheDialogHidden) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsInit());
    EXPECT_EQ(window->CurrentActiveState, "hidden");
    EXPECT_FALSE(window->IsActivateWindow());
}

// The names in the save mislead: GetSound holds the music switch and GetSoundSFX the effects
// switch.
TEST_F(Settings, SwitchesAreSavedAndMuteTheSoundManager) {
    Open();
    EXPECT_EQ(WidgetState("Button:Settings:Music"), "music:on");
    EXPECT_EQ(WidgetState("Button:Settings:Sound"), "sound:on");
    struct Step {
        const char* button;
        bool music;
        bool effects;
        const char* musicState;
        const char* soundState;
    };
    // Both switches start on. Each step flips one of them and expects the other unchanged, so all
    // four combinations are visited and the last step returns to the start.
    const Step steps[] = {
        {"Button:Settings:Sound", true, false, "music:on", "sound:off"},
        {"Button:Settings:Music", false, false, "music:off", "sound:off"},
        {"Button:Settings:Sound", false, true, "music:off", "sound:on"},
        {"Button:Settings:Music", true, true, "music:on", "sound:on"},
    };
    for (const Step& s : steps) {
        Click(s.button);
        EXPECT_EQ(SaveController::GetSound(), s.music) << s.button;
        EXPECT_EQ(SaveController::GetSoundSFX(), s.effects) << s.button;
        // The manager stores muting while the save stores "on", hence the negation.
        EXPECT_EQ(engine::SoundManager::IsMusicMuted(), !s.music) << s.button;
        EXPECT_EQ(engine::SoundManager::IsEffectsMuted(), !s.effects) << s.button;
        EXPECT_EQ(WidgetState("Button:Settings:Music"), s.musicState);
        EXPECT_EQ(WidgetState("Button:Settings:Sound"), s.soundState);
        // What is on disk, not only in memory.
        SaveController::ResetForTests();
        SaveController::Load();
        EXPECT_EQ(SaveController::GetSound(), s.music) << s.button << " after reloading";
        EXPECT_EQ(SaveController::GetSoundSFX(), s.effects) << s.button << " after reloading";
    }
}

TEST_F(Settings, SavedSwitchesShowOnOpening) {
    // Changed before the window opens and without a click, so the button can show "off" only by
    // reading the save.
    SaveController::SetMusic(false);
    Open();
    EXPECT_EQ(WidgetState("Button:Settings:Music"), "music:off");
    EXPECT_EQ(WidgetState("Button:Settings:Sound"), "sound:on");
}

TEST_F(Settings, LanguageButtonsMarkTheCurrentCodeOnly) {
    Open();
    Click("Button:Settings:LanguageSettings");
    EXPECT_EQ(window->CurrentActiveState, "visible:languages");
    // English is marked before any choice, as the language decided in the constructor.
    EXPECT_EQ(MarkedLanguages(), std::vector<std::string>{"Button:Tutorial:Language:English"});
    struct Case {
        const char* button;
        const char* code;
        const char* saved;
    };
    // Button ids are not language names: "Deutsch" leads to German and "Brasil" to "Portuguese
    // (Brazil)". English comes last so that its button, marked at the start, is tested as a real
    // change too.
    const Case cases[] = {
        {"Button:Tutorial:Language:Deutsch", "de_DE", "German"},
        {"Button:Tutorial:Language:Brasil", "pt_BR", "Portuguese (Brazil)"},
        {"Button:Tutorial:Language:French", "fr_Fr", "French (France)"},
        {"Button:Tutorial:Language:Japanese", "ja_JP", "Japanese"},
        {"Button:Tutorial:Language:Russian", "ru_RU", "Russian"},
        {"Button:Tutorial:Language:Polish", "pl_PL", "Polish"},
        {"Button:Tutorial:Language:Tagalog", "tl_TL", "Tagalog"},
        {"Button:Tutorial:Language:English", "en_US", "English"},
    };
    for (const Case& c : cases) {
        // Each choice returns to the main page, so the list has to be shown again for the next
        // pass.
        window->Show("visible:languages");
        // Drops the sounds of earlier clicks; the check below expects exactly one.
        engine::SoundManager::ClearRecord();
        Click(c.button);
        EXPECT_EQ(LocalizeAdapter::Instance()->GetLanguageCode(), c.code) << c.button;
        EXPECT_EQ(SaveController::GetCurrentLanguage().value_or("<none>"), c.saved) << c.button;
        // Comparing the whole list also proves that the previous language lost its mark.
        EXPECT_EQ(MarkedLanguages(), std::vector<std::string>{c.button});
        EXPECT_EQ(window->CurrentActiveState, "visible") << "choosing leaves the list";
        EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), std::vector<std::string>{"ClickDefault_1"}) << c.button;
        EXPECT_EQ(window->GetTextByName("Text:Settings:SelectedLanguage")->text,
                  engine::Localization::Translate("ui:settings:languageName").value_or("<no text>"));
    }
}

TEST_F(Settings, TheDeveloperCodeMarksNoLanguage) {
    LocalizeAdapter::Instance()->SetDevCode();
    // The marks are compared with the current code, and the developer code belongs to no button.
    // EnableLanguage is called directly because the window is not opened here.
    dialog->EnableLanguage();
    EXPECT_TRUE(MarkedLanguages().empty());
}

TEST_F(Settings, TheIdLabelCarriesTheIdTwoSpacesAndTheVersion) {
    std::string id;
    WindowSettings::Services services;
    // The lambda reads the local variable each time, so the test can sign the user in later by
    // assigning it.
    services.userId = [&] { return id; };
    dialog->SetServices(services);
    Open();
    engine::TextLabel* label = window->GetTextByName("Text:Settings:UserID");
    ASSERT_NE(label, nullptr);
    // With no id yet the label keeps its separator and begins with the two spaces.
    EXPECT_EQ(label->text, "  v." + engine::Application::Version()) << "before sign-in";
    id = "Xk2p9QuserId";
    dialog->UpdateData();
    EXPECT_EQ(label->text, "Xk2p9QuserId  v." + engine::Application::Version());
}

TEST_F(Settings, TheIdIsTheSignedInCloudUsersByDefault) {
    Open();
    engine::TextLabel* label = window->GetTextByName("Text:Settings:UserID");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "  v." + engine::Application::Version());
    // No services are set in this test, so the id has to come from the cloud sign-in itself.
    online::FireBaseAuthController::SignInForTests("cloud-uid-1", "token");
    dialog->UpdateData();
    EXPECT_EQ(label->text, "cloud-uid-1  v." + engine::Application::Version());
    // The sign-in is held outside the fixture and would carry over into later tests.
    online::FireBaseAuthController::ResetForTests();
}

TEST_F(Settings, TheSocialButtonConnectsOrDisconnects) {
    bool loggedIn = false;
    int logins = 0;
    int logouts = 0;
    WindowSettings::Services services;
    services.isSocialLoggedIn = [&] { return loggedIn; };
    services.socialLogIn = [&] { ++logins; };
    services.socialLogOut = [&] { ++logouts; };
    dialog->SetServices(services);
    Open();
    EXPECT_EQ(WidgetState("Button:Settings:Auth"), "fb:connect");
    engine::SoundManager::ClearRecord();
    Click("Button:Settings:Auth");
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), std::vector<std::string>{"ClickDefault_1"});
    // The flag alone changes nothing on screen; the button turns to "disconnect" with the next
    // UpdateData, and the same button then logs out.
    loggedIn = true;
    dialog->UpdateData();
    EXPECT_EQ(WidgetState("Button:Settings:Auth"), "fb:disconnect");
    Click("Button:Settings:Auth");
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(logins, 1);
}

TEST_F(Settings, RateGoesToTheRatingControllerOrIsKeptAsARequest) {
    Open();
    Click("Button:Settings:Rate");
    // Without a handler the press is not lost but counted as a request.
    EXPECT_EQ(dialog->UnservedStoreRequests(), 1);
    int stores = 0;
    WindowSettings::Services services;
    services.showStore = [&] { ++stores; };
    dialog->SetServices(services);
    Click("Button:Settings:Rate");
    EXPECT_EQ(stores, 1);
    // The request made earlier stays counted and is not replayed when a handler arrives: the
    // handler ran once, for the second press only.
    EXPECT_EQ(dialog->UnservedStoreRequests(), 1);
}

TEST_F(Settings, TheBackKeyLeavesTheLanguageListFirstThenClosesTheDialog) {
    std::vector<bool> fades;
    WindowSettings::Services services;
    services.enableFade = [&](bool on) { fades.push_back(on); };
    dialog->SetServices(services);
    Open();
    EXPECT_TRUE(input->HasBackButtonAction());
    Click("Button:Settings:LanguageSettings");
    engine->RunFor(0.5, kFrame);
    PressBack();
    EXPECT_EQ(window->CurrentActiveState, "visible") << "back to the settings page, not the map";
    // Lets the return to the settings page finish before the second press.
    engine->RunFor(0.5, kFrame);
    EXPECT_TRUE(window->IsActivateWindow());
    engine::SoundManager::ClearRecord();
    PressBack();
    EXPECT_EQ(window->CurrentActiveState, "hidden");
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), std::vector<std::string>{"ClickDefault_1"});
    // One entry means that only closing the dialog switched the fade off; leaving the language
    // list did not touch it.
    EXPECT_EQ(fades, std::vector<bool>{false});
    // The state is "hidden" after a single frame, but the window counts as inactive only once its
    // closing transition has run.
    engine->RunFor(0.5, kFrame);
    EXPECT_FALSE(window->IsActivateWindow());
    EXPECT_FALSE(input->HasBackButtonAction());
}

TEST_F(Settings, CloseAndTheBackPanelButton) {
    Open();
    Click("Button:Settings:LanguageSettings");
    // The panel behind the language list acts as a button as well and leads back to the settings
    // page.
    Click("Widget:Settings:LanguageSettings");
    EXPECT_EQ(window->CurrentActiveState, "visible");
    ui::UIWindow* fade = registry->GetWindow("Window:Fade");
    // Shown first so that "hidden" after closing is a real change and not the state it started in.
    fade->Show("visible");
    Click("Button:Settings:Close");
    EXPECT_EQ(window->CurrentActiveState, "hidden");
    EXPECT_EQ(fade->CurrentActiveState, "hidden") << "without a game controller the registry's fade is used";
    // The back key handler has to go with the dialog, or the key would still act on a closed
    // window.
    EXPECT_FALSE(input->HasBackButtonAction());
}

}  // namespace
