// GameController: start-up, the map entry, transitions, pause and resume.
#include "shell/GameController.h"

#include <exception>

#include "dialogs/Registration.h"
#include "dialogs/RateController.h"
#include "dialogs/StoreLauncher.h"
#include "dialogs/UpdateAdapter.h"
#include "dialogs/WindowSettings.h"
#include "economy/CounterListeners.h"
#include "economy/EconomyBehaviours.h"
#include "economy/TimerController.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/NetworkReachability.h"
#include "engine/RoutineWaits.h"
#include "engine/SoundManager.h"
#include "online/FacebookController.h"
#include "online/LoginAdapter.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "core/CustomInputManager.h"
#include "core/GameConfig.h"
#include "core/TaskController.h"
#include "ui/EffectController.h"
#include "ui/TemplateLoader.h"
#include "ui/WindowRegistryFile.h"

namespace shell {
namespace {

using core::TaskStatus;
using persistence::SaveController;

constexpr int kLoadTimeout = 10;  // seconds field of a start-up step's span
constexpr const char* kMapMusic = "MobileScene";

std::int64_t Now() { return engine::Clock::UtcNowMilliseconds(); }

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

int GameController::SecondsField(std::int64_t fromMs, std::int64_t toMs) {
    return static_cast<int>(((toMs - fromMs) / 1000) % 60);
}

int GameController::ElapsedSeconds() const { return SecondsField(LoadTime, Now()); }

bool GameController::IsActivateLoadingMenu() const {
    if (_LoadingWindow.Get() == nullptr) return false;
    engine::GameObject& screen = _LoadingWindow->GetGameObject();
    return screen.ChildCount() > 0 && screen.Child(0).ActiveInHierarchy();
}

// ---- Wake-up -----------------------------------------------------------------

void GameController::Start() { WakeUp(); }

void GameController::WakeUp() {
    engine::Engine::Current().SetTargetFrameRate(60);
    _isMap = false;
    if (BundleVersion == 0) BundleVersion = engine::Application::BuildNumber();
    if (_services.previewLanguage) _services.previewLanguage();
    WireDialogs();
    BuildScreens();
    WireBackKey();
    if (_LoadingWindow.Get() != nullptr) {
        _LoadingWindow->Init();
        _LoadingWindow->LoadingStart();
    }
    engine::SoundManager::MuteAll(true);
    startD = Now();
    StartRoutine(LoadSave());
}

void GameController::WireDialogs() {
    ui::WindowController& windows = *ui::WindowController::Instance();
    windows.SetDeviceType(_DeviceType);
    windows.SetLoadingMenuProvider([this] { return IsActivateLoadingMenu(); });
    windows.SetStartFindGameProvider([this] { return _startFindGame; });
    dialogs::RegisterBehaviours(windows.Builder());
    economy::RegisterEconomyBehaviours(windows.Builder());
    dialogs::UpdateAdapter::SetBundleVersion(BundleVersion);
    dialogs::UpdateAdapter::SetIsLoadingGameProvider([this] { return _isloadingGame; });
    dialogs::UpdateAdapter::SetUpdateNotice([this] {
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
    const auto build = [&](const char* name) -> engine::GameObject* {
        for (const ui::WindowRegistryEntry& screen : registry.screens) {
            if (screen.id != name) continue;
            const std::string& file = _DeviceType == ui::DeviceType::TV && !screen.tv.empty() ? screen.tv : screen.phone;
            ui::TemplatePtr tree = ui::TemplateLoader::LoadOrLog(folder / file);
            return tree ? &windows.Builder().Instantiate(*tree, windows.Layer(screen.parent)) : nullptr;
        }
        engine::Log::Error(std::string("GameController: no screen '") + name + "' in the window registry");
        return nullptr;
    };
    if (engine::GameObject* loading = build("loadingScreen")) {
        _LoadingWindow = loading->GetComponent<dialogs::WindowLoadingScreen>();
        if (_LoadingWindow.Get() == nullptr) _LoadingWindow = &loading->AddComponent<dialogs::WindowLoadingScreen>();
        _LoadingWindow->SetHooks({.play = [this] {
                                      ShowTransition(false);
                                      ToMap();
                                  },
                                  .isLogin = [] { return online::LoginAdapter::IsLogin(); },
                                  .isSocialLoggedIn = [] { return SocialLoggedIn(); },
                                  .socialLogin = [] { SocialLogIn(); }});
    }
    if (engine::GameObject* overlay = build("transition")) {
        transition = overlay->GetComponent<ui::UIWindow>();
        if (transition.Get() != nullptr) transition->Create();
    }
}

void GameController::WireBackKey() {
    core::CustomInputManager& input = *core::CustomInputManager::Instance();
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
    SendLoadStatus(p);
    ProgressBar(p);
}

// ---- The start-up routine ------------------------------------------------------

engine::Routine GameController::LoadSave() {
    StartupContext context;
    // 1
    co_await CheckStartInternet();
    // 2
    persistence::Misc::LoadData();
    if (_services.initSocial) _services.initSocial();
    engine::Log::Info("------InitFirebase------");
    co_await InitFirebase();
    // 3
    co_await online::LoginAdapter::IOSATT();
    // 4
    Progress(0.2f);
    Progress(0.3f);
    Progress(0.4f);
    SaveController::Load();
    engine::Log::Info("-----Save load----");
    // 5
    while (!SaveController::IsLoad()) co_await engine::WaitForSeconds(0.1);
    // 6
    Progress(0.45f);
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
    if (HudUIWindow.Get() != nullptr) HudUIWindow->Show("visible");
    if (Hud.Get() != nullptr) Hud->UpdateHud();
    co_await engine::WaitForSeconds(0.1);
    // 9
    Progress(0.9f);
    if (_services.initNotifications) _services.initNotifications();
    engine::Log::Info("------LoadServerTime------");
    co_await LoadServerTime();
    // 10
    FinishStartup();
}

void GameController::PrepareAfterLoad(StartupContext& context) {
    dialogs::UpdateAdapter::Initialized();
    engine::Log::Info("Save load Complete");
    engine::SoundManager::SetMusicMuted(!SaveController::GetSound());
    engine::SoundManager::SetEffectsMuted(!SaveController::GetSoundSFX());
    if (_services.initLanguage) _services.initLanguage();
    if (_services.createRewards) _services.createRewards();
    ui::WindowController::Instance()->Init();
    InitWindow();
    if (ui::EffectController* effects = ui::EffectController::Instance()) effects->Init();
    if (_services.initCollections) _services.initCollections();
    context.initUserData = InitUserData();
}

void GameController::FinishStartup() {
    SendLoadStatus(1.0f);
    UpdateHud();
    if (_LoadingWindow.Get() != nullptr) _LoadingWindow->LoadingComplete();
    if (core::TaskController* tasks = core::TaskController::Instance()) tasks->Clear();
    platform::AnalyticController::SendLoadTimer(static_cast<float>(SecondsField(startD, Now())));
    _startupComplete = true;
    engine::Log::Info("GameController: start-up complete");
    if (_afterStartup) _afterStartup();
}

engine::Routine GameController::CheckStartInternet() {
    ProgressBar(0.05f);
    while (!engine::NetworkReachability::IsReachable()) co_await engine::WaitForSeconds(0.1);
}

engine::Routine GameController::InitFirebase() {
    const StartupServices::Request& cloud = _services.cloud;
    if (cloud.Done()) co_return;
    ProgressBar(0.1f);
    SendLoadStatus(0.1f);
    LoadTime = Now();
    cloud.Start();
    while (cloud.Status() == TaskStatus::Start) {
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

engine::Routine GameController::InitAutorize(StartupContext& context, bool IsAnonymously) {
    if (_services.userData.Done()) co_return;
    Progress(0.5f);
    LoadTime = Now();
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
        co_await engine::WaitForSeconds(0.2);
    }
    Progress(0.55f);
    if (_services.cloud.Status() == TaskStatus::Complete) {
        engine::Log::Info("Complete");
        engine::Log::Info("------InitUserData------");
        if (context.initUserData.Done() && !_services.userData.Done()) {
            // The shared request ended without the data (it failed before):
            // ask again, or start-up would wait for data never requested.
            co_await InitUserData();
        } else {
            co_await context.initUserData;
        }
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
    if (_services.cloud.Status() == TaskStatus::Fail) {
        co_await engine::WaitForSeconds(0.2);
        engine::Log::Info("Fail");
        co_await InitAutorize(context, true);
    }
}

engine::Routine GameController::InitUserData() {
    const StartupServices::Request& userData = _services.userData;
    if (userData.Done()) co_return;
    Progress(0.6f);
    userData.Start();
    LoadTime = Now();
    while (userData.Status() == TaskStatus::Start) {
        if (ElapsedSeconds() > kLoadTimeout) {
            engine::Log::Info("Reload");
            co_await InitUserData();
        }
        co_await engine::WaitForSeconds(0.2);
    }
}

engine::Routine GameController::LoadServerTime() {
    const StartupServices::Request& serverTime = _services.serverTime;
    if (serverTime.Done()) co_return;
    Progress(0.91f);
    serverTime.Start();
    LoadTime = Now();
    while (serverTime.Status() == TaskStatus::Start) {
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
    _fadeWindow = windows.GetWindow("Window:Fade");
    _fadeWindow->Create();
    HudUIWindow = windows.GetWindow("Window:Menu");
    Hud = HudUIWindow->GetGameObject().GetComponent<ui::Hud>();
    if (Hud.Get() == nullptr) Hud = &HudUIWindow->GetGameObject().AddComponent<ui::Hud>();
    ui::UIWindow* message = windows.GetWindow("Window:SystemMessage");
    message->Create();
    _systemMessage = message->GetGameObject().GetComponent<dialogs::WindowSystemMessage>();
    if (_systemMessage.Get() == nullptr)
        _systemMessage = &message->GetGameObject().AddComponent<dialogs::WindowSystemMessage>();
    _systemMessage->SetHooks({.isLoadingGame = [this] { return _isloadingGame; },
                              .isMap = [this] { return _isMap; },
                              .isStartQuiz = {},
                              .stopGame = {},
                              .kickPlayer = {}});
    WireHud();
    Hud->Init();
}

void GameController::WireHud() {
    ui::Hud::Services services = Hud->GetServices();
    services.forceUpdateUI = [this] { return ForceUpdateUI; };
    services.clearForceUpdateUI = [this] { ForceUpdateUI = false; };
    services.forceUpdateUIDelay = [this] { return ForceUpdateUIDelay; };
    services.clearForceUpdateUIDelay = [this] { ForceUpdateUIDelay = false; };
    services.showTransition = [this](bool show) { ShowTransition(show); };
    services.showTransitionReverse = [this](std::function<void()> complete) { ShowTransitionReverse(std::move(complete)); };
    services.enableFade = [this](bool on) { EnableFade(on); };
    services.updateLoadingFB = [this] { UpdateLoadingFB(); };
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
    WireSettings(services);
    Hud->SetServices(std::move(services));
}

void GameController::WireSettings(ui::Hud::Services& services) {
    // The settings window is made hidden with the HUD and kept.
    ui::UIWindow* window = nullptr;
    try {
        window = ui::WindowController::Instance()->GetWindow(dialogs::WindowSettings::kWindowId);
        window->Create();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("GameController: settings window: ") + e.what());
        return;
    }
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

void GameController::UpdateLoadingFB() {
    if (_LoadingWindow.Get() != nullptr) _LoadingWindow->UpdateFB();
}

void GameController::UpdateHud() {
    if (Hud.Get() != nullptr) Hud->UpdateHud();
}

void GameController::EnableFade(bool isOn) {
    if (_fadeWindow.Get() != nullptr) _fadeWindow->Show(isOn ? "visible" : "hidden");
}

void GameController::ShowTransition(bool isShow) {
    if (transition.Get() == nullptr) return;
    transition->animationEnded.Clear();
    transition->Show(isShow ? "visible" : "hidden");
}

void GameController::ShowTransitionReverse(Action complete) {
    if (transition.Get() == nullptr) return;
    transition->Show("visible");
    transition->animationEnded = [this, complete = std::move(complete)]() mutable {
        if (transition.Get() == nullptr || transition->GetCurrentState() != "visible") return;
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

engine::Routine GameController::WaitRoutine(float seconds, Action complete) {
    co_await engine::WaitForSeconds(seconds);
    if (complete) complete();
}

void GameController::ToMap() {
    if (_isloadingGame) {
        engine::Log::Warning("GameController: ToMap after the map was entered; ignored");
        return;
    }
    _isMap = true;
    _isloadingGame = true;
    if (_systemMessage.Get() != nullptr) _systemMessage->Init();
    if (_services.loadEnergyData) _services.loadEnergyData();
    UpdateHud();
    // The map's music (muted by the music switch when the player turned it off).
    engine::SoundManager::PlayMusic(kMapMusic);
}

// ---- Pause and resume ------------------------------------------------------------

void GameController::RunGuarded(const char* report, const std::function<void()>& step) {
    if (!step) return;
    try {
        step();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(report) + ": " + e.what());
        platform::AnalyticController::SendError(report, std::string(e.what()));
    }
}

void GameController::OnApplicationPause() {
    RunGuarded("OnApplicationPause SetTime", _services.setTime);
    RunGuarded("OnApplicationPause CheckSave", [] { SaveController::CheckSave(); });
}

void GameController::OnApplicationResume() {
    RunGuarded("OnApplicationPause CheckIntentAndroid", _services.checkIntent);
    RunGuarded("OnApplicationPause CheckPlayer", _services.checkPlayer);
    RunGuarded("OnApplicationPause TimeManager Pause", _services.timersPause);
    RunGuarded("OnApplicationPause CheckSave", [] { SaveController::CheckSave(); });
}

}  // namespace shell
