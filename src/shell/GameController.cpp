// GameController: start-up, the map entry, transitions, pause and resume.
#include "shell/GameController.h"

#include "economy/EconomyHooks.h"
#include "economy/WindowCoinShop.h"
#include "economy/WindowNoEnergy.h"
#include "map/MapBehaviours.h"
#include "map/MapController.h"
#include "map/WindowMapGateReward.h"

#include <exception>

#include "dialogs/AvatarAdapter.h"
#include "dialogs/AvatarController.h"
#include "dialogs/Registration.h"
#include "missions/Registration.h"
#include "dialogs/RateController.h"
#include "dialogs/StoreLauncher.h"
#include "dialogs/UpdateAdapter.h"
#include "dialogs/WindowSettings.h"
#include "economy/CounterListeners.h"
#include "economy/EconomyBehaviours.h"
#include "economy/TimerController.h"
#include "economy/WindowInventory.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/NetworkReachability.h"
#include "engine/Random.h"
#include "engine/RoutineWaits.h"
#include "engine/SoundManager.h"
#include "online/FacebookController.h"
#include "missions/MatchReports.h"
#include "missions/MissionsController.h"
#include "missions/DuelingClubController.h"
#include "missions/WindowDuelingClub.h"
#include "missions/WindowMissions.h"
#include "online/FireBaseController.h"
#include "platform/AdsController.h"
#include "online/LoginAdapter.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "core/CustomInputManager.h"
#include "core/GameConfig.h"
#include "core/TaskController.h"
#include "quiz/BotController.h"
#include "quiz/QuizController.h"
#include "shell/TutorialWiring.h"
#include "tutorial/Registration.h"
#include "tutorial/TutorialController.h"
#include "ui/EffectController.h"
#include "ui/TemplateLoader.h"
#include "ui/WindowRegistryFile.h"

namespace shell {
namespace {

using core::TaskStatus;
using persistence::SaveController;

// Compared with ElapsedSeconds(), which stays within 0 to 59 for forward time, so a limit of 59 or
// more would never be passed.
constexpr int kLoadTimeout = 10;  // seconds field of a start-up step's span
constexpr const char* kMapMusic = "MobileScene";

std::int64_t Now() { return engine::Clock::UtcNowMilliseconds(); }

// A missing controller counts as logged out, so callers need no check of their own.
bool SocialLoggedIn() {
    const online::FacebookController* social = online::FacebookController::Instance();
    return social != nullptr && social->IsLoggedIn();
}

void SocialLogIn() {
    if (online::FacebookController* social = online::FacebookController::Instance()) social->LogInFacebook();
}

void SocialLogOut() {
    if (online::FacebookController* social = online::FacebookController::Instance()) social->LogOut();
}

void SendLoadStatus(float p) { platform::AnalyticController::SendLoadStatus(p); }

}  // namespace

// Gives the seconds part of a span, not its total length: 11,000 ms gives 11, while 65,000 ms
// gives 65 % 60 = 5. Parts of a second are dropped.
int GameController::SecondsField(std::int64_t fromMs, std::int64_t toMs) {
    return static_cast<int>(((toMs - fromMs) / 1000) % 60);
}

// Measures from LoadTime, which each start-up request resets when it begins. The steps share that
// one field, so a nested retry also restarts the clock for the routine that is waiting on it.
int GameController::ElapsedSeconds() const { return SecondsField(LoadTime, Now()); }

// The loading screen counts as active when its first child is active in the hierarchy; a screen
// that was not built, or that has no children, counts as inactive.
bool GameController::IsActivateLoadingMenu() const {
    if (_LoadingWindow.Get() == nullptr) return false;
    engine::GameObject& screen = _LoadingWindow->GetGameObject();
    return screen.ChildCount() > 0 && screen.Child(0).ActiveInHierarchy();
}

// ---- Wake-up -----------------------------------------------------------------

void GameController::Start() { WakeUp(); }

// Prepares what the loading screen needs, then hands over to the LoadSave routine. WireDialogs
// comes before BuildScreens because the behaviours are registered on the same builder that then
// instantiates the screens.
void GameController::WakeUp() {
    engine::Engine::Current().SetTargetFrameRate(60);
    _isMap = false;
    // Zero means no version was set, so the application's build number is used. This must happen
    // before WireDialogs, which passes the value on to UpdateAdapter.
    if (BundleVersion == 0) BundleVersion = engine::Application::BuildNumber();
    if (_services.previewLanguage) _services.previewLanguage();
    WireDialogs();
    BuildScreens();
    WireBackKey();
    // The loading screen is missing when its registry entry or template could not be used;
    // start-up then goes on without it, and the progress calls check for null as well.
    if (_LoadingWindow.Get() != nullptr) {
        _LoadingWindow->Init();
        _LoadingWindow->LoadingStart();
    }
    engine::SoundManager::MuteAll(true);
    // The start of the whole start-up, read again in FinishStartup for the load timer. LoadTime
    // cannot serve for that, because each request overwrites it.
    startD = Now();
    StartRoutine(LoadSave());
}

// Connects the window controller and the update adapter to this controller. The state providers
// are lambdas over `this`, so they report the flags as they are when asked, not as they are now.
void GameController::WireDialogs() {
    ui::WindowController& windows = *ui::WindowController::Instance();
    windows.SetDeviceType(_DeviceType);
    windows.SetLoadingMenuProvider([this] { return IsActivateLoadingMenu(); });
    windows.SetStartFindGameProvider([this] { return _startFindGame; });
    dialogs::RegisterBehaviours(windows.Builder());
    missions::RegisterBehaviours(windows.Builder());
    economy::RegisterEconomyBehaviours(windows.Builder());
    map::RegisterMapBehaviours(windows.Builder());
    economy::WindowInventory::Register(windows.Builder());
    quiz::QuizPlayingField::Register(windows.Builder());
    tutorial::RegisterBehaviours(windows.Builder());
    dialogs::UpdateAdapter::SetBundleVersion(BundleVersion);
    dialogs::UpdateAdapter::SetIsLoadingGameProvider([this] { return _isloadingGame; });
    dialogs::UpdateAdapter::SetUpdateNotice([this] {
        // The system message window is only fetched later, in InitWindow, so a notice that arrives
        // before then is dropped by this check.
        if (_systemMessage.Get() != nullptr) _systemMessage->CheckUpdate(true);
    });
}

void GameController::BuildScreens() {
    // The loading screen and the transition overlay are the controller's
    // own screens, built before the window registry is initialised (that
    // waits for the saved game and the language); the layers are made in
    // the registry's order first, so the screens sit in their layers.
    const std::filesystem::path folder = engine::Application::AssetsPath() / "templates";
    const ui::WindowRegistryData registry = ui::WindowRegistryFile::FromFolder(folder);
    for (const std::string& error : registry.errors) engine::Log::Error("GameController: " + error);
    ui::WindowController& windows = *ui::WindowController::Instance();
    for (const std::string& layer : registry.layers) windows.Layer(layer);
    // Finds a registry entry by its id and instantiates its template in the layer named by its
    // parent. The result is null when no entry matches or the template does not load, and the
    // callers below then skip that screen.
    const auto build = [&](const char* name) -> engine::GameObject* {
        for (const ui::WindowRegistryEntry& screen : registry.screens) {
            if (screen.id != name) continue;
            // A TV uses its own template where the entry names one and falls back to the phone
            // template where that field is empty.
            const std::string& file = _DeviceType == ui::DeviceType::TV && !screen.tv.empty() ? screen.tv : screen.phone;
            ui::TemplatePtr tree = ui::TemplateLoader::LoadOrLog(folder / file);
            return tree ? &windows.Builder().Instantiate(*tree, windows.Layer(screen.parent)) : nullptr;
        }
        engine::Log::Error(std::string("GameController: no screen '") + name + "' in the window registry");
        return nullptr;
    };
    if (engine::GameObject* loading = build("loadingScreen")) {
        _LoadingWindow = loading->GetComponent<dialogs::WindowLoadingScreen>();
        // The template may come without the component; adding it here means the hooks below always
        // have an object to be set on.
        if (_LoadingWindow.Get() == nullptr) _LoadingWindow = &loading->AddComponent<dialogs::WindowLoadingScreen>();
        // These hooks are the loading screen's way back into the controller. Its play hook hides
        // the transition and enters the map through ToMap, which accepts only the first call.
        _LoadingWindow->SetHooks({.play = [this] {
                                      ShowTransition(false);
                                      ToMap();
                                  },
                                  .isLogin = [] { return online::LoginAdapter::IsLogin(); },
                                  .isSocialLoggedIn = [] { return SocialLoggedIn(); },
                                  .socialLogin = [] { SocialLogIn(); }});
    }
    if (engine::GameObject* overlay = build("transition")) {
        // When the overlay or its window component is missing, `transition` stays null and
        // ShowTransition and ShowTransitionReverse return without doing anything.
        transition = overlay->GetComponent<ui::UIWindow>();
        if (transition.Get() != nullptr) transition->Create();
    }
}

void GameController::WireBackKey() {
    core::CustomInputManager& input = *core::CustomInputManager::Instance();
    // The controller is looked up on each query and checked for null, so the input manager can ask
    // even when no window controller exists.
    input.SetActivateQuitProvider([] {
        ui::WindowController* windows = ui::WindowController::Instance();
        return windows != nullptr && windows->IsWindowOpen();
    });
    input.SetIsLoadProvider([] { return SaveController::IsLoad(); });
    input.SetErrorReporter([](std::string_view report, std::string_view cause) {
        platform::AnalyticController::SendError(report, std::string(cause));
    });
}

// ---- Progress points ---------------------------------------------------------

void GameController::ProgressBar(float p) {
    if (_LoadingWindow.Get() != nullptr) _LoadingWindow->SetProgressBarValue(p, "");
}

void GameController::Progress(float p) {
    // Sends the value to analytics as well as to the bar; ProgressBar alone moves only the bar.
    // Start-up uses fractions, ending with 1.0 in FinishStartup.
    SendLoadStatus(p);
    ProgressBar(p);
}

// ---- The start-up routine ------------------------------------------------------

engine::Routine GameController::LoadSave() {
    // Lives in this routine's frame, so the reference that InitAutorize and its nested retries
    // hold stays valid until start-up has moved past them.
    StartupContext context;
    // 1
    co_await CheckStartInternet();
    // 2
    persistence::Misc::LoadData();
    // The entries of _services are optional hooks, so each one is tested before it is called and
    // an absent one simply skips its step.
    if (_services.initSocial) _services.initSocial();
    engine::Log::Info("------InitFirebase------");
    co_await InitFirebase();
    // 3
    co_await online::LoginAdapter::IOSATT();
    // 4
    Progress(0.2f);
    Progress(0.3f);
    Progress(0.4f);
    // Loading may still be going on when this returns, so the loop below polls IsLoad() every 0.1
    // seconds. What follows it reads settings from the save and must not run earlier.
    SaveController::Load();
    engine::Log::Info("-----Save load----");
    // 5
    while (!SaveController::IsLoad()) co_await engine::WaitForSeconds(0.1);
    // 6
    Progress(0.45f);
    // Builds the windows, the map and the shared user-data routine, which InitAutorize on the next
    // step awaits through the context.
    PrepareAfterLoad(context);
    engine::Log::Info("-----InitAutorize -----");
    co_await InitAutorize(context, false);
    // 7
    Progress(0.75f);
    engine::Log::Info("------AdsAdapter------");
    if (_services.initAds) _services.initAds();
    Progress(0.8f);
    co_await engine::WaitForSeconds(0.1);
    // 8
    Progress(0.85f);
    if (_services.checkLink) _services.checkLink();
    // Runs after PrepareAfterLoad, so the windows have been fetched and the map's location created
    // by the time the tutorial is set up.
    StartTutorial(*this);
    if (HudUIWindow.Get() != nullptr) HudUIWindow->Show("visible");
    if (map::MapController* mapController = map::MapController::Instance()) mapController->UpdateCamera();
    if (Hud.Get() != nullptr) Hud->UpdateHud();
    co_await engine::WaitForSeconds(0.1);
    // 9
    Progress(0.9f);
    // Needs the map that PrepareAfterLoad created, as it hands the recorded cell to the map
    // controller.
    ReopenLastCell();
    if (_services.initNotifications) _services.initNotifications();
    engine::Log::Info("------LoadServerTime------");
    // The last request start-up waits for; FinishStartup does not run until this routine returns.
    co_await LoadServerTime();
    // 10
    FinishStartup();
}

// Sets up everything that depends on the loaded save. The order matters: the language comes before
// the window registry, the registry before InitWindow fetches windows from it, and InitWindow
// before WireMap, which adds its services to the HUD found there.
void GameController::PrepareAfterLoad(StartupContext& context) {
    dialogs::UpdateAdapter::Initialized();
    engine::Log::Info("Save load Complete");
    // The save stores whether sound is on while the manager takes whether it is muted, hence the
    // negation on both lines.
    engine::SoundManager::SetMusicMuted(!SaveController::GetSound());
    engine::SoundManager::SetEffectsMuted(!SaveController::GetSoundSFX());
    if (_services.initLanguage) _services.initLanguage();
    if (_services.createRewards) _services.createRewards();
    ui::WindowController::Instance()->Init();
    InitWindow();
    WireMap();
    if (map::MapController* mapController = map::MapController::Instance()) mapController->CreateLocation();
    if (quiz::BotController* bots = quiz::BotController::Instance()) bots->Init();
    if (ui::EffectController* effects = ui::EffectController::Instance()) effects->Init();
    if (_services.initCollections) _services.initCollections();
    // Created once and kept in the context instead of being awaited here. InitAutorize awaits it
    // after sign-in, and because its retries get the same context they share this one routine.
    context.initUserData = InitUserData();
}

// Runs once the start-up requests are over: it starts the features that need a loaded game, tells
// the loading screen that loading is complete, and reports the time taken. Entering the map is a
// separate step, made by the loading screen's play hook.
void GameController::FinishStartup() {
    if (tutorial::TutorialController* tutorial = tutorial::TutorialController::Instance()) tutorial->ShowTutorial();
    if (_services.initDuelingClub) _services.initDuelingClub();
    SendLoadStatus(1.0f);
    UpdateHud();
    if (_LoadingWindow.Get() != nullptr) _LoadingWindow->LoadingComplete();
    if (core::TaskController* tasks = core::TaskController::Instance()) tasks->Clear();
    platform::AnalyticController::SendLoadTimer(static_cast<float>(SecondsField(startD, Now())));
    if (_services.initOffers) _services.initOffers();
    if (_services.showOffers) _services.showOffers();
    // Set before the callback runs, so code called from _afterStartup already sees start-up as
    // complete.
    _startupComplete = true;
    engine::Log::Info("GameController: start-up complete");
    if (_afterStartup) _afterStartup();
}

engine::Routine GameController::CheckStartInternet() {
    // There is no time limit on the wait below: start-up stays at this point, checking every 0.1
    // seconds, until the network is reported reachable.
    ProgressBar(0.05f);
    while (!engine::NetworkReachability::IsReachable()) co_await engine::WaitForSeconds(0.1);
}

// Starts the cloud request and polls it, retrying by awaiting itself. A time-out or a failure
// begins a nested pass with a fresh clock; when that pass returns, the waiting one looks at the
// status again and carries on from there.
engine::Routine GameController::InitFirebase() {
    const StartupServices::Request& cloud = _services.cloud;
    // Ends the chain of retries: a pass that begins after the request is done returns without
    // starting it again.
    if (cloud.Done()) co_return;
    ProgressBar(0.1f);
    SendLoadStatus(0.1f);
    LoadTime = Now();
    cloud.Start();
    while (cloud.Status() == TaskStatus::Start) {
        // The limit itself is still allowed and whole seconds are compared, so at 10,900 ms the
        // value is 10 and waiting goes on; at 11,000 ms it is 11 and the request is started again.
        if (ElapsedSeconds() <= kLoadTimeout) {
            co_await engine::WaitForSeconds(0.1);
        } else {
            engine::Log::Info("Reload");
            co_await InitFirebase();
            co_await engine::WaitForSeconds(0.1);
        }
    }
    ProgressBar(0.14f);
    SendLoadStatus(0.14f);
    // Read once after the loop, so both branches below judge the same status. A failed request
    // gets a pause of 0.2 seconds before the next attempt.
    const TaskStatus status = cloud.Status();
    if (status == TaskStatus::Complete) {
        ProgressBar(0.15f);
        SendLoadStatus(0.15f);
        engine::Log::Info("Complete");
    } else if (status == TaskStatus::Fail) {
        co_await engine::WaitForSeconds(0.2);
        engine::Log::Info("Fail");
        co_await InitFirebase();
    }
}

// Signs the player in and then obtains the user data. The first pass, with IsAnonymously false,
// uses the regular sign-in; after a time-out or failure the routine awaits itself with true, which
// uses the anonymous login. Passes that were waiting resume when the nested one returns, read the
// now current status and finish.
engine::Routine GameController::InitAutorize(StartupContext& context, bool IsAnonymously) {
    // The goal is the user data, not the sign-in itself, so a pass that begins when the data is
    // already there has nothing left to do.
    if (_services.userData.Done()) co_return;
    Progress(0.5f);
    LoadTime = Now();
    // The regular sign-in gets the LoadTimerFast limit, and the anonymous login replaces it with
    // LoadTimerDefault.
    int timeout = core::GameConfig::LoadTimerFast;
    if (IsAnonymously) {
        engine::Log::Info("AnoymousLogin");
        timeout = core::GameConfig::LoadTimerDefault;
        if (_services.anonymousLogin) _services.anonymousLogin();
    } else {
        engine::Log::Info("Initialize Firebase Auth");
        if (_services.initializeAuth) _services.initializeAuth();
    }
    while (_services.AuthStatus() == TaskStatus::Start) {
        if (ElapsedSeconds() > timeout) {
            engine::Log::Info("Reload");
            // The shared user-data routine only runs inside this chain, so
            // it is never running while sign-in is polled here.
            co_await InitAutorize(context, true);
        }
        // Also reached after a nested pass returns; the loop condition then reads the sign-in
        // status again, and leaves the loop unless it is still Start.
        co_await engine::WaitForSeconds(0.2);
    }
    Progress(0.55f);
    // User data is asked for only when the cloud request has completed. With any other status this
    // block is skipped and the check at the end decides whether to retry.
    if (_services.cloud.Status() == TaskStatus::Complete) {
        engine::Log::Info("Complete");
        engine::Log::Info("------InitUserData------");
        if (context.initUserData.Done() && !_services.userData.Done()) {
            // The shared request ended without the data (it failed before):
            // ask again, or start-up would wait for data never requested.
            co_await InitUserData();
        } else {
            // The usual path on the first pass: it runs the routine PrepareAfterLoad created and
            // resumes here when that has ended, whether or not the data arrived.
            co_await context.initUserData;
        }
        // InitUserData returns no result, so the outcome is read from the request itself. Complete
        // ends the sign-in chain, while Fail goes round again with the anonymous login.
        const TaskStatus status = _services.userData.Status();
        if (status == TaskStatus::Complete) {
            engine::Log::Info("Complete");
            co_return;
        }
        if (status == TaskStatus::Fail) {
            engine::Log::Info("Fail");
            co_await InitAutorize(context, true);
        }
    }
    // A failed cloud request also leads to another pass, after a pause of 0.2 seconds.
    if (_services.cloud.Status() == TaskStatus::Fail) {
        co_await engine::WaitForSeconds(0.2);
        engine::Log::Info("Fail");
        co_await InitAutorize(context, true);
    }
}

// Starts the user-data request and polls it, with a nested restart after a time-out. Unlike
// InitFirebase and LoadServerTime it does not retry a failure: the loop just ends, and
// InitAutorize reads the status and chooses what to do.
engine::Routine GameController::InitUserData() {
    const StartupServices::Request& userData = _services.userData;
    if (userData.Done()) co_return;
    Progress(0.6f);
    userData.Start();
    // Restarts the shared clock, so that time spent on sign-in does not count against this
    // request.
    LoadTime = Now();
    while (userData.Status() == TaskStatus::Start) {
        if (ElapsedSeconds() > kLoadTimeout) {
            engine::Log::Info("Reload");
            co_await InitUserData();
        }
        co_await engine::WaitForSeconds(0.2);
    }
}

// Fetches the server time with the same polling and nested restart as the other requests. Both a
// time-out and a failure begin a new pass, and the Done() check at the top lets a pass return
// early once the request is done.
engine::Routine GameController::LoadServerTime() {
    const StartupServices::Request& serverTime = _services.serverTime;
    if (serverTime.Done()) co_return;
    Progress(0.91f);
    serverTime.Start();
    LoadTime = Now();
    while (serverTime.Status() == TaskStatus::Start) {
        // Passed at 11 whole seconds. The nested pass resets LoadTime, so the check does not fire
        // again at once when this loop resumes.
        if (ElapsedSeconds() > kLoadTimeout) {
            engine::Log::Info("Reload");
            co_await LoadServerTime();
        }
        co_await engine::WaitForSeconds(0.2);
    }
    const TaskStatus status = serverTime.Status();
    if (status == TaskStatus::Complete) {
        engine::Log::Info("Complete");
    } else if (status == TaskStatus::Fail) {
        engine::Log::Info("Fail");
        co_await LoadServerTime();
    }
}

// ---- Windows ---------------------------------------------------------------------

void GameController::InitWindow() {
    ui::WindowController& windows = *ui::WindowController::Instance();
    // A quiz screen that cannot be fetched is logged and start-up goes on. _quize and _quizPlaying
    // may then be null, which is why the match routines test them before use.
    try {
        _quize = windows.GetWindow(quiz::QuizPlayingField::kWindowId);
        _quizPlaying = _quize->GetGameObject().GetComponent<quiz::QuizPlayingField>();
        if (_quizPlaying.Get() == nullptr) _quizPlaying = &_quize->GetGameObject().AddComponent<quiz::QuizPlayingField>();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("GameController: the quiz screen: ") + e.what());
    }
    // These windows are not optional like the quiz screen: an exception from GetWindow is not
    // caught in this method, and the results are used without a null check.
    _fadeWindow = windows.GetWindow("Window:Fade");
    _fadeWindow->Create();
    HudUIWindow = windows.GetWindow("Window:Menu");
    Hud = HudUIWindow->GetGameObject().GetComponent<ui::Hud>();
    // The window's template may lack the component, so it is added. The code from here on relies
    // on Hud being set.
    if (Hud.Get() == nullptr) Hud = &HudUIWindow->GetGameObject().AddComponent<ui::Hud>();
    ui::UIWindow* message = windows.GetWindow("Window:SystemMessage");
    message->Create();
    _systemMessage = message->GetGameObject().GetComponent<dialogs::WindowSystemMessage>();
    if (_systemMessage.Get() == nullptr)
        _systemMessage = &message->GetGameObject().AddComponent<dialogs::WindowSystemMessage>();
    // The window asks for the controller's state through these hooks when it needs it, so later
    // changes to _isMap and _isloadingGame are seen without wiring it again.
    _systemMessage->SetHooks({.isLoadingGame = [this] { return _isloadingGame; },
                              .isMap = [this] { return _isMap; },
                              .isStartQuiz = [] {
                                  const quiz::QuizController* model = quiz::QuizController::Instance();
                                  return model != nullptr && model->IsStartQuiz();
                              },
                              .stopGame = [] {
                                  if (quiz::QuizController* model = quiz::QuizController::Instance()) model->StopGame();
                              },
                              .kickPlayer = [this] {
                                  // The id is read once and used for both calls, so the quiz model
                                  // and the quiz screen remove the same player.
                                  const std::string me = quiz::QuizController::LocalPlayerId();
                                  if (quiz::QuizController* model = quiz::QuizController::Instance()) model->Kick(me);
                                  if (_quizPlaying.Get() != nullptr) _quizPlaying->Kick(me);
                              }});
    // The services go in before Hud->Init(), so initialisation can already use them; likewise
    // WireQuiz runs before the quiz window is created.
    WireHud();
    Hud->Init();
    WireQuiz();
    if (_quize.Get() != nullptr) _quize->Create();
}

void GameController::WireHud() {
    // Works on a copy of the current services and stores it at the end, so entries that are not
    // assigned here keep the values they had.
    ui::Hud::Services services = Hud->GetServices();
    // The force-update flags stay in this controller. The HUD gets a reader and a clearer for
    // each, so it can act on a flag once and then reset it.
    services.forceUpdateUI = [this] { return ForceUpdateUI; };
    services.clearForceUpdateUI = [this] { ForceUpdateUI = false; };
    services.forceUpdateUIDelay = [this] { return ForceUpdateUIDelay; };
    services.clearForceUpdateUIDelay = [this] { ForceUpdateUIDelay = false; };
    services.showTransition = [this](bool show) { ShowTransition(show); };
    services.showTransitionReverse = [this](std::function<void()> complete) { ShowTransitionReverse(std::move(complete)); };
    services.enableFade = [this](bool on) { EnableFade(on); };
    services.updateLoadingFB = [this] { UpdateLoadingFB(); };
    // The listener is attached to the timer controller that exists at the moment of the call; when
    // there is none, it is dropped.
    services.subscribeEnergyTimer = [](std::function<void(float)> listener) {
        if (economy::TimerController* timers = economy::TimerController::Instance())
            economy::AddCounterListener(timers->EnergyCounter(), std::move(listener));
    };
    services.isSocialLoggedIn = [] { return SocialLoggedIn(); };
    services.socialLogOut = [] { SocialLogOut(); };
    services.socialLogIn = [] { SocialLogIn(); };
    services.loadExtraTry = [] {
        if (economy::TimerController* timers = economy::TimerController::Instance()) timers->LoadExtraTry();
    };
    // Copied only when provided, so that an empty start-up hook does not wipe out an entry the HUD
    // already has.
    if (_services.isCompleteMissions) services.isCompleteMissions = _services.isCompleteMissions;
    if (_services.missionsAddNew) services.missionsAddNew = _services.missionsAddNew;
    if (_services.openMissions) services.openMissions = _services.openMissions;
    // Both helpers write into the same local copy, so they have to run before SetServices, which
    // moves it into the HUD.
    WireSettings(services);
    WireInventory(services);
    Hud->SetServices(std::move(services));
}

void GameController::WireSettings(ui::Hud::Services& services) {
    // The settings window is made hidden with the HUD and kept.
    ui::UIWindow* window = nullptr;
    try {
        window = ui::WindowController::Instance()->GetWindow(dialogs::WindowSettings::kWindowId);
        window->Create();
    } catch (const std::exception& e) {
        // Leaving here keeps openSettings and updateSettings as they were; the rest of the HUD's
        // services are still wired by the caller.
        engine::Log::Error(std::string("GameController: settings window: ") + e.what());
        return;
    }
    // The lambdas below outlive this method, so they capture these references by value and test
    // them again each time they run.
    engine::Ref<ui::UIWindow> settingsWindow = window;
    engine::Ref<dialogs::WindowSettings> dialog = window->GetGameObject().GetComponent<dialogs::WindowSettings>();
    if (dialog.Get() != nullptr)
        dialog->SetServices({.userId = {},
                             .isSocialLoggedIn = [] { return SocialLoggedIn(); },
                             .socialLogIn = [] { SocialLogIn(); },
                             .socialLogOut = [] { SocialLogOut(); },
                             .showStore = [] { if (auto* rate = dialogs::RateController::Instance()) rate->ShowStore(); },
                             .enableFade = [this](bool on) { EnableFade(on); }});
    services.openSettings = [settingsWindow] {
        if (settingsWindow.Get() != nullptr) settingsWindow->Show("visible");
    };
    services.updateSettings = [dialog] {
        if (dialog.Get() != nullptr) dialog->UpdateData();
    };
}

// ---- The map and the shops --------------------------------------------------------

void GameController::WireMap() {
    // The way into and out of a match hides, refreshes and re-aims the map.
    _sceneFlow.enableMap = [](bool enable) {
        // The scene hooks look the map controller up on each call instead of storing it, so they
        // do nothing when there is none at that moment.
        if (map::MapController* controller = map::MapController::Instance()) controller->EnableMap(enable);
    };
    _sceneFlow.updateAllLocations = [] {
        if (map::MapController* controller = map::MapController::Instance()) controller->UpdateAllLocation();
    };
    _sceneFlow.updateCamera = [] {
        if (map::MapController* controller = map::MapController::Instance()) controller->UpdateCamera();
    };
    // Back on the map after a match the rating prompt may ask; the missions
    // window is initialised before the reward dialog shows it.
    _sceneFlow.showRateWindow = [](bool isWin) {
        if (dialogs::RateController* rate = dialogs::RateController::Instance()) rate->ShowRateWindow(isWin);
    };
    _sceneFlow.initMissionsWindow = [] {
        // The missions window is optional here: failing to fetch it is logged as a warning, and
        // the switch back to the map continues.
        try {
            ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(missions::WindowMissions::kWindowId);
            if (auto* missionsWindow = window->GetGameObject().GetComponent<missions::WindowMissions>())
                missionsWindow->Init();
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("GameController: the missions window is not available: ") + e.what());
        }
    };
    // The inventory's Play puts the player's own picture on the quiz screen.
    _sceneFlow.refreshPlayerPicture = [] { dialogs::AvatarAdapter::SetUserPhoto(); };
    // From the sixth match on, the match is searched for online.
    _sceneFlow.findGame = [] {
        if (online::FireBaseController* cloud = online::FireBaseController::Instance()) cloud->FindGame();
    };
    if (map::MapController* mapController = map::MapController::Instance())
        mapController->SetServices({.updateHud = [this] { UpdateHud(); },
                                    .enableFade = [this](bool on) { EnableFade(on); },
                                    .tutorialStep = {},
                                    .tutorialCompleteStep = {}});
    if (economy::EconomyHooks* hooks = economy::EconomyHooks::Instance()) {
        // As with the HUD, a copy is changed and put back, so shop services set elsewhere are
        // kept.
        economy::EconomyHooks::Services shops = hooks->GetServices();
        shops.enableFade = [this](bool on) { EnableFade(on); };
        shops.showTransition = [this](bool on) { ShowTransition(on); };
        // A shop can start a match through the same entry as the inventory, so the guard against
        // starting two at once covers both.
        shops.switchToQuiz = [this] { SwithToQuize(); };
        // The inventory opens as the HUD's Play opens it: wired, refreshed
        // and shown by WireInventory's opener.
        shops.showInventory = [this] {
            // Looked up when the shop asks, not when it is wired, so it uses the opener the HUD
            // holds at that time.
            if (Hud.Get() != nullptr && Hud->GetServices().openInventory)
                Hud->GetServices().openInventory();
            else
                engine::Log::Error("GameController: the inventory cannot be opened before the HUD is wired");
        };
        hooks->SetServices(std::move(shops));
    }
    // The dialogs the map and the HUD open, made hidden ahead.
    for (const char* id : {economy::WindowNoEnergy::kWindowId, map::WindowMapGateReward::kWindowId}) {
        // Each window has its own try block, so a failure with the first does not keep the second
        // from being created.
        try {
            ui::WindowController::Instance()->GetWindow(id)->Create();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("GameController: ") + e.what());
        }
    }
    if (Hud.Get() == nullptr) return;
    // A reference this time, not a copy: the two entries below are written straight into the
    // services WireHud has already stored.
    ui::Hud::Services& services = Hud->GetServices();
    services.updateAllLocations = [] {
        if (map::MapController* mapController = map::MapController::Instance()) mapController->UpdateAllLocation();
    };
    services.openCoinShop = [] {
        try {
            ui::WindowController::Instance()->GetWindow(economy::WindowCoinShop::kWindowId)->Show("visible");
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("GameController: ") + e.what());
        }
    };
}

void GameController::ReopenLastCell() {
    // A cell whose reward dialog was showing when the app stopped: its
    // purchase runs again (the stars were not taken yet).
    const std::optional<std::string> last = SaveController::GetLastOpenCell();
    // No record, an empty one, or one made up only of spaces and tabs means that no cell was open.
    if (!last || last->find_first_not_of(" \t") == std::string::npos) return;
    // The record is split at the first colon: "A:12" gives the name "A" and the cell 12.
    const std::size_t colon = last->find(':');
    if (colon == std::string::npos) {
        engine::Log::Error("GameController: the recorded cell '" + *last + "' has no ':'");
        return;
    }
    // Stays negative when the number cannot be read, so that the range check below handles
    // unreadable and out-of-range records alike.
    int cell = -1;
    try {
        // std::stoi throws when there is no number or it does not fit an int. It ignores text
        // after the digits, so "12x" is read as 12.
        cell = std::stoi(last->substr(colon + 1));
    } catch (const std::exception&) {
        cell = -1;
    }
    // The cell is passed on as an 8-bit value. Without this check 256 would turn into 0 and open a
    // different cell.
    if (cell < 0 || cell > 255) {
        engine::Log::Error("GameController: the recorded cell '" + *last + "' has no cell index");
        return;
    }
    if (map::MapController* mapController = map::MapController::Instance())
        mapController->ForceOpenCell(last->substr(0, colon), static_cast<std::uint8_t>(cell));
}

void GameController::UpdateLoadingFB() {
    if (_LoadingWindow.Get() != nullptr) _LoadingWindow->UpdateFB();
}

void GameController::UpdateHud() {
    if (Hud.Get() != nullptr) Hud->UpdateHud();
}

void GameController::EnableFade(bool isOn) {
    if (_fadeWindow.Get() != nullptr) _fadeWindow->Show(isOn ? "visible" : "hidden");
}

// Shows or hides the overlay at once, with nothing to run afterwards.
void GameController::ShowTransition(bool isShow) {
    if (transition.Get() == nullptr) return;
    // Drops the handler a ShowTransitionReverse may have left, so that its pending action does not
    // run at the end of this animation.
    transition->animationEnded.Clear();
    transition->Show(isShow ? "visible" : "hidden");
}

// Covers the screen, runs `complete` once the overlay is fully shown, and hides it 0.2 seconds
// later, so the change happens out of sight. Without an overlay it returns at once and `complete`
// is not run.
void GameController::ShowTransitionReverse(Action complete) {
    if (transition.Get() == nullptr) return;
    transition->Show("visible");
    transition->animationEnded = [this, complete = std::move(complete)]() mutable {
        // The end of an animation that did not leave the overlay in the visible state is ignored,
        // and the action stays pending.
        if (transition.Get() == nullptr || transition->GetCurrentState() != "visible") return;
        // The action is taken out of the handler before it runs, so a second end of animation
        // finds it empty and cannot run it twice. The explicit null is needed because a moved-from
        // function need not be empty.
        Action run = std::move(complete);
        complete = nullptr;
        if (run) run();
        transition->animationEnded.Clear();
        Wait(0.2f, [this] {
            if (transition.Get() != nullptr) transition->Show("hidden");
        });
    };
}

void GameController::Wait(float f, Action complete) { StartRoutine(WaitRoutine(f, std::move(complete))); }

// The action is taken by value, so it lives in the routine's frame through the wait, after the
// caller's own copy is gone.
engine::Routine GameController::WaitRoutine(float seconds, Action complete) {
    co_await engine::WaitForSeconds(seconds);
    if (complete) complete();
}

// Enters the map after start-up, called from the loading screen's play hook. Returns from a match
// do not come through here; they use SwitchToMap and its relatives.
void GameController::ToMap() {
    // The first call sets _isloadingGame below, and that makes later calls return here instead of
    // loading the energy data and missions a second time.
    if (_isloadingGame) {
        engine::Log::Warning("GameController: ToMap after the map was entered; ignored");
        return;
    }
    _isMap = true;
    _isloadingGame = true;
    if (_systemMessage.Get() != nullptr) _systemMessage->Init();
    if (_services.loadEnergyData) _services.loadEnergyData();
    if (_services.initMissions) _services.initMissions();
    UpdateHud();
    // The map's music (muted by the music switch when the player turned it off).
    engine::SoundManager::PlayMusic(kMapMusic);
}

// ---- Matches ---------------------------------------------------------------------

void GameController::WireQuiz() {
    // InitWindow may have failed to fetch the quiz screen; there is then nothing to wire.
    if (_quizPlaying.Get() == nullptr) return;
    quiz::QuizScreenServices services = _quizPlaying->Services();
    // The three ways to leave the screen: to the map, to the map with the inventory open, and to
    // the map with the missions window open.
    services.switchToMap = [this](bool isWin) { SwitchToMap(isWin); };
    services.reloadMap = [this] { ReloadMap(); };
    services.openMission = [this] { OpenMission(); };
    services.enableFade = [this](bool on) { EnableFade(on); };
    services.showTransitionReverse = [this](std::function<void()> complete) { ShowTransitionReverse(std::move(complete)); };
    services.mapHasStars = [] {
        const map::MapController* controller = map::MapController::Instance();
        return controller != nullptr && controller->GetHasStars();
    };
    services.updateAllLocations = [this] {
        // Goes through _sceneFlow at call time because WireQuiz runs before WireMap fills in that
        // hook; a copy taken here would be empty.
        if (_sceneFlow.updateAllLocations) _sceneFlow.updateAllLocations();
    };
    // What the match reports to the missions, the dueling club and the
    // rating prompt.
    services.missionUpdate = [](quiz::MissionUpdate family, const std::string& kind,
                                const persistence::QuizCompleteData& data, int value) {
        using persistence::MissionType;
        // Three families map by name and whatever is left counts as UseBonusses, so a new family
        // would need its own branch here.
        const MissionType type = family == quiz::MissionUpdate::CorrectAnswer ? MissionType::CorrectAnswer
                                 : family == quiz::MissionUpdate::Quiz        ? MissionType::QuizStatus
                                 : family == quiz::MissionUpdate::Collect     ? MissionType::Collect
                                                                              : MissionType::UseBonusses;
        if (!missions::MatchReports::SendNamed(type, kind, data, value))
            engine::Log::Warning("GameController: the missions have no kind \"" + kind + "\"");
    };
    // Without a missions controller the screen is told there are no missions, and likewise below
    // that none is complete.
    services.missionsExist = [] {
        const missions::MissionsController* controller = missions::MissionsController::Instance();
        return controller != nullptr && controller->CanView();
    };
    services.isMissionComplete = [] {
        const missions::MissionsController* controller = missions::MissionsController::Instance();
        return controller != nullptr && controller->IsCompleteMission();
    };
    services.duelTask = [](persistence::DuelTypeTask task, int value) {
        if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance())
            duel->UpdateTaskValue(task, value);
    };
    // The seats' pictures: put on at the first question, forgotten when the
    // screen clears.
    services.loadAvatars = [] {
        if (dialogs::AvatarController* avatars = dialogs::AvatarController::Instance()) avatars->Load();
    };
    services.clearAvatars = [] {
        if (dialogs::AvatarController* avatars = dialogs::AvatarController::Instance()) avatars->Clear();
    };
    services.rateCheck = [](bool isWin) {
        dialogs::RateController* rate = dialogs::RateController::Instance();
        return rate != nullptr && rate->CheckRate(isWin);
    };
    _quizPlaying->SetServices(std::move(services));
}

void GameController::WireInventory(ui::Hud::Services& services) {
    // Fetches the window anew on each call. GetWindow may throw, which the opener below catches;
    // null means that the window has no inventory component.
    const auto inventory = [] () -> economy::WindowInventory* {
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(economy::WindowInventory::kWindowId);
        return window->GetGameObject().GetComponent<economy::WindowInventory>();
    };
    // Runs when the inventory is opened, not when the HUD is wired. That matters for
    // refreshPlayerPicture, which is copied from _sceneFlow and is filled in only later, by
    // WireMap.
    const auto wire = [this](economy::WindowInventory& dialog) {
        dialog.SetServices({.startMatch = [this] { SwithToQuize(); },
                            .refreshPlayerPicture = _sceneFlow.refreshPlayerPicture,
                            .showTransition = [this](bool show) { ShowTransition(show); },
                            .enableFade = [this](bool on) { EnableFade(on); },
                            .openWindow = [](const std::string& id, const std::string& state) {
                                // Turns a window that cannot be fetched or shown into a false
                                // result, so the inventory can react without handling exceptions.
                                try {
                                    ui::WindowController::Instance()->GetWindow(id)->Show(state);
                                    return true;
                                } catch (const std::exception& e) {
                                    engine::Log::Warning(std::string("GameController: ") + e.what());
                                    return false;
                                }
                            },
                            .updateDuelTasks =
                                [] {
                                    if (missions::DuelingClubController* duel =
                                            missions::DuelingClubController::Instance())
                                        duel->UpdateTaskValue();
                                },
                            .adsForceLoad = [] { platform::AdsAdapter::ForceLoad(); },
                            .adReady = [] { return platform::AdsAdapter::IsReady(); },
                            .showAd = [](std::function<void()> reward) { platform::AdsAdapter::ShowAds(std::move(reward)); },
                            .socialLogin = {},
                            .subscribeMultiplierTimer =
                                [](std::function<void(float)> listener) {
                                    if (missions::MissionsController* controller =
                                            missions::MissionsController::Instance())
                                        controller->Multiplier().AddListener(std::move(listener));
                                },
                            .openDuelingClub = [this] { OpenDuelingClub(); }});
    };
    // The helper lambdas are captured by value because they are locals of this method, while the
    // opener stays with the HUD.
    services.openInventory = [inventory, wire] {
        try {
            economy::WindowInventory* dialog = inventory();
            if (dialog == nullptr) {
                engine::Log::Error("GameController: \"Window:Inventory\" has no WindowInventory");
                return;
            }
            // The services must be in place before Init() runs. They are set only while the
            // dialog's init flag is false, so a dialog that is already initialised keeps the ones
            // it has.
            if (!dialog->init) wire(*dialog);
            dialog->Init();
            if (dialog->_uiWindow) dialog->_uiWindow->Show("visible");
            dialog->UpdateUI();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("GameController: inventory: ") + e.what());
        }
    };
    services.updateInventory = [] {
        ui::WindowController* windows = ui::WindowController::Instance();
        // Checks that the window is open before fetching it, so a refresh does nothing for a
        // closed inventory.
        if (windows == nullptr || !windows->IsWindowOpen(economy::WindowInventory::kWindowId)) return;
        if (auto* dialog = windows->GetWindow(economy::WindowInventory::kWindowId)
                               ->GetGameObject()
                               .GetComponent<economy::WindowInventory>())
            dialog->UpdateUI();
    };
}

// The dueling club, from the inventory's button: its window closes back to
// the inventory as the HUD's Play opens it (refresh, transition, extra try).
void GameController::OpenDuelingClub() {
    try {
        ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(missions::WindowDuelingClub::kWindowId);
        auto* club = window->GetGameObject().GetComponent<missions::WindowDuelingClub>();
        if (club == nullptr) {
            engine::Log::Error("GameController: \"Window:DuelingClub\" has no WindowDuelingClub");
            return;
        }
        // Set on each opening and run later, when the club asks for the inventory; the HUD may be
        // gone by then, so it is checked again.
        club->openInventory = [this] {
            if (Hud.Get() == nullptr) return;
            const ui::Hud::Services& hud = Hud->GetServices();
            if (hud.openInventory) hud.openInventory();
            ShowTransition(true);
            if (hud.loadExtraTry) hud.loadExtraTry();
        };
        // The inventory's backdrop goes with it; the club dims the map itself.
        ShowTransition(false);
        club->Open();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("GameController: the dueling club is not available: ") + e.what());
    }
}

// Values below 0.5 pick the first track, the others the second.
void GameController::PlayMatchMusic() { engine::SoundManager::PlayMusic(engine::Random::Value() < 0.5f ? "Quiz" : "Quiz2"); }

void GameController::SwithToQuize() {
    // Preparing a match takes several seconds of waiting, so a second press of Play can arrive
    // meanwhile; it is ignored here and does not start a second routine.
    if (_matchStarting) {
        engine::Log::Warning("GameController: SwithToQuize while a match is being prepared; ignored");
        return;
    }
    // Set before the routine starts. SwithToQuizeOnUpdate must clear it on every way out, or no
    // further match could be started.
    _matchStarting = true;
    StartRoutine(SwithToQuizeOnUpdate());
}

engine::Routine GameController::SwithToQuizeOnUpdate() {
    // 1
    if (_quizPlaying.Get() != nullptr) _quizPlaying->Init();
    // 2
    while (ui::WindowController::Instance()->IsWindowOpen("Window:Avatars")) co_await engine::WaitForSeconds(0.5);
    // 3
    quiz::QuizController* model = quiz::QuizController::Instance();
    // Without a quiz controller there is no match to prepare, and the flag is released so that a
    // later try is possible.
    if (model == nullptr) {
        _matchStarting = false;
        co_return;
    }
    // Comes before FirstBotsGame() and the two match routines, which work on the state of the same
    // model.
    model->Init();
    // 4
    if (model->FirstBotsGame()) {
        // Matches against bots branch off before the update check, so that check applies to online
        // matches only.
        co_await SwithToQuizeWithBots();
        _matchStarting = false;
        co_return;
    }
    // 5
    dialogs::UpdateAdapter::CheckUpdate();
    while (dialogs::UpdateAdapter::GetUpdateStatus() == dialogs::UpdateStatus::start)
        co_await engine::WaitForSeconds(0.3);
    // An outdated game does not get an online match: the overlay is taken away and the update is
    // offered instead. The check above has to leave the start status first, or this answer would
    // come too early.
    if (dialogs::UpdateAdapter::NeedUpdate()) {
        ShowTransition(false);
        dialogs::UpdateAdapter::UpdateGame();
        _matchStarting = false;
        co_return;
    }
    co_await SwithToQuizeAsyc();
    _matchStarting = false;
}

// Undoes the preparation when no match can follow: both search flags are reset, the quiz screen
// and model are cleared, the overlay and fade are hidden and the HUD comes back. The map itself
// was not disabled yet, so it needs no call here.
void GameController::BackToMapWithoutMatch() {
    _startFindGame = false;
    FindGame = false;
    if (_quizPlaying.Get() != nullptr) _quizPlaying->Clear();
    if (quiz::QuizController* model = quiz::QuizController::Instance()) model->Clear();
    ShowTransition(false);
    EnableFade(false);
    if (HudUIWindow.Get() != nullptr) HudUIWindow->Show("visible");
    UpdateHud();
    _isMap = true;
}

engine::Routine GameController::SwithToQuizeAsyc() {
    // Not null at this point, as SwithToQuizeOnUpdate returns before calling this routine when
    // there is no controller.
    quiz::QuizController* model = quiz::QuizController::Instance();
    if (!_sceneFlow.findGame || !model->CurrentMode) {
        // No matchmaking in this build: nothing is searched and no energy
        // is spent; the player stays on the map.
        engine::Log::Warning("GameController: match " + std::to_string(SaveController::GetQuizCounter() + 1) +
                             " is an online match, and this build has no online matches; back to the map");
        BackToMapWithoutMatch();
        co_return;
    }
    // 1
    _startFindGame = true;
    // From here on the player counts as off the map, though the map stays enabled under the
    // overlay until the quiz screen is shown.
    _isMap = false;
    // Only starts the search. The loop below then waits frame by frame for FindGame to become
    // true, which happens outside this routine; the ways back to the map reset it, so that the
    // next search waits again.
    _sceneFlow.findGame();
    if (HudUIWindow.Get() != nullptr) HudUIWindow->Show("hidden");
    if (transition.Get() != nullptr) transition->Show("visible:findGame");
    // 2
    while (!FindGame) co_await engine::WaitForEndOfFrame();
    // 3
    PlayMatchMusic();
    co_await engine::WaitForSeconds(0.5);
    // 4
    if (_quize.Get() != nullptr) _quize->Show("visible");
    // The quiz screen is shown first and the map disabled after it, both while the overlay is
    // still up.
    if (_sceneFlow.enableMap) _sceneFlow.enableMap(false);
    quiz::BotController::Instance()->InitializedExtraTry();
    if (_quizPlaying.Get() != nullptr) _quizPlaying->CreateQuestion();
    // Hidden only after the first question has been created, so the player does not see the screen
    // being filled.
    ShowTransition(false);
    // Marks the search as over; until here the window controller's provider reports that a game is
    // being looked for.
    _startFindGame = false;
}

// Plays the same sequence as an online match, with a random pause in place of the search and the
// energy taken at the end.
engine::Routine GameController::SwithToQuizeWithBots() {
    // 1
    _isMap = false;
    if (HudUIWindow.Get() != nullptr) HudUIWindow->Show("hidden");
    if (transition.Get() != nullptr) transition->Show("visible:findGame");
    // The pause is drawn between 5 and 8 seconds and shows the same overlay state as a real
    // search.
    co_await engine::WaitForSeconds(engine::Random::Range(5.0f, 8.0f));
    // 2
    quiz::QuizController* model = quiz::QuizController::Instance();
    // The mode gets its data before the music and the connection check, and Init() only after
    // them.
    if (model->CurrentMode) model->CurrentMode->UpdateData("", {});
    PlayMatchMusic();
    co_await engine::WaitForSeconds(0.2);
    // 3
    for (;;) {
        // Holds the match back until the system message window reports that the internet is ready,
        // asking every 0.1 seconds with no limit. Without that window there is nothing to ask, so
        // the loop ends at once.
        if (_systemMessage.Get() == nullptr || _systemMessage->IsReadyInternet()) break;
        co_await engine::WaitForSeconds(0.1);
    }
    if (model->CurrentMode) model->CurrentMode->Init();
    if (_quize.Get() != nullptr) _quize->Show("visible");
    if (_sceneFlow.enableMap) _sceneFlow.enableMap(false);
    quiz::BotController::Instance()->InitializedExtraTry();
    if (_quizPlaying.Get() != nullptr) _quizPlaying->CreateQuestion();
    ShowTransition(false);
    // One energy is taken, and only after the match is on screen: with 5 left, 4 is passed on.
    // Without a timer controller none is taken.
    if (economy::TimerController* timers = economy::TimerController::Instance())
        timers->UpdateEnergy(SaveController::GetEnergy() - 1);
}

// The false asks for the overlay to be hidden at the end, because the player stays on the map.
void GameController::SwitchToMap(bool isWin) { StartRoutine(SwitchToMapAsyc(false, isWin)); }

void GameController::ReloadMap() { StartRoutine(ReloadMapAsyc()); }

void GameController::OpenMission() { StartRoutine(OpenMissionAsyc()); }

// The part shared by all returns from a match. The map is enabled before its locations are
// refreshed and its camera aimed, and the callers set _isMap themselves once their own steps are
// done.
void GameController::LeaveQuizScreen() {
    if (_quize.Get() != nullptr) _quize->Show("hidden");
    if (_sceneFlow.enableMap) _sceneFlow.enableMap(true);
    if (_quizPlaying.Get() != nullptr) _quizPlaying->Clear();
    if (HudUIWindow.Get() != nullptr) HudUIWindow->Show("visible");
    UpdateHud();
    if (_sceneFlow.updateAllLocations) _sceneFlow.updateAllLocations();
    if (_sceneFlow.updateCamera) _sceneFlow.updateCamera();
}

engine::Routine GameController::SwitchToMapAsyc(bool EnableTransition, bool isWin) {
    // 1
    FindGame = false;
    // Covers the screen and allows 0.1 seconds before the quiz screen is swapped for the map
    // beneath it.
    ShowTransition(true);
    co_await engine::WaitForSeconds(0.1);
    // 2
    LeaveQuizScreen();
    // With EnableTransition true the overlay stays up for the window that opens next; with false
    // the map is uncovered.
    ShowTransition(EnableTransition);
    if (_sceneFlow.showRateWindow) _sceneFlow.showRateWindow(isWin);
    _isMap = true;
}

engine::Routine GameController::ReloadMapAsyc() {
    // Returns to the map with the overlay left on, as it is when the inventory is opened with
    // Play, and passes false as the match result. The inventory is opened only after this has
    // finished.
    co_await SwitchToMapAsyc(true, false);
    if (Hud.Get() != nullptr && Hud->GetServices().openInventory) Hud->GetServices().openInventory();
}

engine::Routine GameController::OpenMissionAsyc() {
    // 1
    FindGame = false;
    // Unlike SwitchToMapAsyc, this way back hides the overlay from the start, and it does not call
    // the rating prompt.
    ShowTransition(false);
    co_await engine::WaitForSeconds(0.1);
    // 2
    LeaveQuizScreen();
    if (_sceneFlow.initMissionsWindow) _sceneFlow.initMissionsWindow();
    // A missing window is only logged, so _isMap is still set below and the player ends up on the
    // map.
    try {
        ui::WindowController::Instance()->GetWindow("Window:Missions")->Show("visible");
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("GameController: the missions window is not available: ") + e.what());
    }
    _isMap = true;
}

// ---- Pause and resume ------------------------------------------------------------

void GameController::RunGuarded(const char* report, const std::function<void()>& step) {
    // An empty step is an optional hook that was not provided, and it is skipped without a report.
    if (!step) return;
    // Catches here, per step, so that one failing step does not stop those after it; the error
    // goes to the log and to analytics under the given name.
    try {
        step();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(report) + ": " + e.what());
        platform::AnalyticController::SendError(report, std::string(e.what()));
    }
}

void GameController::OnApplicationPause() {
    // The time hook runs before the save check, and the check still runs if the hook fails.
    RunGuarded("OnApplicationPause SetTime", _services.setTime);
    RunGuarded("OnApplicationPause CheckSave", [] { SaveController::CheckSave(); });
}

void GameController::OnApplicationResume() {
    // The three hooks run in this order, each guarded by itself, and the save is checked last,
    // after they have had their chance to change it.
    RunGuarded("OnApplicationPause CheckIntentAndroid", _services.checkIntent);
    RunGuarded("OnApplicationPause CheckPlayer", _services.checkPlayer);
    RunGuarded("OnApplicationPause TimeManager Pause", _services.timersPause);
    RunGuarded("OnApplicationPause CheckSave", [] { SaveController::CheckSave(); });
}

}  // namespace shell
