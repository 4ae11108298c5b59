// GameController: the one scene object that owns the life of a run: the
// start-up sequence behind the loading screen, entering the map, the screen
// transition and the dimming layer, the HUD redraw, and pause and resume.
//
// A single instance (core::Singleton). The engine wakes it at its first
// frame (Start): it builds the loading screen and the transition overlay,
// wires the back key, and starts the start-up routine LoadSave, which runs
// the services of StartupServices (Configure, before the first frame) in a
// fixed order, polling their statuses every 0.1 or 0.2 s with time-outs
// after which a request is issued again, and reports progress points to the
// loading screen and to analytics. Play on the loading screen calls ToMap.
// The tutorial is wired and initialised before the HUD is shown
// (StartTutorial, TutorialWiring.h) and shows its step at the end.
//
// Elapsed-time tests of start-up compare the seconds field (0 to 59) of the
// span since LoadTime, which every awaited step resets; the same field of
// the span since startD is reported as the load time.
//
// The scene flow of matches: SwithToQuize (the inventory's Play) prepares
// the quiz screen and the match model and runs the offline match against
// bots for a player's first five matches; from the sixth on it runs the
// update check and asks for an online match (SceneFlowServices::findGame;
// without matchmaking in the build the request is logged and the player
// stays on the map, no energy spent). SwitchToMap, ReloadMap and
// OpenMission (the reward dialog) lead back. Pause and resume during a
// match are FireBaseController's SetTime and CheckPlayer. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/WindowLoadingScreen.h"
#include "dialogs/WindowSystemMessage.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "core/Singleton.h"
#include "quiz/QuizPlayingField.h"
#include "shell/SceneFlowServices.h"
#include "shell/StartupServices.h"
#include "ui/Hud.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

namespace shell {

class GameController : public core::Singleton<GameController> {
public:
    using Action = std::function<void()>;

    engine::Ref<ui::UIWindow> _fadeWindow;
    engine::Ref<dialogs::WindowLoadingScreen> _LoadingWindow;
    engine::Ref<ui::UIWindow> HudUIWindow;
    engine::Ref<ui::UIWindow> transition;
    engine::Ref<ui::Hud> Hud;
    engine::Ref<dialogs::WindowSystemMessage> _systemMessage;
    engine::Ref<ui::UIWindow> _quize;
    engine::Ref<quiz::QuizPlayingField> _quizPlaying;
    bool FindGame = false;
    bool _startFindGame = false;
    bool _isMap = false;
    int BundleVersion = 0;
    bool ForceUpdateUI = false;
    bool ForceUpdateUIDelay = false;
    std::int64_t startD = 0;    // ms, local UTC clock
    std::int64_t LoadTime = 0;  // ms, local UTC clock
    bool _isloadingGame = false;
    ui::DeviceType _DeviceType = ui::DeviceType::Mobile;

    // Before the first frame: the services start-up uses.
    void Configure(StartupServices services) { _services = std::move(services); }
    [[nodiscard]] const StartupServices& Services() const { return _services; }
    // Runs once at the end of start-up (the wiring's check of its hooks).
    void SetAfterStartup(Action check) { _afterStartup = std::move(check); }
    void ConfigureSceneFlow(SceneFlowServices services) { _sceneFlow = std::move(services); }

    [[nodiscard]] bool StartFindGame() const { return _startFindGame; }
    [[nodiscard]] dialogs::WindowSystemMessage* GetSystemMessage() const { return _systemMessage.Get(); }
    [[nodiscard]] bool IsMap() const { return _isMap; }
    [[nodiscard]] bool IsLoadingGame() const { return _isloadingGame; }
    [[nodiscard]] bool IsActivateLoadingMenu() const;
    // The start-up routine has run to its end.
    [[nodiscard]] bool IsStartupComplete() const { return _startupComplete; }

    void InitWindow();
    void UpdateLoadingFB();
    void UpdateHud();
    void EnableFade(bool isOn);
    void ShowTransition(bool isShow);
    void ShowTransitionReverse(Action complete);
    void Wait(float f, Action complete);
    void ToMap();
    void ShowReturnWindow(double questionTimer) { (void)questionTimer; }

    // ---- Matches ----------------------------------------------------------------
    void SwithToQuize();
    void SwitchToMap(bool isWin);
    void ReloadMap();
    void OpenMission();
    [[nodiscard]] quiz::QuizPlayingField* QuizScreen() const { return _quizPlaying.Get(); }

    // The seconds field (0 to 59 for spans under a day, truncated) of the
    // span from `fromMs` to `toMs`.
    [[nodiscard]] static int SecondsField(std::int64_t fromMs, std::int64_t toMs);

protected:
    void Start() override;
    void OnApplicationPause() override;
    void OnApplicationResume() override;

private:
    // What the start-up's inner routines share: the one InitUserData routine.
    struct StartupContext {
        engine::Routine initUserData;
    };

    void WakeUp();
    void BuildScreens();
    void WireBackKey();
    void WireDialogs();
    void WireHud();
    void WireSettings(ui::Hud::Services& services);
    // The map's and the shops' hooks, the HUD's map and coin-shop buttons.
    void WireMap();
    // Start-up: reopens the reward dialog of the recorded cell.
    void ReopenLastCell();
    void Progress(float p);
    void ProgressBar(float p);
    [[nodiscard]] int ElapsedSeconds() const;

    engine::Routine LoadSave();
    engine::Routine CheckStartInternet();
    engine::Routine InitFirebase();
    engine::Routine InitAutorize(StartupContext& context, bool IsAnonymously);
    engine::Routine InitUserData();
    engine::Routine LoadServerTime();
    engine::Routine WaitRoutine(float seconds, Action complete);
    engine::Routine SwithToQuizeOnUpdate();
    engine::Routine SwithToQuizeAsyc();
    engine::Routine SwithToQuizeWithBots();
    engine::Routine SwitchToMapAsyc(bool EnableTransition, bool isWin);
    engine::Routine ReloadMapAsyc();
    engine::Routine OpenMissionAsyc();
    void BackToMapWithoutMatch();
    void LeaveQuizScreen();
    void WireQuiz();
    void WireInventory(ui::Hud::Services& services);
    void OpenDuelingClub();
    static void PlayMatchMusic();
    void PrepareAfterLoad(StartupContext& context);
    void FinishStartup();

    // Runs one pause or resume step; a failure is reported with `report`.
    static void RunGuarded(const char* report, const std::function<void()>& step);

    StartupServices _services;
    Action _afterStartup;
    SceneFlowServices _sceneFlow;
    bool _matchStarting = false;   // a SwithToQuize is preparing its match
    bool _startupComplete = false;
};

}  // namespace shell
