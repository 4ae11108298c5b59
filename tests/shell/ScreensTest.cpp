// The screens of start-up and the map with the real window registry and
// templates: HUD labels and widget states, the loading screen's consent and
// no-network view, the system message's network watch, the back key, and
// the failure reports of pause and resume.
#include "ShellFixture.h"

#include "engine/Application.h"
#include "core/CustomInputManager.h"
#include "engine/RectTransform.h"
#include "tutorial/TutorialController.h"

#include <algorithm>

namespace shelltest {
namespace {

using persistence::SaveController;

// Drives the shell through the ShellTest fixture and checks what the player would see: label
// texts, widget states, window rectangles and saved values. Tests bring the game to the end of
// start-up with RunStartup or onto the map with EnterMap, change a save value, a service or the
// network, and then let game time pass with Run or call UpdateHud before they look. Service
// callbacks are swapped for lambdas that record calls, and the back-key tests add a fixture that
// starts on an uncovered map.
engine::TextLabel& HudText(shell::GameController& game, const char* id) {
    engine::TextLabel* label = game.HudUIWindow->GetTextByName(id);
    EXPECT_NE(label, nullptr) << id;
    return *label;
}

TEST_F(ShellTest, HudEnergyLabelAndWidgetFollowTheRefillCap) {
    struct Case {
        int energy;
        const char* label;
        const char* widget;
    };
    ASSERT_TRUE(RunStartup());
    // The cap is 5: at 5 or more the plain number shows, below it the label gains "/5" and the
    // widget shows the timer. Going from 0 to 12 also proves that the timer state is left again.
    for (const Case& c : {Case{5, "5", "default"}, Case{4, "4/5", "showTimer"}, Case{0, "0/5", "showTimer"},
                          Case{12, "12", "default"}, Case{10, "10", "default"}}) {
        SaveController::UpdateEnergy(c.energy);
        Game().UpdateHud();
        EXPECT_EQ(HudText(Game(), "Text:Menu:EnergyCounter").text, c.label) << c.energy;
        EXPECT_EQ(Game().Hud->_energyCounter->GetCurrentState(), c.widget) << c.energy;
    }
}

TEST_F(ShellTest, HudShowsTheNewGameCounters) {
    ASSERT_TRUE(RunStartup());
    EXPECT_EQ(HudText(Game(), "Text:Menu:CoinsCounter").text, "3000");
    EXPECT_EQ(HudText(Game(), "Text:Menu:StarsCounter").text, "35");
    EXPECT_EQ(HudText(Game(), "Text:Menu:EnergyCounter").text, "10");
    // UpdateCoins changes only the save; the label follows at the next UpdateHud.
    SaveController::UpdateCoins(12345);
    Game().UpdateHud();
    EXPECT_EQ(HudText(Game(), "Text:Menu:CoinsCounter").text, "12345") << "plain decimal, no separators";
}

TEST_F(ShellTest, HudMissionsButtonStatesAndVisibility) {
    struct Case {
        bool complete;
        bool addNew;
        bool tutorialDone;
        const char* state;
    };
    bool complete = false;
    bool addNew = false;
    ASSERT_TRUE(RunStartup());
    // The current services are fetched, two are replaced and the set is put back, so the other
    // callbacks stay wired.
    ui::Hud::Services services = Game().Hud->GetServices();
    services.isCompleteMissions = [&complete] { return complete; };
    services.missionsAddNew = [&addNew] { return addNew; };
    Game().Hud->SetServices(services);
    // The first case has both flags set and shows that complete wins over new. The last one shows
    // that the state is still worked out while the button itself is hidden.
    for (const Case& c : {Case{true, true, true, "visible:mission:complete"}, Case{false, true, true, "visible:mission:new"},
                          Case{false, false, true, "visible"}, Case{true, false, false, "visible:mission:complete"}}) {
        complete = c.complete;
        addNew = c.addNew;
        // The saved tutorial flag carries over from case to case, so it is set only when missing
        // and cleared when the case needs it off.
        if (c.tutorialDone && !SaveController::IsCompleteMissions()) SaveController::CompleteMissionsTutorial();
        if (!c.tutorialDone) SaveController::ClearMisionTutorial();
        Game().UpdateHud();
        EXPECT_EQ(Game().Hud->_buttonMissionsWidget->GetCurrentState(), c.state);
        EXPECT_EQ(Game().Hud->_buttonMissionsWidget->GetGameObject().ActiveSelf(), c.tutorialDone)
            << "the button shows only once the missions tutorial is done";
    }
}

TEST_F(ShellTest, FlaggedRefreshRunsTheSocialFadeOffOnceAfterIt) {
    ASSERT_TRUE(RunStartup());
    std::vector<std::string> steps;
    ui::Hud::Services services = Game().Hud->GetServices();
    services.updateAllLocations = [&steps] { steps.push_back("refresh"); };
    services.enableFade = [&steps](bool on) { steps.push_back(on ? "fade on" : "fade off"); };
    Game().Hud->SetServices(services);
    Game().Hud->_buttonFacebook->GetGameObject().SetActive(true);
    // The click is what records "fade on"; the refresh and "fade off" must come from the flagged
    // update that follows.
    Game().Hud->_buttonFacebook->Click();
    Game().ForceUpdateUI = true;
    Run(0.1);
    // The second run would add further steps if the flag were not cleared or the fade-off were
    // repeated.
    Run(0.1);
    EXPECT_EQ(steps, (std::vector<std::string>{"fade on", "refresh", "fade off"}));
    EXPECT_FALSE(Game().ForceUpdateUI);
}

TEST_F(ShellTest, FirstLaunchAsksForThePolicyAndAgreeOffersPlay) {
    ASSERT_TRUE(RunStartup());
    dialogs::WindowLoadingScreen& screen = *Game()._LoadingWindow;
    EXPECT_EQ(screen._policy->GetCurrentState(), "visible");
    // Agree does three things at once: it saves the consent, hides the policy and switches the
    // window to its Play state. Only the click on Play then leads to the map and starts the
    // network watch.
    screen.Agree->Click();
    EXPECT_TRUE(SaveController::GetPolicy());
    EXPECT_EQ(screen._policy->GetCurrentState(), "hidden");
    EXPECT_EQ(screen._uiWindow->GetCurrentState(), "visible:play");
    screen._play->Click();
    EXPECT_TRUE(Game().IsMap());
    EXPECT_TRUE(Game().IsLoadingGame());
    EXPECT_TRUE(Game()._systemMessage->IsWatching());
}

// The world rectangle of an object with a RectTransform: lower-left, upper-right.
struct Box {
    float x0, y0, x1, y1;
};
// Carries two opposite corners of the local rectangle into world space and sorts them, so a
// mirrored scale still gives x0 <= x1 and y0 <= y1. Two corners are enough only while the object
// is not turned at an odd angle.
Box WorldBox(const engine::GameObject& object) {
    const engine::RectTransform* rect = engine::RectTransform::Of(object);
    EXPECT_NE(rect, nullptr) << object.Name();
    if (rect == nullptr) return {};
    const engine::RectTransform::Rect local = rect->LocalRect();
    const engine::Vector3 a = rect->TransformPoint({local.min.x, local.min.y, 0.0f});
    const engine::Vector3 b = rect->TransformPoint({local.min.x + local.size.x, local.min.y + local.size.y, 0.0f});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
// Strict comparisons, so boxes that merely touch do not overlap: x from 0 to 10 beside x from 10
// to 20 gives false.
bool Overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
// Shared edges count as inside, unlike in Overlap.
bool Inside(const Box& inner, const Box& outer) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

TEST_F(ShellTest, NoticesAndCountersLeaveTheButtonsBesideThemUncovered) {
    ASSERT_TRUE(RunStartup());
    dialogs::WindowLoadingScreen& screen = *Game()._LoadingWindow;
    const Box notice = WorldBox(screen.NoInternet->GetGameObject());
    EXPECT_FALSE(Overlap(notice, WorldBox(screen._play->GetGameObject()))) << "the no-internet notice covers Play";
    EXPECT_FALSE(Overlap(notice, WorldBox(screen.Auth->GetGameObject())));

    ui::Hud& hud = *Game().Hud;
    const Box energy = WorldBox(hud._energyCounter->GetGameObject());
    const Box coins = WorldBox(hud._buttonCoins->GetGameObject());
    // The label is only the text; its parent's rectangle is compared, as that is the whole
    // counter.
    const Box stars = WorldBox(*hud.starsCounter->GetGameObject().Parent());
    EXPECT_FALSE(Overlap(energy, coins)) << "the energy counter covers the coins +";
    EXPECT_FALSE(Overlap(stars, coins));
    EXPECT_FLOAT_EQ(energy.y1 - energy.y0, coins.y1 - coins.y0) << "the counters are one size";
    EXPECT_FLOAT_EQ(energy.y1, coins.y1) << "and one line";
    EXPECT_TRUE(Inside(WorldBox(hud.energyTimerText->GetGameObject()), energy)) << "the countdown sits inside its counter";
    // A sum above 2.0 means the three channels average more than two thirds.
    EXPECT_GT(hud.energyTimerText->color.r + hud.energyTimerText->color.g + hud.energyTimerText->color.b, 2.0f)
        << "a light countdown on the dark counter";
}

TEST_F(ShellTest, TheMapPlaysItsMusic) {
    EnterMap();
    EXPECT_EQ(engine::SoundManager::CurrentMusic(), "MobileScene");
    EXPECT_FALSE(engine::SoundManager::IsMusicMuted()) << "the saved music switch is on";
}

TEST_F(ShellTest, TheProgressTextRoundsAsTheLoadStatusEventDoes) {
    ASSERT_TRUE(RunStartup());
    dialogs::WindowLoadingScreen& screen = *Game()._LoadingWindow;
    engine::TextLabel& label = *screen._loadingText;
    struct Case {
        float fraction;
        const char* action;
        const char* text;
    };
    // Fractions such as 0.15f have no exact float value, so the percentage has to be rounded
    // before it is printed, yet 0.455f must keep its half: 45.5. A named action replaces "Loading"
    // and drops the percent sign.
    for (const Case& c : {Case{0.15f, "", "Loading 15%"}, Case{0.14f, "", "Loading 14%"}, Case{0.455f, "", "Loading 45.5%"},
                          Case{0.91f, "", "Loading 91%"}, Case{0.15f, "Sync", "Sync 15"}}) {
        screen.SetProgressBarValue(c.fraction, c.action);
        EXPECT_EQ(label.text, c.text) << c.fraction;
    }
}

TEST_F(ShellTest, NetworkLostBeforeTheEndShowsPlayAndAsksForThePolicyWhenItReturns) {
    Game();
    // The network goes just before the end of start-up (after the server
    // time is asked for).
    serverTime.outcomes = {{2.0, core::TaskStatus::Complete}};
    // Waits at most 600 steps of 0.1 s, one game minute, for the server time request to start;
    // cutting the network any earlier would hold start-up back before this point.
    for (int i = 0; i < 600 && serverTime.starts == 0; ++i) Run(0.1);
    engine::NetworkReachability::SetReachable(false);
    ASSERT_TRUE(RunStartup());
    dialogs::WindowLoadingScreen& screen = *Game()._LoadingWindow;
    EXPECT_EQ(screen._uiWindow->GetCurrentState(), "visible:play") << "without network no consent is asked";
    EXPECT_EQ(screen.NoInternet->GetCurrentState(), "visible");
    engine::NetworkReachability::SetReachable(true);
    // The screen notices the network's return only while game time runs.
    Run(0.1);
    EXPECT_EQ(screen.NoInternet->GetCurrentState(), "hidden");
    EXPECT_EQ(screen._policy->GetCurrentState(), "visible") << "the end-of-loading view is shown again";
}

TEST_F(ShellTest, MapShowsAndHidesTheNoInternetNoticeWithinThreeSeconds) {
    EnterMap();
    ui::UIWindow& message = *Game()._systemMessage->GetGameObject().GetComponent<ui::UIWindow>();
    engine::NetworkReachability::SetReachable(false);
    // Just over the three seconds allowed, so a check made every three seconds has had its turn.
    Run(3.1);
    EXPECT_EQ(message.GetCurrentState(), "visible:noInternet");
    engine::NetworkReachability::SetReachable(true);
    Run(3.1);
    EXPECT_EQ(message.GetCurrentState(), "hidden");
}

// ---- Back key --------------------------------------------------------------------

class BackKeyTest : public ShellTest {
protected:
    // The map of a player past the tutorial: nothing covers it.
    void EnterBareMap() {
        // Set before EnterMap, so that the tutorial is already skipped when the map opens.
        tutorial::TutorialController::Instance()->_skipTutorial = true;
        EnterMap();
    }
    void Press() {
        engine->GetInput().PressBackKey();
        // One frame lets the game handle the press before the caller looks at the result.
        Run(kFrame);
    }
    int actions = 0;
};

TEST_F(BackKeyTest, BeforeTheSaveIsLoadedTheBackKeyDoesNothing) {
    engine::NetworkReachability::SetReachable(false);  // start-up stays before the load
    Game();
    Run(1.0);
    core::CustomInputManager::Instance()->SetBackButtonAction([this] { ++actions; });
    Press();
    // A second press would send the game to the background if the first had armed the quit, so
    // both counts must stay at zero.
    Press();
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(engine::Application::BackgroundRequestCount(), 0);
}

TEST_F(BackKeyTest, PressesOnTheMapAndWithADialog) {
    struct Case {
        const char* name;
        bool dialogOpen;
        std::vector<double> pauses;  // game seconds before each press after the first
        bool armedAfter;
        int backgroundRequests;
        int actionsRun;
    };
    // With a pause of 1.0 s the second press falls within the 2 s: it asks for the background and
    // leaves the action alone, so one request and one action. After 2.5 s the arm has run out, so
    // the press counts as a first one: armed again, no request, two actions.
    const Case cases[] = {
        {"dialog open: its action, no quit", true, {}, false, 0, 1},
        {"bare map, one press arms", false, {}, true, 0, 1},
        {"bare map, second press within 2 s", false, {1.0}, false, 1, 1},
        {"bare map, second press after 2 s arms again", false, {2.5}, true, 0, 2},
    };
    EnterBareMap();
    core::CustomInputManager& input = *core::CustomInputManager::Instance();
    ui::UIWindow& message = *Game()._systemMessage->GetGameObject().GetComponent<ui::UIWindow>();
    for (const Case& c : cases) {
        engine::Application::ResetBackgroundRequests();
        Run(3.0);  // a previous arm expires
        // A case that asked for the background leaves the key ignored until a resume, which would
        // spoil the next case.
        engine->Pause();
        engine->Resume();
        // The system message stands in for any dialog: visible it covers the map, hidden it leaves
        // the map bare.
        message.Show(c.dialogOpen ? "visible:noInternet" : "hidden");
        Run(0.5);
        actions = 0;
        const auto action = [this] { ++actions; };
        input.SetBackButtonAction(action);
        Press();
        for (double pause : c.pauses) {
            Run(pause);
            // Set anew before each press, so the count shows what this press did whether or not
            // the last one used the action up.
            input.SetBackButtonAction(action);
            Press();
        }
        EXPECT_EQ(input.IsQuitArmed(), c.armedAfter) << c.name;
        EXPECT_EQ(engine::Application::BackgroundRequestCount(), c.backgroundRequests) << c.name;
        EXPECT_EQ(actions, c.actionsRun) << c.name;
    }
}

TEST_F(BackKeyTest, AfterGoingToTheBackgroundTheKeyWorksAgainOnResume) {
    EnterBareMap();
    Press();
    Press();
    ASSERT_EQ(engine::Application::BackgroundRequestCount(), 1);
    // This press would arm the quit if the key were still being heard.
    Press();
    EXPECT_FALSE(core::CustomInputManager::Instance()->IsQuitArmed()) << "ignored until resume";
    engine->Pause();
    engine->Resume();
    Press();
    EXPECT_TRUE(core::CustomInputManager::Instance()->IsQuitArmed());
}

// ---- Pause and resume ------------------------------------------------------------------

TEST_F(ShellTest, PauseAndResumeStepsReportTheirFailuresAndGoOn) {
    struct Case {
        // A pointer to member names the service to replace, so one loop can break all four steps.
        std::function<void()> shell::StartupServices::*slot;
        const char* report;
        bool onPause;
    };
    const Case cases[] = {
        {&shell::StartupServices::setTime, "OnApplicationPause SetTime", true},
        {&shell::StartupServices::checkIntent, "OnApplicationPause CheckIntentAndroid", false},
        {&shell::StartupServices::checkPlayer, "OnApplicationPause CheckPlayer", false},
        {&shell::StartupServices::timersPause, "OnApplicationPause TimeManager Pause", false},
    };
    std::vector<std::string> ran;
    for (const Case& c : cases)
        extra.*c.slot = [c, &ran] {
            // Recorded before the throw, so a step counts as run even though it fails.
            ran.push_back(c.report);
            throw std::runtime_error("broken");
        };
    ASSERT_TRUE(RunStartup());
    // Drops the events of start-up, so that a report found below comes from the pause or the
    // resume.
    platform::AnalyticsSink::Clear();
    engine->Pause();
    engine->Resume();
    for (const Case& c : cases) {
        // The report may be in the parameters of an error event or in an event's name; either
        // counts.
        bool reported = false;
        for (const auto& e : platform::AnalyticsSink::Events())
            reported = reported || (e.kind == "error" && e.params.dump().find(c.report) != std::string::npos) ||
                       e.name.find(c.report) != std::string::npos;
        EXPECT_TRUE(reported) << c.report;
    }
    // Equal sizes also rule out a step that ran twice.
    EXPECT_EQ(ran.size(), std::size(cases)) << "every step ran although the ones before it failed";
}

}  // namespace
}  // namespace shelltest
