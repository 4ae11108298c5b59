// FireBaseCore: connection, start-up reads and writes, typed paths.
//
// Index: [SECTION] settings, [SECTION] connection, [SECTION] user node,
// [SECTION] clock probe, [SECTION] configuration, [SECTION] paths,
// [SECTION] administrator rewards.
#include "online/FireBaseCore.h"

#include <charconv>
#include <mutex>
#include <stdexcept>

#include "cloud/client/ServerUrl.h"
#include "cloud/common/Path.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "online/AdminRewardController.h"
#include "engine/MainThreadDispatcher.h"
#include "online/RecordJson.h"
#include "online/TimestampRecord.h"
#include "platform/AnalyticController.h"

namespace online {

using cloud::client::DatabaseError;
using cloud::client::DataSnapshot;

// [SECTION] settings

namespace {

// Opens the connection to the cloud database and does the typed reads and writes on it. Init
// probes the service over HTTP, then Connect creates the client, and InitTable opens the root
// references from which the path methods derive all others; until InitTable has run those methods
// return invalid references. Results arrive as callbacks on the main thread, and the shared alive
// flag stops pending work from touching a destroyed core. The two addresses are shared by all
// cores and guarded by this mutex.
std::mutex g_urlMutex;
// A core copies its address when constructed, so a change made through the setters affects only
// cores built afterwards.
std::string g_defaultUrl = "ws://127.0.0.1:9000/.ws?v=5&ns=quizmap";
std::string g_testUrl = "ws://127.0.0.1:9001/.ws?v=5&ns=quizmap-test";

void LogError(const std::string& operation, const std::string& cause) {
    engine::Log::Error("[FireBaseCore] " + operation + ": " + cause);
}

std::string DescribeError(const DatabaseError& error) { return error.Code() + " " + error.Message(); }

}  // namespace

std::string FireBaseCore::DefaultUrl() {
    std::lock_guard lock(g_urlMutex);
    // Returns a copy made under the lock; a reference could be read while another thread replaces
    // the string.
    return g_defaultUrl;
}

void FireBaseCore::SetDefaultUrl(std::string url) {
    std::lock_guard lock(g_urlMutex);
    g_defaultUrl = std::move(url);
}

std::string FireBaseCore::TestServerUrl() {
    std::lock_guard lock(g_urlMutex);
    return g_testUrl;
}

void FireBaseCore::SetTestServerUrl(std::string url) {
    std::lock_guard lock(g_urlMutex);
    g_testUrl = std::move(url);
}

FireBaseCore::FireBaseCore(ServerType serverType) {
    switch (serverType) {
    case ServerType::Realese:
        _url = DefaultUrl();
        break;
    case ServerType::TestServer:
        _url = TestServerUrl();
        break;
    default:
        // Reached only by a value outside the enumeration, for example one cast from a number.
        // FireBaseController::InitFireBase catches it and reports a failed attempt.
        throw std::invalid_argument("serverType");
    }
}

// The flag is cleared first, so work already queued for the main thread finds the core gone. A
// request finishing while the HTTP thread is being joined can still post its answer, but that
// answer is then dropped.
FireBaseCore::~FireBaseCore() {
    *_alive = false;
    _http.reset();  // joins the HTTP thread before the client goes
}

void FireBaseCore::PostAlive(std::function<void()> work) const {
    engine::MainThreadDispatcher::Post([alive = std::weak_ptr<bool>(_alive), work = std::move(work)] {
        // Both tests count: the weak pointer fails once the flag's storage is gone, and the value
        // is already false while the destructor is still running.
        if (const auto a = alive.lock(); a && *a) work();
    });
}

// [SECTION] connection

void FireBaseCore::Init(std::function<void()> complete, Error error) {
    std::string cause;
    const auto address = cloud::client::ServerUrl::Parse(_url, &cause);
    if (!address) {
        LogError("Init", "bad database address \"" + _url + "\": " + cause);
        // Posted rather than called, so the error arrives after Init has returned, the same way as
        // a failed probe.
        PostAlive([error, cause] { error("bad database address: " + cause); });
        return;
    }
    // Kept between calls, so a second Init on the same core reuses the client and its thread.
    if (!_http) _http = std::make_unique<HttpClient>();
    HttpRequest probe;
    probe.host = address->Host();
    probe.port = address->Port();
    probe.target = "/";
    probe.timeout = kAvailabilityTimeout;
    // The database is available when its service answers at all.
    _http->Send(std::move(probe), [this, complete, error, alive = std::weak_ptr<bool>(_alive)](HttpResponse answer) {
        // The answer comes in on the HTTP thread. It only posts from there; the alive test and
        // every use of the core happen on the main thread, where the core is also destroyed.
        engine::MainThreadDispatcher::Post([this, complete, error, alive, answer = std::move(answer)] {
            if (const auto a = alive.lock(); !a || !*a) return;
            // Only a transport error counts as unavailable. A reply with an HTTP error status
            // still proves that the service is running, so the connection goes ahead.
            if (!answer.error.empty()) {
                LogError("Init", "database service unavailable at " + _url + ": " + answer.error);
                error("unavailable: " + answer.error);
                return;
            }
            Connect(complete);
        });
    });
}

void FireBaseCore::Connect(std::function<void()> complete) {
    // The client is created once per core; a later Connect goes straight to the callback.
    if (!_client) {
        cloud::client::ClientOptions options;
        options.url = _url;
        // Sends the client's callbacks to the main thread, so the handlers in this class need no
        // locks for the core's fields.
        options.executor = [](std::function<void()> work) { engine::MainThreadDispatcher::Post(std::move(work)); };
        options.log = [](cloud::client::ClientLogLevel level, std::string_view text) {
            const std::string line = "[FireBaseCore] database: " + std::string(text);
            if (level == cloud::client::ClientLogLevel::Error) engine::Log::Error(line);
            else if (level == cloud::client::ClientLogLevel::Warning) engine::Log::Warning(line);
            else engine::Log::Info(line);
        };
        _client = cloud::client::DatabaseClient::Create(std::move(options));
        _client->SetPersistenceEnabled(false);
        // Handed over before Connect. A token set earlier, while there was no client, was only
        // stored and goes out here for the first time.
        if (!_authToken.empty()) SendAuthToken();
        _client->Connect();
    }
    // Runs without waiting for the connection to open or the token to be accepted. Success
    // therefore means that the service answered and the client was started; acceptance is tracked
    // separately in _authState.
    complete();
}

void FireBaseCore::InitTable() {
    if (!_client) return;
    auto open = [this](Ref& ref, std::string_view name) {
        // References that are already open are left alone, so a repeated call changes nothing.
        if (ref.IsValid()) return;
        ref = _client->Ref(name);
        ref.KeepSynced(false);
    };
    open(_gameMainReference, kGames);
    open(_matchmakingMainReference, kMatch);
    open(_usersMainReference, kUsers);
    open(_GameConfigMainReference, kGameConfig);
    open(_reportsMainReference, kReports);
}

void FireBaseCore::SetAuthToken(const std::string& idToken) {
    // Callers pass the token before nearly every request; this test keeps an unchanged one from
    // resetting an accepted state to None.
    if (idToken == _authToken) return;
    _authToken = idToken;
    _authState = AuthState::None;
    if (_client) SendAuthToken();
}

void FireBaseCore::ResendAuthToken() {
    if (_client && !_authToken.empty()) SendAuthToken();
}

void FireBaseCore::SendAuthToken() {
    if (_authToken.empty()) {
        // An empty token is passed on without a callback. The state stays None as SetAuthToken
        // left it, so no answer is awaited.
        _client->SetAuthToken(_authToken);
        return;
    }
    _authState = AuthState::Pending;
    // Answered through the executor, on the main thread.
    _client->SetAuthToken(_authToken, [this, token = _authToken, alive = std::weak_ptr<bool>(_alive)](bool accepted) {
        if (const auto a = alive.lock(); !a || !*a) return;
        // An answer to an earlier token is ignored: if A is sent, B replaces it and the answer to
        // A comes late, the state remains that of B.
        if (token != _authToken) return;
        _authState = accepted ? AuthState::Accepted : AuthState::Refused;
    });
}

// [SECTION] user node

void FireBaseCore::IsHasUserData(const std::string& uid, std::function<void(bool)> complete, Error error) {
    const Ref user = User(uid);
    user.GetValue(WhileAlive([complete, error, uid](const DatabaseError& failure, const DataSnapshot& node) {
        if (failure) {
            LogError("IsHasUserData", "reading the node of user " + uid + ": " + DescribeError(failure));
            error(DescribeError(failure));
            return;
        }
        // A node without children is a successful read that reports false; only a database failure
        // takes the error path.
        complete(node.HasChildren());
    }));
}

// [SECTION] clock probe

void FireBaseCore::GetSetverTime(const std::string& uid, ServerClock& clock, std::function<void()> complete,
                                 Error error) {
    const Ref stamp = UserTimestamp(uid);
    // The device time goes into the record in whole seconds. Read back later, it tells when the
    // probe began without the core having to remember it.
    const std::int64_t date = engine::Clock::UtcNowSeconds();
    // The clock is held by reference until the answer arrives, so it must outlive the request; the
    // controller passes its own member. The handler is built first because the write below passes
    // it on.
    auto readBack = WhileAlive([stamp, &clock, complete, error](const DatabaseError& readFailure, const DataSnapshot& value) {
        if (readFailure) {
            LogError("GetSetverTime", "reading " + stamp.PathString() + ": " + DescribeError(readFailure));
            error(DescribeError(readFailure));
            return;
        }
        TimestampRecord record;
        try {
            record = TimestampRecord::FromJson(value.Value());
        } catch (const RecordError& bad) {
            LogError("GetSetverTime", "reading " + stamp.PathString() + ": " + bad.what());
            error(bad.what());
            return;
        }
        // Taken when the read arrives, so the measured span covers both the write and the read
        // back.
        const std::int64_t now = engine::Clock::UtcNowMilliseconds();
        if (clock.AddProbe({record.date, record.created}, now) == ServerClock::Outcome::Accepted) {
            complete();
            return;
        }
        // Neither callback runs for a rejected sample, so the caller sees neither success nor
        // failure. With a date of 1000 s and an arrival at 1 003 000 ms, half the round trip is
        // 1500 ms, which is over the limit.
        engine::Log::Info("[FireBaseCore] GetSetverTime: sample rejected, half round trip " +
                          std::to_string((now - record.date * 1000) / 2) + " ms is over 1 s");
    });
    stamp.SetValue(TimestampRecord::WriteForm(date), WhileAlive([stamp, readBack, error](const DatabaseError& failure) {
        if (failure) {
            LogError("GetSetverTime", "writing " + stamp.PathString() + ": " + DescribeError(failure));
            error(DescribeError(failure));
            return;
        }
        // Read only after the write has succeeded; reading earlier could return the stamp of a
        // previous probe and make the delay look far too long.
        stamp.GetValue(readBack);
    }));
}

// [SECTION] configuration

void FireBaseCore::CheckGameConfigData(const std::string& field, const UpdateCheckHook& hook) {
    // Works on its own copy of the hook, so an answer that arrives after the controller's hook was
    // replaced still reports to the one that asked.
    auto changeStatus = [hook] {
        if (hook.ChangeStatus) hook.ChangeStatus();
    };
    // Before InitTable there is nothing to read from, so the status change is reported at once,
    // within the call.
    if (!_GameConfigMainReference.IsValid()) {
        changeStatus();
        return;
    }
    try {
        GameConfigField(field).GetValue(
            WhileAlive([hook, changeStatus, field](const DatabaseError& failure, const DataSnapshot& value) {
                if (failure) {
                    LogError("CheckGameConfigData", "reading GameConfig/" + field + ": " + DescribeError(failure));
                    changeStatus();
                    return;
                }
                // On success only SetData runs; ChangeStatus is kept for the paths that yield no
                // value.
                if (hook.SetData) hook.SetData(value.Value());
            }));
    } catch (const std::exception& e) {
        LogError("CheckGameConfigData", e.what());
        platform::AnalyticController::SendError("OnApplicationPause CheckUpdate CheckGameConfigData", e.what());
        changeStatus();
    }
}

// [SECTION] paths

FireBaseCore::Ref FireBaseCore::Below(const Ref& base, std::initializer_list<std::string_view> keys) const {
    // The root is invalid until InitTable has run, and that carries over to every path built from
    // it.
    if (!base.IsValid()) return Ref{};
    std::string relative;
    for (std::string_view key : keys) {
        // An empty text means the key is accepted. Each key is checked by itself before joining,
        // and one refusal gives up the whole path; a shortened path would point at a parent node,
        // where a write would hit far more data. For the keys "en" and "u7" the result is "en/u7"
        // below the base.
        const std::string why = cloud::Path::keyError(key, cloud::TreeLimits{});
        if (!why.empty()) {
            LogError("path", "refused key \"" + std::string(key) + "\" below " + base.PathString() + ": " + why);
            return Ref{};
        }
        if (!relative.empty()) relative += '/';
        relative += key;
    }
    return base.Child(relative);
}

// One entry per language and player, so a player who searches again in the same language gets the
// same node.
FireBaseCore::Ref FireBaseCore::MatchEntry(std::string_view lang, std::string_view uid) const {
    return Below(_matchmakingMainReference, {lang, uid});
}
FireBaseCore::Ref FireBaseCore::QuestionReport(std::string_view lang, std::string_view question,
                                               std::string_view uid) const {
    return Below(_reportsMainReference, {lang, question, uid});
}
FireBaseCore::Ref FireBaseCore::User(std::string_view uid) const { return Below(_usersMainReference, {uid}); }
FireBaseCore::Ref FireBaseCore::UserGameId(std::string_view uid) const {
    return Below(_usersMainReference, {uid, GameID});
}
FireBaseCore::Ref FireBaseCore::UserTimestamp(std::string_view uid) const {
    return Below(_usersMainReference, {uid, Timestamp});
}
FireBaseCore::Ref FireBaseCore::UserPublicInfo(std::string_view uid) const {
    return Below(_usersMainReference, {uid, public_info});
}
FireBaseCore::Ref FireBaseCore::UserAdminRewards(std::string_view uid) const {
    return Below(_usersMainReference, {uid, AdminReward});
}
FireBaseCore::Ref FireBaseCore::Room(std::string_view gid) const { return Below(_gameMainReference, {gid}); }
FireBaseCore::Ref FireBaseCore::RoomPlayer(std::string_view gid, std::string_view uid) const {
    return Below(_gameMainReference, {gid, playerIDs, uid});
}
FireBaseCore::Ref FireBaseCore::RoomPlayerStatus(std::string_view gid, std::string_view uid) const {
    return Below(_gameMainReference, {gid, playerIDs, uid, status});
}
FireBaseCore::Ref FireBaseCore::RoomPlayerAnswers(std::string_view gid, std::string_view uid) const {
    return Below(_gameMainReference, {gid, playerIDs, uid, Answers});
}
FireBaseCore::Ref FireBaseCore::RoomQuestion(std::string_view gid, int index) const {
    // A negative index yields an invalid reference, as a refused key does. Other indexes become
    // decimal keys, so 3 turns into "3".
    if (index < 0) {
        LogError("path", "refused question index " + std::to_string(index));
        return Ref{};
    }
    const std::string key = std::to_string(index);
    return Below(_gameMainReference, {gid, questions, key});
}
FireBaseCore::Ref FireBaseCore::RoomLoadNextQuestions(std::string_view gid) const {
    return Below(_gameMainReference, {gid, load_next_questions});
}
FireBaseCore::Ref FireBaseCore::GameConfigField(std::string_view field) const {
    return Below(_GameConfigMainReference, {field});
}

// [SECTION] administrator rewards

void FireBaseCore::GetAdminReward(const std::string& uid, std::function<void()> removed) {
    // Returns without running the callback, so the caller's refresh takes place only after a
    // completed removal.
    if (!_usersMainReference.IsValid()) return;
    const Ref node = UserAdminRewards(uid);
    node.GetValue(WhileAlive([this, node, removed = std::move(removed)](const cloud::client::DatabaseError& error,
                                                                       const DataSnapshot& snapshot) {
        if (error) {
            LogError("GetAdminReward", error.Code() + " " + error.Message());
            return;
        }
        if (!snapshot.HasChildren()) return;
        engine::Log::Info("найдена награда от админов");
        try {
            // The node is removed only when SetReward runs this callback, not on reading. Until
            // then the reward stays in the database and a later GetAdminReward finds it again.
            AdminRewardController::SetReward(snapshot, [this, node, removed] {
                if (!_usersMainReference.IsValid()) return;
                // Removing a node already removed does nothing.
                node.RemoveValue(WhileAlive([removed](const cloud::client::DatabaseError& e) {
                    if (e) {
                        LogError("GetAdminReward", "removal: " + e.Code() + " " + e.Message());
                        // After a failed removal the node may still exist, so the removed callback
                        // is skipped.
                        return;
                    }
                    if (removed) removed();
                }));
            });
        } catch (const std::exception& e) {
            LogError("GetAdminReward", e.what());
        }
    }));
}

std::vector<persistence::AdminRewars> FireBaseCore::ReadAdminRewards(const DataSnapshot& rewards) {
    std::vector<persistence::AdminRewars> out;
    for (const DataSnapshot& child : rewards.Children()) {
        int kind = -1;
        const std::string& key = child.Key();
        // The whole key has to be a number. For "3x" the parser reads 3 but stops before the x, so
        // the end test refuses the key.
        const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), kind);
        // The range test comes before the cast to the enumeration below; Trophies is the highest
        // kind accepted.
        const bool keyOk = ec == std::errc() && end == key.data() + key.size() && kind >= 0 &&
                           kind <= static_cast<int>(persistence::bonuses::Trophies);
        std::int64_t quantity = 0;
        bool valueOk = keyOk;
        if (keyOk) {
            try {
                quantity = record_json::Integer(child.Value(), key);
            } catch (const RecordError&) {
                valueOk = false;
            }
        }
        // Checked in 64 bits before the narrowing cast: 3 000 000 000 is above the 32-bit maximum
        // of 2 147 483 647 and is refused instead of wrapping to a negative quantity.
        if (!valueOk || quantity < INT32_MIN || quantity > INT32_MAX) {
            LogError("ReadAdminRewards", "child \"" + key + "\" = " + child.GetRawJsonValue() +
                                             " is not a reward kind with a whole quantity; the rest is not read");
            // Ends the loop but keeps what was read. With children visited in the order "0", "x",
            // "2", and a valid quantity in the first, the result holds only the entry for kind 0.
            break;
        }
        out.push_back({static_cast<persistence::bonuses>(kind), static_cast<std::int32_t>(quantity)});
    }
    return out;
}

}  // namespace online
