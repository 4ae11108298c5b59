// ServiceWiring: the start-up services of this build.
#include "shell/ServiceWiring.h"

#include "console/CustomConsole.h"
#include "console/Registration.h"
#include "core/TaskController.h"
#include "dialogs/AvatarAdapter.h"
#include "dialogs/AvatarController.h"
#include "dialogs/LocalizeAdapter.h"
#include "dialogs/RateController.h"
#include "dialogs/UpdateAdapter.h"
#include "dialogs/WindowAd.h"
#include "dialogs/WindowSettings.h"
#include "economy/CollectionController.h"
#include "economy/RewardController.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "missions/DuelingClubController.h"
#include "missions/MatchReports.h"
#include "missions/MissionsController.h"
#include "missions/WindowMissions.h"
#include "offers/OfferController.h"
#include "offers/Registration.h"
#include "online/AdminRewardController.h"
#include "online/FacebookController.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseController.h"
#include "online/LoginAdapter.h"
#include "online/UiRefresh.h"
#include "persistence/SaveController.h"
#include "platform/AdsController.h"
#include "platform/NotificationController.h"
#include "quiz/FireBaseMode.h"
#include "quiz/QuizController.h"
#include "quiz/QuizPlayingField.h"
#include "shell/GameController.h"
#include "tutorial/TutorialController.h"
#include "ui/WindowController.h"

namespace shell {
namespace {

using online::FireBaseController;

// Turns an action on the cloud controller into a start-up slot. The controller is looked up when
// the slot is called, not when it is built, so wiring may run before the instance exists. Without
// an instance the call does nothing.
template <class F>
auto WithCloud(F f) {
    return [f] {
        if (FireBaseController* cloud = FireBaseController::Instance()) f(*cloud);
    };
}

// The asking counterpart of WithCloud: returns the answer of f, or the fallback when there is no
// cloud controller. The fallback's type is the return type of f, so the two branches agree and an
// unsuitable fallback fails to compile. For example, AskCloud over IsLoadData with false yields a
// slot that answers false until the controller exists.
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
    // Without a missions controller the answer is false, so a caller can't tell "no missions part"
    // from "missions still open". The same holds for missionsAddNew below.
    s.isCompleteMissions = [] {
        const MissionsController* missions = MissionsController::Instance();
        return missions != nullptr && missions->IsCompleteMissions();
    };
    s.missionsAddNew = [] {
        const MissionsController* missions = MissionsController::Instance();
        return missions != nullptr && missions->isAddNew();
    };
    // Opens the window through its own component rather than by a plain Show. A window that isn't
    // found, or that lacks the component, is skipped silently. A standard exception from the
    // lookup or from Open is logged here and does not reach the caller.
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

// Adds the missions' and the duel's callbacks to hooks that already exist. It must run after
// ConnectQuizHooks, because that function installs a fresh QuizHooks table and would wipe the two
// slots set here. The lambdas keep a reference to the controller, so it has to outlive these
// singletons' use of them.
void ConnectMissionHooks(GameController& controller) {
    if (missions::MissionsController* missions = missions::MissionsController::Instance()) {
        // Sets a flag instead of calling UpdateHud directly, so the missions code does not redraw
        // the HUD from inside its own update.
        missions->SetUpdateHud([&controller] { controller.ForceUpdateUI = true; });
        missions->showTransitionReverse = [&controller](std::function<void()> complete) {
            controller.ShowTransitionReverse(std::move(complete));
        };
    }
    if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance())
        duel->SetUpdateHud([&controller] { controller.ForceUpdateUI = true; });
    if (quiz::QuizController* match = quiz::QuizController::Instance()) {
        // SetHooks replaces the whole table, so the current one is copied, extended and written
        // back. Starting from an empty QuizHooks here would drop questionsReady, resetCloudAnswer
        // and the online mode.
        quiz::QuizHooks hooks = match->Hooks();
        hooks.winningStreak = [](const persistence::QuizCompleteData& data, int value) {
            missions::MatchReports::WinningStreak(data, value);
        };
        // Wrong answers are reported too, with the value 0, so the duel task hears of both
        // outcomes: a right answer passes 1, a wrong one 0.
        hooks.duelCorrectAnswer = [](bool isTrue) {
            if (missions::DuelingClubController* duel = missions::DuelingClubController::Instance())
                duel->UpdateTaskValue(persistence::DuelTypeTask::CorrectAnswer, isTrue ? 1 : 0);
        };
        match->SetHooks(std::move(hooks));
    }
}
// ---------------------------------------------------------------------------------------

}  // namespace

// Builds the table by value and touches no controller beyond storing lambdas. The offer slots
// initOffers and showOffers are not filled here; ConnectOffers adds them to the copy held by the
// game controller. The result therefore has to be passed to Configure before
// ConnectControllerHooks runs, or a later Configure would overwrite those two slots.
StartupServices ConnectServices() {
    StartupServices s;
    // The cloud, the user data and the server time share one pattern: isDone asks for the finished
    // state, start issues the request, and status tells how far the request has come. With no
    // cloud controller they read as not done and NonStart, and start has no effect.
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

    // The social SDK starts once; it is not a queued load task (the queue
    // would start it again at every failed status until start-up ends).
    s.initSocial = [] {
        if (online::FacebookController* social = online::FacebookController::Instance()) social->Init();
        // Runs even when there is no social controller, since it stands outside the condition
        // above.
        online::LoginAdapter::Init();
    };
    s.previewLanguage = [] {
        if (dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance()) language->PreviewDeviceLanguage();
    };
    s.initLanguage = [] {
        if (dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance()) language->InitLanguage();
    };
    s.createRewards = [] {
        if (economy::RewardController* rewards = economy::RewardController::Instance()) rewards->Create();
    };
    s.initCollections = [] {
        if (economy::CollectionController* collections = economy::CollectionController::Instance()) {
            // The authored collections are loaded from the templates folder under the assets path
            // before Init, so Init runs with them already in place.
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
    s.initAds = [] { platform::AdsAdapter::Init(); };
    s.initNotifications = [] {
        if (platform::NotificationController* reminders = platform::NotificationController::Instance()) {
            // The hooks go in before Init, so the reminders can already ask whether the save and
            // the cloud data are loaded while they initialise. Both are questions asked at call
            // time; their answers may change from false to true as start-up goes on.
            reminders->SetHooks({.isSaveLoaded = [] { return persistence::SaveController::IsLoad(); },
                                 .isCloudDataLoaded = AskCloud([](FireBaseController& c) { return c.IsLoadData(); }, false)});
            reminders->Init();
        }
    };
    s.checkIntent = [] {
        if (platform::NotificationController* reminders = platform::NotificationController::Instance())
            reminders->CheckIntentAndroid();
    };
    s.setTime = WithCloud([](FireBaseController& c) { c.SetTime(); });
    s.checkPlayer = WithCloud([](FireBaseController& c) { c.CheckPlayer(); });
    ConnectMissions(s);
    return s;
}

namespace {

// The match model's calls upwards: the game controller learns that the
// questions are ready; the cloud layer forgets the local answer of the
// last question. Bots' pictures go to the avatar controller, which puts
// them on the seats at the first question. The online match mode is added
// by ConnectOnlineMatch.
void ConnectQuizHooks(GameController& controller) {
    quiz::QuizController* model = quiz::QuizController::Instance();
    if (model == nullptr) return;
    // Starts from an empty table, unlike the other functions that extend the quiz hooks. That is
    // why this one has to run first: whatever was set before it is lost at SetHooks.
    quiz::QuizHooks hooks;
    // FindGame is the shared signal that a match is ready. It is raised here, read by the pause
    // snapshot, and cleared again by the room hook clearFindGame in ConnectOnlineMatch.
    hooks.questionsReady = [&controller] { controller.FindGame = true; };
    hooks.resetCloudAnswer = [] {
        FireBaseController* cloud = FireBaseController::Instance();
        // The controller can exist before its core does, so both are checked; with either missing
        // there is no answer flag to clear.
        if (cloud != nullptr && cloud->GetCore() != nullptr) cloud->GetCore()->isPlayerAnswer = false;
    };
    hooks.botAvatar = [](const std::string& id, int avatarIndex, const std::string& frame) {
        if (dialogs::AvatarController* avatars = dialogs::AvatarController::Instance())
            avatars->BotsAvatars(id, avatarIndex, frame);
    };
    model->SetHooks(std::move(hooks));
}

// The seat pictures the avatar code puts on the quiz screen, and the
// social controller's avatar-loaded hook. Pictures by address are not
// downloaded in this build (no download slot: the default avatar shows).
void ConnectAvatars(GameController& controller) {
    // The quiz screen is asked for at each call instead of being captured, because it may not
    // exist yet when the hooks are set. A picture that arrives while there is no screen is dropped
    // here, not queued.
    dialogs::AvatarAdapter::SetHooks(
        {.setPlayerIcon =
             [&controller](const std::string& sprite, const std::string& frame) {
                 if (quiz::QuizPlayingField* screen = controller.QuizScreen()) screen->SetPlayerIcon(sprite, frame);
             },
         .setUserIcon =
             [&controller](const std::string& id, const std::string& sprite, const std::string& frame) {
                 if (quiz::QuizPlayingField* screen = controller.QuizScreen()) screen->SetUserIcon(id, sprite, frame);
             },
         .downloadPicture = {}});
    if (online::FacebookController* social = online::FacebookController::Instance())
        social->SetAvatarLoadedHook([] { dialogs::AvatarAdapter::LoadAvatar(); });
}

// The running match as the pause snapshot sees it.
void ConnectMatchPause(GameController& controller) {
    // Here the cloud controller must already exist when the wiring runs, since the hooks are
    // stored inside its match pause object. This differs from the WithCloud slots, which can be
    // built first and find the controller later.
    FireBaseController* cloud = FireBaseController::Instance();
    if (cloud == nullptr) return;
    // A small getter copied into the hooks below. It holds the game controller by reference and
    // returns the current quiz screen, or null when none is built, which is why the screen hooks
    // test its result before use.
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
             // A question missed during a pause is entered twice: first in the match model with
             // its end time and question number, then on the screen, so that the model is already
             // up to date when the seat changes.
             const std::string me = quiz::QuizController::LocalPlayerId();
             quiz::QuizController::Instance()->SetUser(me, end, question, false, false);
             if (screen() != nullptr) screen()->Answer(me, false);
         },
         .restartQuestionClock = [screen](double start) {
             if (screen() != nullptr) screen()->UpdateTimer(start, false, false);
         }});
}

// ---- Offers ------------------------------------------------------------------------
// The offers start at the end of start-up; then the HUD's offer buttons and
// the result dialog's king sale reach them.
void ConnectOfferScreens(GameController& controller) {
    using offers::OfferController;
    // Called from the initOffers slot rather than during wiring, because the HUD and the quiz
    // screen have to exist for their tables to be extended. If one of them is absent, its part is
    // skipped and the other is still connected.
    if (controller.Hud.Get() != nullptr) {
        ui::Hud::Services hud = controller.Hud->GetServices();
        hud.actualKingOffer = []() -> std::optional<ui::Hud::KingOffer> {
            const OfferController* offer = OfferController::Instance();
            // No offer controller gives an empty optional, which the HUD can tell apart from an
            // offer with a sale of 0. The offer type crosses over as a plain integer, so the HUD's
            // struct does not depend on the offers' enum.
            if (offer == nullptr) return std::nullopt;
            offers::OfferType type = offers::OfferType::King;
            const persistence::ItemShop item = offer->GetActualtKingItem(type);
            return ui::Hud::KingOffer{.sale = item.Sale, .kind = static_cast<int>(type)};
        };
        hud.isShowExplorerOffer = [] {
            const OfferController* offer = OfferController::Instance();
            return offer != nullptr && offer->IsShowExplorerOffer();
        };
        hud.isShowKingOffer = [] {
            const OfferController* offer = OfferController::Instance();
            return offer != nullptr && offer->IsShowKingOffer();
        };
        hud.showExplorerOffer = [] {
            if (OfferController* offer = OfferController::Instance()) offer->ShowExplorerOffer();
        };
        hud.showKingOffer = [] {
            if (OfferController* offer = OfferController::Instance()) offer->ShowKingOffer();
        };
        controller.Hud->SetServices(std::move(hud));
    }
    if (quiz::QuizPlayingField* screen = controller.QuizScreen()) {
        // The same copy, extend and write back as for the HUD: the slots set elsewhere on this
        // screen are kept, and three offer slots are added.
        quiz::QuizScreenServices services = screen->Services();
        services.isShowKingOffer = [] {
            const OfferController* offer = OfferController::Instance();
            return offer != nullptr && offer->IsShowKingOffer();
        };
        services.showKingSaleOffer = [] {
            if (OfferController* offer = OfferController::Instance()) offer->ShowKingOfferSale();
        };
        services.checkCustomOffer = [] {
            if (OfferController* offer = OfferController::Instance()) offer->CheckCustomOfferData();
        };
        screen->SetServices(std::move(services));
    }
}

// Wires the offers in two stages. The callbacks that need just the controllers are set now, while
// the screens wait for the initOffers slot. It reads the start-up table already given to the game
// controller, so Configure must have been called with the result of ConnectServices beforehand.
void ConnectOffers(GameController& controller) {
    using offers::OfferController;
    if (ui::WindowController* windows = ui::WindowController::Instance()) offers::RegisterBehaviours(windows->Builder());
    if (OfferController* offer = OfferController::Instance())
        offer->SetHooks({.updateHud = [&controller] { controller.UpdateHud(); },
                         .enableFade = [&controller](bool on) { controller.EnableFade(on); },
                         .isMapOnScreen = [&controller] { return controller.IsMap(); },
                         .isRateShowing = [] {
                             const dialogs::RateController* rate = dialogs::RateController::Instance();
                             return rate != nullptr && rate->ISShowRate();
                         },
                         // The player's picture: the social one when signed in, else the chosen avatar.
                         .playerPicture = [] { return dialogs::AvatarAdapter::GetAvatar(); }});
    if (quiz::QuizController* match = quiz::QuizController::Instance()) {
        quiz::QuizHooks hooks = match->Hooks();
        hooks.actualOfferFrame = [] {
            const OfferController* offer = OfferController::Instance();
            return offer != nullptr ? offer->GetActualFrame() : std::string();
        };
        match->SetHooks(std::move(hooks));
    }
    // Services() returns a const reference, so the table is copied, given its two offer slots and
    // configured again. The slots filled by ConnectServices travel along in the copy.
    StartupServices services = controller.Services();
    services.initOffers = [&controller] {
        // The screens are connected before Init, so the HUD and the result dialog already reach
        // the offers if Init asks for a redraw through updateHud.
        ConnectOfferScreens(controller);
        if (OfferController* offer = OfferController::Instance()) offer->Init();
    };
    services.showOffers = [] {
        if (OfferController* offer = OfferController::Instance()) offer->ShowOffers();
    };
    controller.Configure(std::move(services));
}

}  // namespace

void RegisterConsoleActions(GameController& controller) {
    console::CustomConsole* actions = console::CustomConsole::Instance();
    if (actions == nullptr) return;
    using persistence::SaveController;
    // UpdateCoins takes the new total, not the difference: with 500 coins the call passes 10500.
    // The HUD is redrawn after the save, and the stars action below works the same way.
    actions->RegisterAction("Add 10000 coins", [&controller] {
        SaveController::UpdateCoins(SaveController::GetCoins() + 10000);
        SaveController::Save();
        controller.UpdateHud();
    });
    actions->RegisterAction("Show Rate", [] {
        if (dialogs::RateController* rate = dialogs::RateController::Instance()) rate->Show();
    });
    // UpdateEnergy sets the amount, it does not add to it: this action leads to 10 whatever the
    // player had, and "Clear Energy" uses the same call with 0.
    actions->RegisterAction("Energy 10", [] {
        if (economy::TimerController* timers = economy::TimerController::Instance()) timers->UpdateEnergy(10);
    });
    actions->RegisterAction("Add 1000 stars", [&controller] {
        SaveController::UpdateStars(SaveController::GetStars() + 1000);
        SaveController::Save();
        controller.UpdateHud();
    });
    // Besides marking the tutorial complete, this clears what it may have left on the screen: the
    // window is hidden if it is open, and the dimming layer is switched off.
    actions->RegisterAction("Force tutorial complete", [&controller] {
        SaveController::TutorialComplete();
        if (ui::WindowController* windows = ui::WindowController::Instance())
            if (windows->IsWindowOpen("Window:Tutorial")) windows->GetWindow("Window:Tutorial")->Show("hidden");
        controller.EnableFade(false);
        for (int i = 0; i < 7; ++i) {
            SaveController::QuizCounter();
            controller.UpdateHud();
        }
    });
    actions->RegisterAction("Show Ads", [] { platform::AdsAdapter::ShowAds([] {}); });
    actions->RegisterAction("Clear Energy", [] {
        if (economy::TimerController* timers = economy::TimerController::Instance()) timers->UpdateEnergy(0);
    });
    // The offers register their own action under this text when they are
    // wired (RegisterAction keeps the button's place and replaces the action).
    actions->RegisterAction("Show king offer", [] {
        if (offers::OfferController* offer = offers::OfferController::Instance()) offer->ShowKingOfferSale();
    });
    actions->RegisterAction("вкл Тестовые вопросы", [] {
        if (dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance()) language->SetDevCode();
    });
}

// The order matters. ConnectQuizHooks comes first because it installs a new quiz table;
// ConnectOnlineMatch, ConnectMissionHooks and ConnectOffers then extend that table one after
// another. Hooks for a singleton that does not exist yet are mostly skipped without retry, so the
// controllers should be created before this call.
void ConnectControllerHooks(GameController& controller) {
    ConnectQuizHooks(controller);
    ConnectAvatars(controller);
    ConnectMatchPause(controller);
    // The cloud layer's refresh requests set a flag, while the timers, rewards and language below
    // call UpdateHud at once.
    online::UiRefresh::Set([&controller] { controller.ForceUpdateUI = true; });
    if (economy::TimerController* timers = economy::TimerController::Instance())
        timers->SetUpdateHud([&controller] { controller.UpdateHud(); });
    if (economy::RewardController* rewards = economy::RewardController::Instance())
        rewards->SetUpdateHud([&controller] { controller.UpdateHud(); });
    if (dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance())
        language->SetHudRefresh([&controller] { controller.UpdateHud(); });
    // A save that is lost to both files drops the social login with it.
    persistence::SaveController::SetSocialLogout([] {
        if (online::FacebookController* social = online::FacebookController::Instance()) social->LogOut();
    });
    // The rating prompt dims the map; the game's own ads are drawn by
    // "Window:Ad"; the developer console gets its actions and, once the
    // registry is up, its screen.
    if (dialogs::RateController* rate = dialogs::RateController::Instance())
        rate->SetHooks({.enableFade = [&controller](bool on) { controller.EnableFade(on); }});
    dialogs::WindowAd::InstallPresenter();
    if (ui::WindowController* windows = ui::WindowController::Instance())
        console::RegisterBehaviours(windows->Builder());
    RegisterConsoleActions(controller);
    ConnectOnlineMatch(controller);
    // Deferred to the end of start-up, when the HUD and the loading screen have been built. The
    // gift slot is installed before the check, so the HUD's table is inspected with it already
    // filled.
    controller.SetAfterStartup([&controller] {
        InstallAdminRewards(controller);
        LogMissingHooks(controller);
        console::CreateDeveloperConsole();
    });
    if (FireBaseController* cloud = FireBaseController::Instance())
        cloud->SetUpdateCheckHook({.SetData = [](const nlohmann::json& value) { dialogs::UpdateAdapter::SetData(value); },
                                   .ChangeStatus = [] { dialogs::UpdateAdapter::ChangeStatus(); }});
    // The opposite direction to the hook above: the update adapter asks the cloud for its field.
    // False means there is no controller or core to ask yet; true means that the request was
    // passed on, not that an answer has arrived.
    dialogs::UpdateAdapter::SetConfigReader([] {
        FireBaseController* cloud = FireBaseController::Instance();
        if (cloud == nullptr || cloud->GetCore() == nullptr) return false;
        cloud->CheckUpdate(dialogs::UpdateAdapter::GetField());
        return true;
    });
    ConnectMissionHooks(controller);
    ConnectOffers(controller);
}

// Adds the online mode to the match model and connects the room. It also works without
// ConnectQuizHooks having run: the two slots that function sets are filled here if they are still
// empty, and left alone otherwise.
void ConnectOnlineMatch(GameController& controller) {
    if (quiz::QuizController* match = quiz::QuizController::Instance()) {
        quiz::QuizHooks hooks = match->Hooks();
        // Each call creates a new mode and hands its ownership to the caller, so no state is
        // carried from one match to the next through this hook.
        hooks.createOnlineMode = [] { return std::make_unique<quiz::FireBaseMode>(); };
        if (!hooks.questionsReady) hooks.questionsReady = [&controller] { controller.FindGame = true; };
        if (!hooks.resetCloudAnswer) hooks.resetCloudAnswer = WithCloud([](FireBaseController& c) { c.ResetUserAnswer(); });
        match->SetHooks(std::move(hooks));
    }
    quiz::ConnectRoomHooks({
        .publicCard =
            [] {
                // The card is put together anew at each call, so the frame, avatar and extra try
                // are those of that moment. Without a social controller fb_id keeps its default
                // value.
                online::PublicInfo card;
                if (online::FacebookController* social = online::FacebookController::Instance()) {
                    card.fb_id = social->UserId();
                }
                // A timer value above 0 counts as having the extra try; exactly 0 gives false.
                card.extra_try = persistence::SaveController::ExtraTryTimer() > 0;
                card.Frame = persistence::SaveController::GetCurrentFrame();
                // The energy ticket is not kept in the saved state yet.
                card.useTicket = false;
                // The picture address of the card; the social picture is
                // found by fb_id (its request path carries the app's token).
                card.user_photo = dialogs::AvatarAdapter::GetPhotoUrl();
                card.avatar_index = persistence::SaveController::GetDefaultAvatarIndex();
                return card;
            },
        .language =
            [] {
                dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance();
                return language != nullptr ? language->GetLanguageCode() : std::string("en_US");
            },
        .isStartFindGame = [&controller] { return controller.StartFindGame(); },
        .clearFindGame = [&controller] { controller.FindGame = false; },
        .spendEnergy =
            [] {
                // Passes the new total, one below the saved energy: a player with 5 is set to 4.
                if (economy::TimerController* timers = economy::TimerController::Instance())
                    timers->UpdateEnergy(persistence::SaveController::GetEnergy() - 1);
            },
        // A human opponent: its card's social id, picture address, frame
        // and default avatar go to the avatar controller.
        .userAvatar =
            [](const std::string& uid, const std::string& fbId, const std::string& photo, const std::string& frame,
               int avatarIndex) {
                if (dialogs::AvatarController* avatars = dialogs::AvatarController::Instance())
                    avatars->UserAvatarByPath(uid, fbId, photo, frame, avatarIndex);
            },
    });
}

// Returns a slot for the HUD. When the HUD calls it, AdminRewardController supplies the gifts to
// the inner callback, and RewardController applies them, so the two controllers need not know each
// other.
std::function<void()> ApplyAdminRewards() {
    return [] {
        online::AdminRewardController::Apply([](const std::vector<persistence::AdminRewars>& gifts) {
            if (economy::RewardController* rewards = economy::RewardController::Instance()) rewards->ApplyReward(gifts);
        });
    };
}

void InstallAdminRewards(GameController& controller) {
    if (controller.Hud.Get() == nullptr) return;
    ui::Hud::Services services = controller.Hud->GetServices();
    // A slot that is already filled is kept, which makes a second call harmless to it and also
    // skips the refresh request below.
    if (services.applyAdminRewards) return;
    services.applyAdminRewards = ApplyAdminRewards();
    controller.Hud->SetServices(std::move(services));
    // Gifts read before the slot was there wait for this refresh.
    if (!online::AdminRewardController::Pending().empty()) controller.ForceUpdateUI = true;
}

// Collects the names of unset hooks without changing anything. Table slots are listed as
// "table.slot", single hooks by their setter's name, and a screen that has not been built as one
// entry such as "Hud", since its table can't be read.
std::vector<std::string> MissingHooks(const GameController& controller) {
    std::vector<std::string> missing;
    const auto add = [&missing](const std::string& table, const std::vector<std::string>& slots) {
        for (const std::string& slot : slots) missing.push_back(table + "." + slot);
    };
    const auto need = [&missing](bool set, const char* name) {
        if (!set) missing.emplace_back(name);
    };
    add("StartupServices", controller.Services().MissingHooks());
    if (controller.Hud.Get() != nullptr) add("Hud::Services", controller.Hud->GetServices().MissingHooks());
    else missing.emplace_back("Hud");
    if (controller._LoadingWindow.Get() != nullptr) add("WindowLoadingScreen::Hooks", controller._LoadingWindow->GetHooks().MissingHooks());
    else missing.emplace_back("WindowLoadingScreen");
    if (controller._systemMessage.Get() != nullptr) add("WindowSystemMessage::Hooks", controller._systemMessage->GetHooks().MissingHooks());
    else missing.emplace_back("WindowSystemMessage");
    const dialogs::WindowSettings* settings = nullptr;
    if (ui::WindowController* windows = ui::WindowController::Instance()) {
        // Goes through the windows already created and asks GetWindow just for an id found there.
        // Settings that have not been created are thus reported as missing by name.
        for (const std::string& id : windows->CreatedWindowIds()) {
            if (id != dialogs::WindowSettings::kWindowId) continue;
            settings = windows->GetWindow(id)->GetGameObject().GetComponent<dialogs::WindowSettings>();
        }
    }
    if (settings != nullptr) add("WindowSettings::Services", settings->GetServices().MissingHooks());
    else missing.emplace_back("WindowSettings");
    const economy::RewardController* rewards = economy::RewardController::Instance();
    // A missing controller and a controller without its hook give the same entry, because in both
    // cases the HUD would not be refreshed from there.
    need(rewards != nullptr && rewards->HasUpdateHud(), "RewardController::SetUpdateHud");
    const economy::TimerController* timers = economy::TimerController::Instance();
    need(timers != nullptr && timers->HasUpdateHud(), "TimerController::SetUpdateHud");
    const dialogs::LocalizeAdapter* language = dialogs::LocalizeAdapter::Instance();
    need(language != nullptr && language->HasHudRefresh(), "LocalizeAdapter::SetHudRefresh");
    need(persistence::SaveController::HasSocialLogout(), "SaveController::SetSocialLogout");
    need(online::UiRefresh::IsSet(), "UiRefresh::Set");
    // Unlike the controllers above, an absent tutorial controller adds no entry; its table is
    // checked when it exists.
    if (const tutorial::TutorialController* tutorial = tutorial::TutorialController::Instance())
        add("TutorialController::Services", tutorial->GetServices().MissingHooks());
    // One slot stands for the avatar table here. The table can't be required in full, because
    // downloadPicture is left empty on purpose in this build.
    need(static_cast<bool>(dialogs::AvatarAdapter::Hooks().setUserIcon), "AvatarAdapter::SetHooks");
    return missing;
}

// Reports the result of MissingHooks: one info line when the list is empty, otherwise one error
// per name. It only logs, so start-up carries on with the gaps.
void LogMissingHooks(const GameController& controller) {
    const std::vector<std::string> missing = MissingHooks(controller);
    if (missing.empty()) {
        engine::Log::Info("ServiceWiring: every required hook is set");
        return;
    }
    for (const std::string& slot : missing) engine::Log::Error("ServiceWiring: empty hook " + slot);
}

}  // namespace shell
