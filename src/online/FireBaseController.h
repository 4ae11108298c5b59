// FireBaseController: the game's single entry point to the cloud database.
//
// A single instance (core::Singleton) that lives for the run. It owns one
// FireBaseCore (created by InitFireBase, replaced when the connection task
// is issued again) and the server clock estimate (ServerClock). The
// start-up routine issues its three tasks and polls their statuses:
//   InitFireBase    the database answers and the connection opens
//   InitUserData    the signed-in user's node Users/<uid> is read
//   LoadServerTime  the clock probe (Users/<uid>/Timestamp)
// Each goes NonStart -> Start -> Complete or Fail. Issuing a task again
// while it is in Start starts it afresh: InitFireBase drops the earlier
// core with its pending work (after a failed attempt the next waits out a
// back-off, RequestBackoff, and reports Start meanwhile); the other two keep the earlier request, whose
// late completion still counts. The user id and the database token come
// from FireBaseAuthController; every frame the controller lets it send what
// is due (retries, the token's renewal), hands a new token to the open
// connection in the frame it arrives and sends it again until the service
// has answered it (IsAuthTokenAccepted).
//
// Every match time and every saved deadline of the game is read from
// GetSetverTimer / GetServerDate.
//
// Threads: main thread, except the clock readers, IsLoadServerTime and
// GetServerTimeStatus, which are safe from any thread.
//
// Matchmaking, the room and the answer exchange are RoomSession's; the
// controller keeps one per connection and signed-in user and forwards to it.
// The pause snapshot of a running match and the resume check are
// MatchPause's.
//
// Not here: administrator rewards (AdminRewardController).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/FireBaseCore.h"
#include "online/RequestBackoff.h"
#include "online/MatchPause.h"
#include "online/QuestionReports.h"
#include "online/RoomHooks.h"
#include "online/RoomSession.h"
#include "online/ServerClock.h"
#include "online/ServerType.h"
#include "online/UpdateCheckHook.h"
#include "core/Singleton.h"
#include "core/TaskStatus.h"

namespace online {

class FireBaseController : public core::Singleton<FireBaseController> {
public:
    using ServerType = online::ServerType;
    using ServerDate = ServerClock::Date;

    // The authored database choice (Realese by default).
    void SetServerType(ServerType type) { _serverType = type; }
    [[nodiscard]] ServerType GetServerType() const { return _serverType; }

    // [SECTION] start-up tasks
    void InitFireBase();
    void InitUserData();
    void LoadServerTime();

    [[nodiscard]] core::TaskStatus GetFireBaseStatus() const { return _InitFireBaseStatus.load(); }
    // The connection is to be opened once its back-off has passed (nothing
    // is out meanwhile).
    [[nodiscard]] bool IsConnectDeferred() const { return _connectDeferred; }
    [[nodiscard]] core::TaskStatus GetInitUserDataStatus() const { return _InitUserDataStatus.load(); }
    [[nodiscard]] core::TaskStatus GetServerTimeStatus() const { return _LoadServerTimeStatus.load(); }
    [[nodiscard]] bool IsInitFireBase() const { return isInitFireBase; }
    [[nodiscard]] bool IsLoadData() const { return isLoadData; }

    // The connection's core; null before InitFireBase.
    [[nodiscard]] FireBaseCore* GetCore() const { return _fireBaseCore.get(); }

    // [SECTION] server clock
    // Seconds since midnight of the server's UTC day, with fractions; keeps
    // growing past 86 400 until the next sync. Before the first accepted
    // sample: the device's own UTC time of day.
    [[nodiscard]] double GetSetverTimer() const;
    // The server's current date and time (UTC); the device's before the
    // first accepted sample.
    [[nodiscard]] ServerDate GetServerDate() const;
    // At least one clock sample was accepted.
    [[nodiscard]] bool IsLoadServerTime() const;
    // The accepted one-way delay samples in milliseconds.
    [[nodiscard]] std::vector<double> ServerDelaySamples() const { return _serverClock.Samples(); }

    // Tests and tools: the server clock reads `serverDate` now (device
    // clock: engine::Clock) and counts on from there; IsLoadServerTime
    // becomes true and the clock task reports Complete.
    void SetServerTimeForTests(ServerDate serverDate);

    // [SECTION] pause and resume
    // The game goes to the background / comes back: a running match's
    // moment is kept, and at resume the local player goes on or is removed
    // (MatchPause, reached through its hooks). Outside a match nothing.
    void SetTime();
    void CheckPlayer();
    [[nodiscard]] MatchPause& GetMatchPause() { return _matchPause; }

    // [SECTION] update check
    // Where CheckUpdate reports (the update check installs it).
    void SetUpdateCheckHook(UpdateCheckHook hook) { _updateCheck = std::move(hook); }
    // Reads GameConfig/<getField> for the update check; only once the core exists.
    void CheckUpdate(const std::string& getField);

    // [SECTION] matchmaking, the room and the answer exchange (RoomSession)
    // What the room calls in the match model and the screen (quiz fills it).
    void SetRoomHooks(RoomHooks hooks);
    [[nodiscard]] const RoomHooks& GetRoomHooks() const { return _roomHooks; }
    // The signed-in player's room session on the current connection; null
    // before the connection or without a signed-in user.
    [[nodiscard]] RoomSession* GetRoom();
    void FindGame();
    void SendForceGame();
    void ForceClearListerner();
    void Disconect(bool isWin);
    void CheckOldGame();
    void SetPlayerAnswer(int currentQuestion, bool isTrue, int questionCounter);
    void UseImmunity(int currentQuestion);
    void SendEmoji(int index);
    void SendFiftyFifty();
    void ResetUserAnswer();
    void QuizeSubscribe();
    void LoadQuestion();

    // [SECTION] question reports
    // The player's reports of questions, kept in the persistent data folder
    // and sent from the frame step once the connection is accepted.
    [[nodiscard]] QuestionReports& GetQuestionReports();

    // The connection's service has accepted the current id token (a renewed
    // one counts once the service has answered it).
    [[nodiscard]] bool IsAuthTokenAccepted() const;

protected:
    // Starts a connection attempt whose back-off has ended; lets the sign-in
    // send what is due; hands a new token to the connection at once and
    // sends it again every 2 s until the service answers it.
    void Update(float deltaTime) override;

private:
    void OnInitComplete();
    void OnInitError(const std::string& cause);
    // The core with the current sign-in's token applied; null (logged) when
    // the connection task has not run.
    FireBaseCore* CoreForRequest(const char* operation);

    std::unique_ptr<FireBaseCore> _fireBaseCore;
    std::unique_ptr<RoomSession> _room;   // of _roomCore and _roomUid
    const FireBaseCore* _roomCore = nullptr;
    std::string _roomUid;
    RoomHooks _roomHooks;
    ServerType _serverType = ServerType::Realese;
    ServerClock _serverClock;
    UpdateCheckHook _updateCheck;
    MatchPause _matchPause;
    std::optional<QuestionReports> _questionReports;
    std::uint64_t _appliedTokenGeneration = 0;
    static constexpr std::int64_t kAuthResendMs = 2000;
    std::int64_t _authResendAtMs = 0;  // device clock
    RequestBackoff _connectBackoff;
    bool _connectDeferred = false;
    bool isInitFireBase = false;
    bool isLoadData = false;
    std::atomic<core::TaskStatus> _InitFireBaseStatus{core::TaskStatus::NonStart};
    std::atomic<core::TaskStatus> _InitUserDataStatus{core::TaskStatus::NonStart};
    std::atomic<core::TaskStatus> _LoadServerTimeStatus{core::TaskStatus::NonStart};
};

}  // namespace online
