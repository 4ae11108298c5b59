// ServiceWiring: the start-up services of this build.
#include "shell/ServiceWiring.h"

#include <cstdio>


#include "dialogs/LocalizeAdapter.h"
#include "dialogs/UpdateAdapter.h"
#include "economy/CollectionController.h"
#include "economy/RewardController.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "online/FacebookController.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseController.h"
#include "online/LoginAdapter.h"
#include "online/UiRefresh.h"
#include "quiz/QuizController.h"
#include "quiz/QuizPlayingField.h"
#include "core/TaskController.h"
#include "shell/GameController.h"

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
    return s;
}

namespace {

// The match model's calls upwards: the game controller learns that the
// questions are ready; the cloud layer forgets the local answer of the
// last question. Bots' pictures: until the avatar controller exists the
// seat shows the bot picture of the strategy's index ("bot_00" …). There
// is no online match mode in this build (createOnlineMode stays empty).
void ConnectQuizHooks(GameController& controller) {
    quiz::QuizController* model = quiz::QuizController::Instance();
    if (model == nullptr) return;
    quiz::QuizHooks hooks;
    hooks.questionsReady = [&controller] { controller.FindGame = true; };
    hooks.resetCloudAnswer = [] {
        FireBaseController* cloud = FireBaseController::Instance();
        if (cloud != nullptr && cloud->GetCore() != nullptr) cloud->GetCore()->isPlayerAnswer = false;
    };
    hooks.botAvatar = [&controller](const std::string& id, int avatarIndex, const std::string& frame) {
        quiz::QuizPlayingField* screen = controller.QuizScreen();
        if (screen == nullptr) return;
        char sprite[16];
        std::snprintf(sprite, sizeof sprite, "bot_%02d", ((avatarIndex % 20) + 20) % 20);
        screen->SetUserIcon(id, sprite, frame);
    };
    model->SetHooks(std::move(hooks));
}

// The running match as the pause snapshot sees it.
void ConnectMatchPause(GameController& controller) {
    FireBaseController* cloud = FireBaseController::Instance();
    if (cloud == nullptr) return;
    const auto screen = [&controller] { return controller.QuizScreen(); };
    cloud->GetMatchPause().SetHooks(
        {.findGame = [&controller] { return controller.FindGame; },
         .currentQuestionCount = [] { return quiz::QuizController::Instance()->CurrentQuestionCount(); },
         .usersInGame = [screen] { return screen() != nullptr ? screen()->GetUsersInGame() : 0; },
         .startGame = [] { return quiz::QuizController::Instance()->GetStartGame(); },
         .kickLocalPlayer = [screen] {
             if (screen() != nullptr) screen()->Kick(quiz::QuizController::LocalPlayerId());
         },
         .recordMissedAnswer = [screen](double end, int question) {
             const std::string me = quiz::QuizController::LocalPlayerId();
             quiz::QuizController::Instance()->SetUser(me, end, question, false, false);
             if (screen() != nullptr) screen()->Answer(me, false);
         },
         .restartQuestionClock = [screen](double start) {
             if (screen() != nullptr) screen()->UpdateTimer(start, false, false);
         }});
}

}  // namespace

void ConnectControllerHooks(GameController& controller) {
    ConnectQuizHooks(controller);
    ConnectMatchPause(controller);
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
}

}  // namespace shell
