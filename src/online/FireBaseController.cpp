// FireBaseController: start-up tasks and the server clock (see the header).
#include "online/FireBaseController.h"

#include <stdexcept>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "online/FireBaseAuthController.h"
#include "online/UiRefresh.h"
#include "platform/AnalyticController.h"

namespace online {

using core::TaskStatus;

namespace {
// Runs the start-up tasks against the cloud database, keeps the server clock and passes match
// calls on to the room session. InitFireBase has to complete first: the other two tasks fetch
// their core through CoreForRequest, which refuses until then, and their callbacks move the atomic
// statuses that start-up polls. Update drives whatever needs time: deferred connection attempts,
// the room, token renewal and kept reports. Match calls go through GetRoom, which builds a session
// on demand and replaces it when the core or the user id changes.
constexpr const char* kInitError = "ошибка инициализации";
constexpr const char* kUserDataError = "ошибка получения данных пользователя";
}  // namespace

// [SECTION] start-up tasks

void FireBaseController::InitFireBase() {
    // After a failed attempt the next waits out its back-off; asking again
    // meanwhile joins the wait (Update starts it when due).
    if (!_connectBackoff.Ready()) {
        // Reported as Start although nothing is sent, so a caller polling the status sees a
        // running attempt rather than a second failure.
        _InitFireBaseStatus = TaskStatus::Start;
        _connectDeferred = true;
        return;
    }
    _connectDeferred = false;
    try {
        _room.reset();  // it holds the old core
        _roomCore = nullptr;
        // An unknown server type throws before the assignment, so the earlier core stays in place;
        // OnInitError then clears isInitFireBase, which keeps CoreForRequest from handing it out.
        _fireBaseCore = std::make_unique<FireBaseCore>(_serverType);
    } catch (const std::invalid_argument& e) {
        engine::Log::Error(std::string("[FireBaseController] InitFireBase: argument error: ") + e.what());
        OnInitError(e.what());
        return;
    }
    // The new core exists from here on but has no open table references yet; the flag stays false
    // until OnInitComplete has run.
    isInitFireBase = false;
    _InitFireBaseStatus = TaskStatus::Start;
    // Set before Init so that the core already holds the token when it creates its client and can
    // send it ahead of connecting.
    _fireBaseCore->SetAuthToken(FireBaseAuthController::IdToken());
    _fireBaseCore->Init([this] { OnInitComplete(); }, [this](const std::string& cause) { OnInitError(cause); });
}

void FireBaseController::OnInitComplete() {
    _connectBackoff.Succeeded();
    isInitFireBase = true;
    // The paths used by the other tasks hang from these references, so they are opened before
    // Complete is reported.
    _fireBaseCore->InitTable();
    _InitFireBaseStatus = TaskStatus::Complete;
}

void FireBaseController::OnInitError(const std::string& cause) {
    platform::AnalyticController::SendError(kInitError, cause);
    engine::Log::Error(std::string("[FireBaseController] ") + kInitError + ": " + cause);
    isInitFireBase = false;
    // Starts the wait that the next InitFireBase checks; a rejected server type counts as a failed
    // attempt just like an unreachable service.
    _connectBackoff.Failed();
    _InitFireBaseStatus = TaskStatus::Fail;
}

FireBaseCore* FireBaseController::CoreForRequest(const char* operation) {
    if (!_fireBaseCore || !isInitFireBase) {
        engine::Log::Error(std::string("[FireBaseController] ") + operation + ": the database connection is not open");
        return nullptr;
    }
    // Every request starts with the latest token; when it has not changed, SetAuthToken returns at
    // once and nothing is sent.
    _fireBaseCore->SetAuthToken(FireBaseAuthController::IdToken());
    return _fireBaseCore.get();
}

void FireBaseController::InitUserData() {
    _InitUserDataStatus = TaskStatus::Start;
    auto fail = [this](const std::string& cause) {
        platform::AnalyticController::SendError(kUserDataError, cause);
        engine::Log::Error(std::string("[FireBaseController] ") + kUserDataError + ": " + cause);
        _InitUserDataStatus = TaskStatus::Fail;
    };
    FireBaseCore* core = CoreForRequest("InitUserData");
    if (core == nullptr) return fail("no connection");
    if (FireBaseAuthController::ID().empty()) return fail("no signed-in user");
    core->IsHasUserData(
        FireBaseAuthController::ID(),
        [this, core](bool) {
            // The flag handed to this callback is ignored: a player whose node is still empty has
            // loaded successfully too. Only a failed read leads to Fail.
            isLoadData = true;
            _InitUserDataStatus = TaskStatus::Complete;
            // Gifts of the administrators: taken once, credited at the next
            // HUD refresh.
            if (core != _fireBaseCore.get()) return;
            // The refresh is raised after the reward node has been removed from the database, not
            // when it is read.
            core->GetAdminReward(FireBaseAuthController::ID(), [] { UiRefresh::Raise(); });
            // A room left over from an earlier run is closed for this player.
            if (RoomSession* room = GetRoom()) room->CheckOldGame();
        },
        fail);
}

void FireBaseController::LoadServerTime() {
    _LoadServerTimeStatus = TaskStatus::Start;
    auto fail = [this](const std::string& cause) {
        engine::Log::Error("[FireBaseController] LoadServerTime: " + cause);
        _LoadServerTimeStatus = TaskStatus::Fail;
    };
    FireBaseCore* core = CoreForRequest("LoadServerTime");
    if (core == nullptr) return fail("no connection");
    if (FireBaseAuthController::ID().empty()) return fail("no signed-in user");
    // The clock is a member of the controller and not of the core, so accepted samples outlive a
    // reconnect. Complete is set only for an accepted sample; a rejected one leaves the status at
    // Start.
    core->GetSetverTime(
        FireBaseAuthController::ID(), _serverClock, [this] { _LoadServerTimeStatus = TaskStatus::Complete; }, fail);
}

void FireBaseController::Update(float deltaTime) {
    // InitFireBase clears the flag itself, so one attempt starts however many calls joined the
    // wait.
    if (_connectDeferred && _connectBackoff.Ready()) InitFireBase();
    if (_room) _room->Step(deltaTime);
    // Runs before the generation is read below, so a token that arrives during this call is
    // applied in the same frame.
    FireBaseAuthController::RenewTokenIfDue();
    if (!_fireBaseCore) return;
    // Reports kept while the cloud was out of reach (or from an earlier run)
    // go out once the connection is accepted.
    if (isInitFireBase && _fireBaseCore->AuthTokenAccepted())
        GetQuestionReports().Flush(_fireBaseCore.get(), FireBaseAuthController::ID(), true);
    const std::int64_t now = engine::Clock::UtcNowMilliseconds();
    const std::uint64_t generation = FireBaseAuthController::TokenGeneration();
    if (generation != _appliedTokenGeneration) {
        // A new token (a renewal) goes to the connection in the frame it arrives.
        _appliedTokenGeneration = generation;
        // The resend timer restarts with each new token: applied at 10 000 ms, it is sent again
        // from 12 000 ms on if still unanswered, then every 2 000 ms.
        _fireBaseCore->SetAuthToken(FireBaseAuthController::IdToken());
        _authResendAtMs = now + kAuthResendMs;
    } else if (_fireBaseCore->AuthTokenPending() && now >= _authResendAtMs) {
        // Not answered yet: send it again until the service says yes or no.
        _fireBaseCore->ResendAuthToken();
        _authResendAtMs = now + kAuthResendMs;
    }
}

QuestionReports& FireBaseController::GetQuestionReports() {
    // Created on first use, because the folder is asked from the engine at that moment and not
    // when the controller is constructed.
    if (!_questionReports) _questionReports.emplace(engine::Application::PersistentDataPath());
    return *_questionReports;
}

bool FireBaseController::IsAuthTokenAccepted() const {
    return _fireBaseCore && _fireBaseCore->AuthTokenAccepted();
}

// [SECTION] server clock

double FireBaseController::GetSetverTimer() const {
    return _serverClock.SecondsOfDay(engine::Clock::UtcNowMilliseconds());
}

FireBaseController::ServerDate FireBaseController::GetServerDate() const {
    return _serverClock.Now(engine::Clock::UtcNowMilliseconds());
}

bool FireBaseController::IsLoadServerTime() const { return _serverClock.IsLoaded(); }

void FireBaseController::SetServerTimeForTests(ServerDate serverDate) {
    _serverClock.Set(serverDate, engine::Clock::UtcNowMilliseconds());
    _LoadServerTimeStatus = TaskStatus::Complete;
}

// [SECTION] pause and resume

void FireBaseController::SetTime() {
    // Without a core there is no answer flag to read, and the pause is recorded as not answered.
    const bool answered = _fireBaseCore != nullptr && _fireBaseCore->isPlayerAnswer;
    _matchPause.SetTime(GetSetverTimer(), answered);
}

void FireBaseController::CheckPlayer() { _matchPause.CheckPlayer(GetSetverTimer()); }

// [SECTION] update check

void FireBaseController::CheckUpdate(const std::string& getField) {
    if (!_fireBaseCore) return;
    _fireBaseCore->SetAuthToken(FireBaseAuthController::IdToken());
    try {
        _fireBaseCore->CheckGameConfigData(getField, _updateCheck);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[FireBaseController] CheckUpdate: ") + e.what());
        platform::AnalyticController::SendError("OnApplicationPause CheckUpdate", e.what());
        // An exception still ends in a status change, so the update check hears of the failure.
        // The test covers the time before a hook is installed.
        if (_updateCheck.ChangeStatus) _updateCheck.ChangeStatus();
    }
}

}  // namespace online

namespace online {

void FireBaseController::SetRoomHooks(RoomHooks hooks) {
    // The copy is kept because GetRoom may build a new session later and has to give it the same
    // hooks.
    _roomHooks = std::move(hooks);
    if (_room) _room->SetHooks(_roomHooks);
}

RoomSession* FireBaseController::GetRoom() {
    FireBaseCore* core = _fireBaseCore.get();
    const std::string& uid = FireBaseAuthController::ID();
    if (core == nullptr || uid.empty()) return nullptr;
    // Compares both the core and the user id: a session is bound to one of each, so a change of
    // either calls for a new one. Otherwise the same session is returned and its match state
    // survives repeated calls.
    if (!_room || _roomCore != core || _roomUid != uid) {
        // The session takes the core by reference, which is why InitFireBase drops the room before
        // it replaces the core. Time comes through a callback, so each reading uses the current
        // clock estimate.
        _room = std::make_unique<RoomSession>(*core, uid, [this] { return GetSetverTimer(); });
        _room->SetHooks(_roomHooks);
        _roomCore = core;
        _roomUid = uid;
    }
    return _room.get();
}

void FireBaseController::FindGame() {
    RoomSession* room = GetRoom();
    if (room == nullptr) {
        engine::Log::Error("[FireBaseController] FindGame: no connection or no signed-in user");
        return;
    }
    room->FindGame();
}

void FireBaseController::SendForceGame() {
    if (RoomSession* room = GetRoom()) room->SendForceGame();
}

void FireBaseController::ForceClearListerner() {
    // Uses the existing session directly; GetRoom could create one merely to clear it.
    if (_room) _room->ForceClearListerner();
}

void FireBaseController::Disconect(bool isWin) {
    if (RoomSession* room = GetRoom()) room->Disconect(isWin);
}

void FireBaseController::CheckOldGame() {
    if (RoomSession* room = GetRoom()) room->CheckOldGame();
}

void FireBaseController::SetPlayerAnswer(int currentQuestion, bool isTrue, int /*questionCounter: not sent*/) {
    if (RoomSession* room = GetRoom()) {
        // The creation time is a server placeholder and not a device reading, so the stamps of
        // both players come from one clock.
        room->SendPlayerAnswer({{"question", isTrue},
                                {"created", cloud::client::DatabaseReference::ServerTimestamp()},
                                {"current_question", currentQuestion}});
    }
}

void FireBaseController::UseImmunity(int currentQuestion) {
    if (RoomSession* room = GetRoom()) {
        room->SendJustData({{"bonus", "immunity"},
                            {"created", cloud::client::DatabaseReference::ServerTimestamp()},
                            {"current_question", currentQuestion}});
    }
}

void FireBaseController::SendEmoji(int index) {
    if (RoomSession* room = GetRoom()) {
        // Carries no question number, unlike the immunity message; it travels through SendJustData
        // and not through the answer path.
        room->SendJustData({{"emoji", index}, {"created", cloud::client::DatabaseReference::ServerTimestamp()}});
    }
}

void FireBaseController::SendFiftyFifty() {
    if (RoomSession* room = GetRoom()) {
        room->SendJustData({{"fifty_fifty", "0"}, {"created", cloud::client::DatabaseReference::ServerTimestamp()}});
    }
}

void FireBaseController::ResetUserAnswer() {
    // As with clearing listeners, no session means there is no answer to reset, so none is built.
    if (_room) _room->ResetUserAnswer();
}

void FireBaseController::QuizeSubscribe() {
    if (RoomSession* room = GetRoom()) room->QuizSubscribe();
}

void FireBaseController::LoadQuestion() {
    if (RoomSession* room = GetRoom()) room->LoadQuestion();
}

}  // namespace online
