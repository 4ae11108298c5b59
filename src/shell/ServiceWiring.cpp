// ServiceWiring: the start-up services of this build.
#include "shell/ServiceWiring.h"

#include "dialogs/LocalizeAdapter.h"
#include "dialogs/UpdateAdapter.h"
#include "economy/CollectionController.h"
#include "economy/RewardController.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "engine/Application.h"
#include "online/FacebookController.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseController.h"
#include "online/LoginAdapter.h"
#include "online/UiRefresh.h"
#include "core/TaskController.h"
#include "shell/GameController.h"
#include "missions/MatchReports.h"
#include "missions/MissionsController.h"
#include "missions/DuelingClubController.h"
#include "missions/WindowMissions.h"
#include "engine/Log.h"
#include "ui/WindowController.h"
#include "quiz/QuizController.h"

namespace shell {
namespace {

using online::FireBaseController;

template <class F>
auto WithCloud(F f) {
    return [f] {
        if (FireBaseController* cloud = FireBaseController::Instance()) f(*cloud);
    };
}

template <class F>
auto AskCloud(F f, decltype(f(std::declval<FireBaseController&>())) fallback) {
    return [f, fallback] {
        FireBaseController* cloud = FireBaseController::Instance();
        return cloud != nullptr ? f(*cloud) : fallback;
    };
}

// ---- Missions, star catcher and dueling club ---------------------------------------
void ConnectMissions(StartupServices& s) {
    using missions::MissionsController;
    s.initMissions = [] {
        if (MissionsController* missions = MissionsController::Instance()) missions->Init();
    };
    s.isCompleteMissions = [] {
        const MissionsController* missions = MissionsController::Instance();
        return missions != nullptr && missions->IsCompleteMissions();
    };
    s.missionsAddNew = [] {
        const MissionsController* missions = MissionsController::Instance();
        return missions != nullptr && missions->isAddNew();
    };
    s.openMissions = [] {
        try {
            ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(missions::WindowMissions::kWindowId);
            if (window == nullptr) return;
            if (auto* missionsWindow = window->GetGameObject().GetComponent<missions::WindowMissions>())
                missionsWindow->Open();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Missions window: ") + e.what());
        }
    };
    s.initDuelingClub = [] {
        if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance()) duel->Init();
    };
}

void ConnectMissionHooks(GameController& controller) {
    if (missions::MissionsController* missions = missions::MissionsController::Instance()) {
        missions->SetUpdateHud([&controller] { controller.ForceUpdateUI = true; });
        missions->showTransitionReverse = [&controller](std::function<void()> complete) {
            controller.ShowTransitionReverse(std::move(complete));
        };
    }
    if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance())
        duel->SetUpdateHud([&controller] { controller.ForceUpdateUI = true; });
    if (quiz::QuizController* match = quiz::QuizController::Instance()) {
        quiz::QuizHooks hooks = match->Hooks();
        hooks.winningStreak = [](const persistence::QuizCompleteData& data, int value) {
            missions::MatchReports::WinningStreak(data, value);
        };
        hooks.duelCorrectAnswer = [](bool isTrue) {
            if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance())
                duel->UpdateTaskValue(persistence::DuelTypeTask::CorrectAnswer, isTrue ? 1 : 0);
        };
        match->SetHooks(std::move(hooks));
    }
}
// ---------------------------------------------------------------------------------------

}  // namespace

StartupServices ConnectServices() {
    StartupServices s;
    s.cloud.isDone = AskCloud([](FireBaseController& c) { return c.IsInitFireBase(); }, false);
    s.cloud.start = WithCloud([](FireBaseController& c) { c.InitFireBase(); });
    s.cloud.status = AskCloud([](FireBaseController& c) { return c.GetFireBaseStatus(); }, core::TaskStatus::NonStart);
    s.userData.isDone = AskCloud([](FireBaseController& c) { return c.IsLoadData(); }, false);
    s.userData.start = WithCloud([](FireBaseController& c) { c.InitUserData(); });
    s.userData.status =
        AskCloud([](FireBaseController& c) { return c.GetInitUserDataStatus(); }, core::TaskStatus::NonStart);
    s.serverTime.isDone = AskCloud([](FireBaseController& c) { return c.IsLoadServerTime(); }, false);
    s.serverTime.start = WithCloud([](FireBaseController& c) { c.LoadServerTime(); });
    s.serverTime.status =
        AskCloud([](FireBaseController& c) { return c.GetServerTimeStatus(); }, core::TaskStatus::NonStart);

    s.initializeAuth = [] { online::FireBaseAuthController::InitializeFirebase(); };
    s.anonymousLogin = [] { online::FireBaseAuthController::AnoymousLogin(); };
    s.authStatus = [] { return online::FireBaseAuthController::GetStatus(); };

    s.initSocial = [] {
        if (online::FacebookController* social = online::FacebookController::Instance()) {
            social->Init();
            if (core::TaskController* tasks = core::TaskController::Instance()) tasks->AddLoadTask(*social);
        }
        online::LoginAdapter::Init();
    };
    s.initLanguage = [] {
        if (dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance()) language->InitLanguage();
    };
    s.createRewards = [] {
        if (economy::RewardController* rewards = economy::RewardController::Instance()) rewards->Create();
    };
    s.initCollections = [] {
        if (economy::CollectionController* collections = economy::CollectionController::Instance()) {
            collections->LoadAuthored(engine::Application::AssetsPath() / "templates");
            collections->Init();
        }
    };
    s.loadEnergyData = [] {
        if (economy::TimerController* timers = economy::TimerController::Instance()) timers->LoadEnergyData();
    };
    s.timersPause = [] {
        if (economy::TimerManager* timers = economy::TimerManager::Instance()) timers->Pause();
    };
    s.checkLink = [] { online::FireBaseAuthController::CheckLink(); };
    s.setTime = WithCloud([](FireBaseController& c) { c.SetTime(); });
    s.checkPlayer = WithCloud([](FireBaseController& c) { c.CheckPlayer(); });
    ConnectMissions(s);
    return s;
}

void ConnectControllerHooks(GameController& controller) {
    online::UiRefresh::Set([&controller] { controller.ForceUpdateUI = true; });
    if (economy::TimerController* timers = economy::TimerController::Instance())
        timers->SetUpdateHud([&controller] { controller.UpdateHud(); });
    if (FireBaseController* cloud = FireBaseController::Instance())
        cloud->SetUpdateCheckHook({.SetData = [](const nlohmann::json& value) { dialogs::UpdateAdapter::SetData(value); },
                                   .ChangeStatus = [] { dialogs::UpdateAdapter::ChangeStatus(); }});
    dialogs::UpdateAdapter::SetConfigReader([] {
        FireBaseController* cloud = FireBaseController::Instance();
        if (cloud == nullptr || cloud->GetCore() == nullptr) return false;
        cloud->CheckUpdate(dialogs::UpdateAdapter::GetField());
        return true;
    });
    ConnectMissionHooks(controller);
}

}  // namespace shell
