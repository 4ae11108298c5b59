// FireBaseCore: the cloud database connection and the layout of its tree.
//
// Owned by FireBaseController (one per connection attempt). It holds the
// database client, the references to the four top nodes ("games", "match",
// "Users", "GameConfig"), the key words of the tree, typed paths to every
// record, and the session's per-room counters. Its operations are the
// start-up reads and writes of the session: the availability check and
// connection (Init), the user node read (IsHasUserData), the clock probe
// (GetSetverTime) and the configuration read (CheckGameConfigData).
//
// Threads: main thread. The database client delivers every completion and
// listener event through the engine's MainThreadDispatcher; the
// availability check runs on the core's own HTTP thread and posts its
// outcome there too. A completion that arrives after the core is gone is
// dropped.
//
// Paths: every key that comes from outside (user ids, room ids, language
// codes, field names) is checked; a key that is empty or holds one of
// . $ # [ ] / or control characters gives an invalid reference (logged),
// whose operations complete with an error and touch nothing.
//
// Not here: matchmaking, the room's listeners and the answer exchange use
// these references from their own controllers.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/DatabaseClient.h"
#include "cloud/client/DatabaseReference.h"
#include "online/HttpClient.h"
#include "online/ServerClock.h"
#include "online/ServerType.h"
#include "online/UpdateCheckHook.h"
#include "persistence/AdminRewars.h"
#include "persistence/GameState.h"

namespace online {

class FireBaseCore {
public:
    using Ref = cloud::client::DatabaseReference;
    using Error = std::function<void(const std::string& cause)>;

    // [SECTION] key words of the tree
    static constexpr std::string_view ExtraTryData = "ExtraTryData";
    static constexpr std::string_view Timestamp = "Timestamp";
    static constexpr std::string_view AdminReward = "AdminRewards";
    static constexpr std::string_view GameID = "gameId";
    static constexpr std::string_view playerIDs = "players";
    static constexpr std::string_view status = "status";
    static constexpr std::string_view load_next_questions = "load_next_questions";
    static constexpr std::string_view public_info = "public_info";
    static constexpr std::string_view questions = "questions";
    static constexpr std::string_view Answers = "Answers";
    static constexpr std::string_view botStrategies = "botStrategies";
    static constexpr std::string_view botAvatars = "botAvatars";
    static constexpr std::string_view kGames = "games";
    static constexpr std::string_view kMatch = "match";
    static constexpr std::string_view kUsers = "Users";
    static constexpr std::string_view kGameConfig = "GameConfig";
    // Question reports (QuestionReports): reports/<lang>/<questionId>/<uid>.
    static constexpr std::string_view kReports = "reports";
    // Matchmaking entry values.
    static constexpr int kMatchLooking = 1;
    static constexpr int kMatchNow = 2;

    // [SECTION] database addresses (settings; the app's command line may set them)
    static std::string DefaultUrl();
    static void SetDefaultUrl(std::string url);
    static std::string TestServerUrl();
    static void SetTestServerUrl(std::string url);
    // Real-time limit of the availability check.
    static constexpr std::chrono::milliseconds kAvailabilityTimeout{5000};

    // Throws std::invalid_argument("serverType") for a value that is neither
    // Realese nor TestServer.
    explicit FireBaseCore(ServerType serverType);
    ~FireBaseCore();
    FireBaseCore(const FireBaseCore&) = delete;
    FireBaseCore& operator=(const FireBaseCore&) = delete;

    [[nodiscard]] const std::string& Url() const { return _url; }

    // [SECTION] start-up operations
    // Checks that the database service answers, then opens the connection;
    // `complete` or `error` runs once, on the main thread.
    void Init(std::function<void()> complete, Error error);
    // Opens the top nodes not yet open.
    void InitTable();
    [[nodiscard]] bool IsConnected() const { return _client != nullptr; }
    // The signed-in user's id token, sent to the database (empty signs out).
    void SetAuthToken(const std::string& idToken);
    // The service has accepted the current token on the connection.
    [[nodiscard]] bool AuthTokenAccepted() const { return _authState == AuthState::Accepted; }
    // The current token has had no answer yet (neither accepted nor refused).
    [[nodiscard]] bool AuthTokenPending() const { return _authState == AuthState::Pending; }
    // Sends the current token to the connection again (for one that got no
    // answer).
    void ResendAuthToken();
    // Reads Users/<uid> once: complete(the node has children) or error, once.
    void IsHasUserData(const std::string& uid, std::function<void(bool)> complete, Error error);
    // The clock probe: writes Users/<uid>/Timestamp, reads it back and feeds
    // `clock`. complete when the sample is accepted; neither callback when
    // it is rejected; error when the write, the read or the record fails.
    // `clock` must outlive the probe (the controller owns it).
    void GetSetverTime(const std::string& uid, ServerClock& clock, std::function<void()> complete, Error error);
    // Reads GameConfig/<field> once for the update check.
    void CheckGameConfigData(const std::string& field, const UpdateCheckHook& hook);

    // [SECTION] typed paths
    [[nodiscard]] Ref Games() const { return _gameMainReference; }
    [[nodiscard]] Ref Match() const { return _matchmakingMainReference; }
    [[nodiscard]] Ref Users() const { return _usersMainReference; }
    [[nodiscard]] Ref GameConfig() const { return _GameConfigMainReference; }
    [[nodiscard]] Ref MatchEntry(std::string_view lang, std::string_view uid) const;
    [[nodiscard]] Ref User(std::string_view uid) const;
    [[nodiscard]] Ref UserGameId(std::string_view uid) const;
    [[nodiscard]] Ref UserTimestamp(std::string_view uid) const;
    [[nodiscard]] Ref UserPublicInfo(std::string_view uid) const;
    [[nodiscard]] Ref UserAdminRewards(std::string_view uid) const;
    [[nodiscard]] Ref Room(std::string_view gid) const;
    [[nodiscard]] Ref RoomPlayer(std::string_view gid, std::string_view uid) const;
    [[nodiscard]] Ref RoomPlayerStatus(std::string_view gid, std::string_view uid) const;
    [[nodiscard]] Ref RoomPlayerAnswers(std::string_view gid, std::string_view uid) const;
    [[nodiscard]] Ref RoomQuestion(std::string_view gid, int index) const;
    [[nodiscard]] Ref RoomLoadNextQuestions(std::string_view gid) const;
    [[nodiscard]] Ref GameConfigField(std::string_view field) const;
    [[nodiscard]] Ref QuestionReport(std::string_view lang, std::string_view question, std::string_view uid) const;

    // Reads Users/<uid>/AdminRewards once: when it has children, logs
    // "найдена награда от админов", fills AdminRewardController's pending
    // list and removes the node; `removed` runs when a removal has finished
    // (the caller asks for a HUD refresh there). Nothing before the top
    // nodes are open, for an empty or missing node, or on a failed read
    // (logged).
    void GetAdminReward(const std::string& uid, std::function<void()> removed);

    // The administrator rewards of a user node's "AdminRewards" child, in
    // key order; reading stops at the first child whose key or value is not
    // an integer (or names no reward kind), which is logged.
    static std::vector<persistence::AdminRewars> ReadAdminRewards(const cloud::client::DataSnapshot& rewards);

    // [SECTION] room state (matchmaking and the answer exchange)
    std::string _gameID;           // the current room's id, empty when none
    int _messageCounter = -1;      // messages sent in this room, minus one
    bool isPlayerAnswer = true;    // the local player answered the current question
    persistence::LoginType _currentLogin = persistence::LoginType::None;

private:
    // `base` / keys, or an invalid reference when a key is malformed.
    [[nodiscard]] Ref Below(const Ref& base, std::initializer_list<std::string_view> keys) const;
    void Connect(std::function<void()> complete);
    // Runs `work` on the main thread if this core still lives then.
    void PostAlive(std::function<void()> work) const;
    // `callback`, made to do nothing once this core is gone.
    template <typename F>
    auto WhileAlive(F callback) const {
        return [alive = std::weak_ptr<bool>(_alive), callback = std::move(callback)](const auto&... args) {
            if (const auto a = alive.lock(); a && *a) callback(args...);
        };
    }

    std::string _url;
    std::unique_ptr<HttpClient> _http;
    std::unique_ptr<cloud::client::DatabaseClient> _client;
    std::string _authToken;
    enum class AuthState { None, Pending, Accepted, Refused };
    AuthState _authState = AuthState::None;
    void SendAuthToken();
    Ref _gameMainReference;
    Ref _matchmakingMainReference;
    Ref _usersMainReference;
    Ref _GameConfigMainReference;
    Ref _reportsMainReference;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace online
