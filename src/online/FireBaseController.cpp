// FireBaseController: start-up tasks and the server clock (see the header).
#include "online/FireBaseController.h"

#include <stdexcept>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "online/FireBaseAuthController.h"
#include "platform/AnalyticController.h"

namespace online {

using core::TaskStatus;

namespace {
constexpr const char* kInitError = "ошибка инициализации";
constexpr const char* kUserDataError = "ошибка получения данных пользователя";
}  // namespace

// [SECTION] start-up tasks

void FireBaseController::InitFireBase() {
    // After a failed attempt the next waits out its back-off; asking again
    // meanwhile joins the wait (Update starts it when due).
    if (!_connectBackoff.Ready()) {
        _InitFireBaseStatus = TaskStatus::Start;
        _connectDeferred = true;
        return;
    }
    _connectDeferred = false;
    try {
        _fireBaseCore = std::make_unique<FireBaseCore>(_serverType);
    } catch (const std::invalid_argument& e) {
        engine::Log::Error(std::string("[FireBaseController] InitFireBase: argument error: ") + e.what());
        OnInitError(e.what());
        return;
    }
    isInitFireBase = false;
    _InitFireBaseStatus = TaskStatus::Start;
    _fireBaseCore->SetAuthToken(FireBaseAuthController::IdToken());
    _fireBaseCore->Init([this] { OnInitComplete(); }, [this](const std::string& cause) { OnInitError(cause); });
}

void FireBaseController::OnInitComplete() {
    _connectBackoff.Succeeded();
    isInitFireBase = true;
    _fireBaseCore->InitTable();
    _InitFireBaseStatus = TaskStatus::Complete;
}

void FireBaseController::OnInitError(const std::string& cause) {
    platform::AnalyticController::SendError(kInitError, cause);
    engine::Log::Error(std::string("[FireBaseController] ") + kInitError + ": " + cause);
    isInitFireBase = false;
    _connectBackoff.Failed();
    _InitFireBaseStatus = TaskStatus::Fail;
}

FireBaseCore* FireBaseController::CoreForRequest(const char* operation) {
    if (!_fireBaseCore || !isInitFireBase) {
        engine::Log::Error(std::string("[FireBaseController] ") + operation + ": the database connection is not open");
        return nullptr;
    }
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
        [this](bool) {
            isLoadData = true;
            _InitUserDataStatus = TaskStatus::Complete;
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
    core->GetSetverTime(
        FireBaseAuthController::ID(), _serverClock, [this] { _LoadServerTimeStatus = TaskStatus::Complete; }, fail);
}

void FireBaseController::Update(float) {
    if (_connectDeferred && _connectBackoff.Ready()) InitFireBase();
    FireBaseAuthController::RenewTokenIfDue();
    if (!_fireBaseCore) return;
    const std::int64_t now = engine::Clock::UtcNowMilliseconds();
    const std::uint64_t generation = FireBaseAuthController::TokenGeneration();
    if (generation != _appliedTokenGeneration) {
        // A new token (a renewal) goes to the connection in the frame it arrives.
        _appliedTokenGeneration = generation;
        _fireBaseCore->SetAuthToken(FireBaseAuthController::IdToken());
        _authResendAtMs = now + kAuthResendMs;
    } else if (_fireBaseCore->AuthTokenPending() && now >= _authResendAtMs) {
        // Not answered yet: send it again until the service says yes or no.
        _fireBaseCore->ResendAuthToken();
        _authResendAtMs = now + kAuthResendMs;
    }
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
        if (_updateCheck.ChangeStatus) _updateCheck.ChangeStatus();
    }
}

}  // namespace online
