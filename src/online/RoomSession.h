// RoomSession: matchmaking, the game room and the online answer exchange of
// the signed-in player.
//
// Owned by FireBaseController (one per connection core) and reached through
// its facade (FindGame, Disconect, CheckOldGame, SetPlayerAnswer, ...).
// Matchmaking: publish the card (Users/<uid>/public_info), listen to
// Users/<uid>/gameId, write match/<lang>/<uid> = 1, and after
// GameConfig::waitTimer of frames without a room id turn it into 2 (a room
// with bots now). The room named by gameId is read once: its seats, bots
// and start time go to the match model through RoomHooks, one unit of
// energy is spent, and the questions are listened to. During the match the
// local events go to the room as messages (the only child of
// games/<gid>/players/<uid>/Answers, keys 1000 + n) and every seat's entry
// is listened to; a seat whose status turns "lost" is removed.
//
// Threads: main thread. The game's database client delivers every
// completion and listener event through the main-thread dispatcher, so the
// writes' completions (matchmaking, ForceReload, the leave status) are
// handled there too and the room references are only touched on this
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/client/DataSnapshot.h"
#include "cloud/client/DatabaseReference.h"
#include "cloud/client/ListenerRegistration.h"
#include "online/RoomHooks.h"

namespace online {

class FireBaseCore;

class RoomSession {
public:
    using Ref = cloud::client::DatabaseReference;
    using Snapshot = cloud::client::DataSnapshot;

    struct UserSubscribe {
        std::string ID;
        Ref _Reference;
        cloud::client::ListenerRegistration _listener;
    };

    // `serverClock`: the server clock in seconds of its UTC day.
    RoomSession(FireBaseCore& core, std::string uid, std::function<double()> serverClock);
    ~RoomSession();
    RoomSession(const RoomSession&) = delete;
    RoomSession& operator=(const RoomSession&) = delete;

    void SetHooks(RoomHooks hooks) { _hooks = std::move(hooks); }
    [[nodiscard]] const RoomHooks& Hooks() const { return _hooks; }

    // [SECTION] matchmaking and the room
    void FindGame();
    void SendPublicData(const PublicInfo& publicInfo);
    void InitListerner();
    void ForceClearListerner();
    // The force wait: call every frame with the frame's seconds.
    void Step(float deltaTime);
    void SendForceGame();
    void ForceReload();
    void Disconect(bool isWin);
    void CheckOldGame();

    // [SECTION] the answer exchange
    void SendPlayerAnswer(const nlohmann::json& answer);
    void SendJustData(const nlohmann::json& answer);
    void QuizSubscribe();
    void LoadQuestion();
    void ResetUserAnswer() { isPlayerAnswer = false; }
    [[nodiscard]] bool IsPlayerAnswer() const { return isPlayerAnswer; }
    // load_next_questions transactions sent and not yet answered.
    [[nodiscard]] int LoadRequestsInFlight() const { return *_loadInFlight; }
    // The room named by gameId is being read (its start time is judged
    // against the clock when the answer comes).
    [[nodiscard]] bool IsReadingRoom() const { return _roomReadPending; }
    // A room is due: the entry was forced (or a stale room refused) and the
    // service's room has not been named yet, or it is being read.
    [[nodiscard]] bool IsAwaitingRoom() const { return _roomReadPending || _awaitingForcedRoom; }

    // [SECTION] state (read by tests and the facade)
    std::string _currentGame;
    bool isFindGame = false;
    bool GetGameData = false;
    bool isDisconnect = true;
    bool isPlayerAnswer = true;
    int Index = -1;
    bool forceWaiting = false;
    float forceElapsed = 0.0f;
    std::vector<UserSubscribe> ChacheUsers;
    [[nodiscard]] bool HasRoom() const { return _userGameReference.IsValid(); }
    [[nodiscard]] bool HasPlayersReference() const { return _playerIDReference.IsValid(); }
    [[nodiscard]] const std::string& Language() const { return _lang; }

private:
    void StartGame(const Snapshot& value);
    void ReadRoom(const Snapshot& room);
    void UpdateAnswer(const Snapshot& entry);
    void AddSubscribeQuestion(const Snapshot& child);
    void WriteMessage(const nlohmann::json& message);

    FireBaseCore& _core;
    bool _roomReadPending = false;
    bool _awaitingForcedRoom = false;
    std::string _uid;
    std::string _lang;
    RoomHooks _hooks;
    Ref _userGameReference;
    Ref _userGameID;
    Ref _playerIDReference;
    Ref _GameQuestionReference;
    Snapshot _playerIDSnapshot;
    cloud::client::ListenerRegistration _gameIdListener;
    cloud::client::ListenerRegistration _questionsListener;
    std::function<double()> _serverClock;
    std::shared_ptr<int> _loadInFlight = std::make_shared<int>(0);
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace online
