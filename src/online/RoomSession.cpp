// RoomSession: see RoomSession.h.
#include "online/RoomSession.h"

#include <charconv>
#include <cmath>

#include "core/GameConfig.h"
#include "engine/Log.h"
#include "online/FireBaseCore.h"
#include "online/ServerClock.h"
#include "platform/AnalyticController.h"

namespace online {

using cloud::client::DatabaseError;
using nlohmann::json;

namespace {

// Takes a player from the search for a match through the room and its message exchange, using
// database listeners and hooks into the game. FindGame writes the search entry and listens for a
// room id; StartGame accepts the id and reads the room; ReadRoom seats the players and listens for
// questions; QuizSubscribe then follows the seats, whose changes reach UpdateAnswer. A room that
// cannot be used goes to ForceReload, which searches again. GetGameData, _currentGame and
// isDisconnect carry the state between these steps, and Disconect ends the match.
void Info(const std::string& text) { engine::Log::Info(text); }
void Error(const std::string& text) { engine::Log::Error(text); }

// Calling an empty std::function throws, so an unset hook is passed over here. A hook's result is
// discarded, which is why hooks that answer something are tested and called directly.
template <typename F, typename... A>
void Call(const F& hook, A&&... args) {
    if (hook) hook(std::forward<A>(args)...);
}

// A missing or non-boolean value reads as false.
bool BoolOf(const cloud::client::DataSnapshot& s) {
    const json v = s.Value();
    return v.is_boolean() && v.get<bool>();
}

// An integer child as written by any client: a number or decimal text.
bool IntOf(const json& v, int& out) {
    if (v.is_number_integer()) {
        out = v.get<int>();
        return true;
    }
    // Whole doubles pass, so 3.0 gives 3, while 3.5 falls through to the false at the end.
    if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) {
        out = static_cast<int>(v.get<double>());
        return true;
    }
    if (v.is_string()) {
        const std::string& t = v.get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        // The text must be used up entirely. On "7x" the parser has already written 7 to out when
        // this returns false, so a caller must not rely on out after a failure.
        return ec == std::errc() && end == t.data() + t.size();
    }
    return false;
}

// Null and other kinds read as empty text, which StartGame and CheckOldGame take as no room.
std::string StringOf(const cloud::client::DataSnapshot& s) {
    const json v = s.Value();
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// The core is held by reference and must outlive the session.
RoomSession::RoomSession(FireBaseCore& core, std::string uid, std::function<double()> serverClock)
    : _core(core), _uid(std::move(uid)), _serverClock(std::move(serverClock)) {}

RoomSession::~RoomSession() {
    *_alive = false;
    // The listeners call back into this object, so they come off before its members go. Single
    // reads and writes cannot be withdrawn here; those that use the session check their weak copy
    // of _alive instead.
    _gameIdListener.Remove();
    _questionsListener.Remove();
    for (auto& u : ChacheUsers) u._listener.Remove();
}

// ---------------------------------------------------------------- matchmaking

void RoomSession::SendPublicData(const PublicInfo& publicInfo) {
    if (!_core.Users().IsValid()) return;
    _core.UserPublicInfo(_uid).SetValue(publicInfo.ToJson(), [](const DatabaseError& e) {
        if (e) Error("SendPublicData " + e.Code() + " " + e.Message());
    });
}

// Starts by removing the previous listener, so repeated searches do not deliver the same room id
// twice.
void RoomSession::InitListerner() {
    ForceClearListerner();
    _userGameID = _core.UserGameId(_uid);
    std::weak_ptr<bool> alive = _alive;
    _gameIdListener = _userGameID.AddValueListener(
        [this, alive](const Snapshot& value) {
            if (alive.lock()) StartGame(value);
        },
        [alive](const DatabaseError& e) {
            if (alive.lock()) Error(e.Message().empty() ? e.Code() : e.Message());
        });
}

void RoomSession::ForceClearListerner() {
    _awaitingForcedRoom = false;
    _gameIdListener.Remove();
    _userGameID = Ref();
}

void RoomSession::FindGame() {
    if (!_core.Users().IsValid() || !_core.Match().IsValid()) return;
    // Kept for the whole search, because the match entry's path is built from it again in
    // SendForceGame and ForceReload.
    _lang = _hooks.language ? _hooks.language() : std::string("en_US");
    // 1. The card, 2. the gameId listener.
    SendPublicData(_hooks.publicCard ? _hooks.publicCard() : PublicInfo{});
    InitListerner();
    // 3. Forget the last match.
    isFindGame = false;
    Call(_hooks.clearMatch);
    for (auto& u : ChacheUsers) u._listener.Remove();
    ChacheUsers.clear();
    // 4. The force wait starts afresh.
    _awaitingForcedRoom = false;
    forceWaiting = true;
    forceElapsed = 0.0f;
    // 5. The match is not ready.
    Call(_hooks.clearFindGame);
    // 6. The entry.
    _core.MatchEntry(_lang, _uid).SetValue(FireBaseCore::kMatchLooking, [](const DatabaseError& e) {
        if (e) Error("FindGame " + e.Code() + " " + e.Message());
    });
}

void RoomSession::Step(float deltaTime) {
    if (!forceWaiting) return;
    forceElapsed += deltaTime;
    if (forceElapsed < core::GameConfig::waitTimer) return;
    // Cleared before the send, so one search forces a room at most once from here. StartGame
    // clears it too when a room arrives in time.
    forceWaiting = false;
    if (!isFindGame) SendForceGame();
}

void RoomSession::SendForceGame() {
    // No language means that FindGame has not run, and the entry's path cannot be formed.
    if (_lang.empty()) return;
    _awaitingForcedRoom = true;
    _core.MatchEntry(_lang, _uid)
        .RunTransaction(
            [](const json& current) -> std::optional<json> {
                // Empty counts as 1; a 2 is left alone.
                if (current.is_number_integer() && current.get<int>() == FireBaseCore::kMatchNow) return std::nullopt;
                return json(FireBaseCore::kMatchNow);
            },
            [](const DatabaseError& e, bool committed, const Snapshot&) {
                if (e) {
                    Error("force " + e.Code() + " " + e.Message());
                } else if (committed) {
                    Info("force complete");
                } else {
                    Info("force status 2");
                }
            });
}

void RoomSession::StartGame(const Snapshot& value) {
    Info("StartGameEvent");
    // Without the hook no room is accepted, unlike the optional hooks that are simply skipped.
    if (!_hooks.isStartFindGame || !_hooks.isStartFindGame()) return;
    const std::string gid = StringOf(value);
    // Blank ids are the cleared state that ForceReload and Disconect write. An id equal to the
    // current one is a repeat and must not start the room a second time.
    if (gid.find_first_not_of(" \t\r\n") == std::string::npos || gid == _currentGame) return;
    // Set before the read starts, since its completion compares against it.
    _currentGame = gid;
    _awaitingForcedRoom = false;
    _userGameReference = _core.Room(gid);
    isFindGame = true;
    forceWaiting = false;
    Info(gid);
    // A room that has been read is not read over. ForceReload and Disconect lower the flag again.
    if (GetGameData) return;
    Info("Start load game Data False");
    // WriteMessage adds one before use, so the first message of the room gets number 0.
    Index = -1;
    GetGameData = false;
    std::weak_ptr<bool> alive = _alive;
    // The id travels with the request. If room A is being read when B is named, A's answer finds B
    // in _currentGame and is ignored.
    const std::string wanted = gid;
    _roomReadPending = true;
    _userGameReference.GetValue([this, alive, wanted](const DatabaseError& e, const Snapshot& room) {
        if (!alive.lock()) return;
        _roomReadPending = false;
        if (e) {
            Error(e.Message().empty() ? e.Code() : e.Message());
            return;
        }
        if (wanted != _currentGame) return;  // a newer room was named meanwhile
        ReadRoom(room);
    });
}

// Works in two stages, first the seats with their cards, then the start time, bots and questions.
// An exception in either is logged, sent to analytics and answered with ForceReload, so the hooks
// may already have been called for a room that is then given up. The clearing hooks at the head of
// each stage remove what an earlier attempt left.
void RoomSession::ReadRoom(const Snapshot& room) {
    GetGameData = true;
    Info("Get Game Data");
    try {
        _playerIDSnapshot = room.Child(FireBaseCore::playerIDs);
        Call(_hooks.clearSeats);
        for (auto& u : ChacheUsers) u._listener.Remove();
        ChacheUsers.clear();
        for (const Snapshot& player : _playerIDSnapshot.Children()) {
            const std::string& uid = player.Key();
            Call(_hooks.seatPlayer, uid);
            // The reference and the listener stay empty until QuizSubscribe fills them.
            ChacheUsers.push_back({uid, Ref(), {}});
            // A seat without a card still counts as a player, but a card without "extra_try"
            // refuses the room.
            if (!player.HasChild(FireBaseCore::public_info)) continue;
            const Snapshot card = player.Child(FireBaseCore::public_info);
            if (!card.HasChild("extra_try")) {
                Error("Get user public data");
                throw std::runtime_error("Get user public data");
            }
            Call(_hooks.setExtraTry, uid, BoolOf(card.Child("extra_try")), BoolOf(card.Child("useTicket")));
            // The player's own seat gets its extra try above; the avatar call below is for the
            // others.
            if (uid == _uid) continue;
            const std::string fbId = StringOf(card.Child("fb_id"));
            const std::string frame = StringOf(card.Child("Frame"));
            const std::string photo = StringOf(card.Child("user_photo"));
            int avatar = 0;
            // A missing index keeps 0, whereas one that is present but unreadable refuses the
            // room.
            if (card.HasChild("avatar_index") && !IntOf(card.Child("avatar_index").Value(), avatar)) {
                Error("avatar_index error");
                throw std::runtime_error("avatar_index error");
            }
            Info(fbId + " " + frame + " " + photo + " " + std::to_string(avatar) + " ");
            Call(_hooks.userAvatar, uid, fbId, photo, frame, avatar);
        }
        Info("Users Game Data complete");
        Info("users " + std::to_string(ChacheUsers.size()));
    } catch (const std::exception& e) {
        const std::string text = std::string("load usersData ") + e.what();
        Error(text);
        platform::AnalyticController::SendError(text);
        ForceReload();
        return;
    }
    try {
        Call(_hooks.clearBotsAndQuestions);
        const json startValue = room.Child("start").Value();
        if (!startValue.is_number()) throw std::runtime_error("no start");
        const double clock = _serverClock ? _serverClock() : 0.0;
        // The server clock keeps counting past 86 400 after midnight until
        // its next sync: a room started after midnight is on the next day.
        const double startSeconds = ServerClock::OnClockDay(startValue.get<double>(), clock);
        // Seconds left until the first question. With a start of 100 and a clock of 95 this is the
        // offset plus 5; with a clock of 110 it is the offset minus 10. Below ForceUpdateSeconds
        // the room is too far gone to join.
        const double difference = startSeconds + core::GameConfig::StartGameOffset - clock;
        if (difference < core::GameConfig::ForceUpdateSeconds) {
            Info(std::to_string(difference) + " _ " + std::to_string(static_cast<int>(core::GameConfig::ForceUpdateSeconds)));
            throw std::runtime_error("Force create new game");
        }
        Call(_hooks.setStartTimer, startSeconds + core::GameConfig::StartGameOffset);
        Call(_hooks.setBots, room.Child(FireBaseCore::botStrategies), room.Child(FireBaseCore::botAvatars));
        // Must be lowered for the new match, because UpdateAnswer and LoadQuestion do nothing
        // while it is set.
        isDisconnect = false;
        _GameQuestionReference = _userGameReference.Child(FireBaseCore::questions);
        // Drops the listener of an earlier room first, so its questions do not mix with the new
        // ones.
        _questionsListener.Remove();
        std::weak_ptr<bool> alive = _alive;
        _questionsListener = _GameQuestionReference.AddChildAddedListener(
            [this, alive](const Snapshot& child, const std::optional<std::string>&) {
                if (alive.lock()) AddSubscribeQuestion(child);
            },
            [alive](const DatabaseError& e) {
                if (alive.lock()) Error("AddSubscribeQuestion " + e.Code() + " " + e.Message());
            });
        platform::AnalyticController::QuizStatus(platform::GAProgressionStatus::Start);
        Info("Start Game");
        // Comes last, so a room refused by a check above costs no energy.
        Call(_hooks.spendEnergy);
    } catch (const std::exception& e) {
        const std::string text = std::string("set quiz data ") + e.what();
        Error(text);
        platform::AnalyticController::SendError(text);
        ForceReload();
    }
}

// Gives up the current room and asks for another at once. The three writes are chained through
// their completions: the id is emptied, the entry goes back to looking, and then the force request
// follows. The middle step matters because SendForceGame leaves an entry that already asks for a
// forced match untouched. An error is logged and the chain goes on.
void RoomSession::ForceReload() {
    GetGameData = false;
    _awaitingForcedRoom = true;
    // With the id forgotten, StartGame would accept even the same room again.
    _currentGame.clear();
    std::weak_ptr<bool> alive = _alive;
    _core.UserGameId(_uid).SetValue("", [this, alive](const DatabaseError& e) {
        if (!alive.lock()) return;
        if (e) Error("ForceReload " + e.Code());
        _core.MatchEntry(_lang, _uid).SetValue(FireBaseCore::kMatchLooking, [this, alive](const DatabaseError& e2) {
            if (!alive.lock()) return;
            if (e2) Error("ForceReload " + e2.Code());
            SendForceGame();
        });
    });
}

void RoomSession::Disconect(bool isWin) {
    // _playerIDReference is set in QuizSubscribe, so before that call there is no match to leave
    // and nothing is written.
    if (!_playerIDReference.IsValid() || !_userGameReference.IsValid()) return;
    for (auto& u : ChacheUsers) u._listener.Remove();
    ChacheUsers.clear();
    Info("Disconect");
    ForceClearListerner();
    _core.UserGameId(_uid).SetValue("");
    std::weak_ptr<bool> alive = _alive;
    // _currentGame is needed for this path and keeps its value afterwards, so StartGame ignores
    // the same room if it is named again.
    _core.RoomPlayerStatus(_currentGame, _uid)
        .SetValue(isWin ? "win" : "lost", [this, alive](const DatabaseError& e) {
            if (!alive.lock()) return;
            if (e) Error("Disconect " + e.Code() + " " + e.Message());
            _playerIDReference = Ref();
            _userGameReference = Ref();
        });
    // Lets StartGame read the next room; the index starts over so that its messages count from 0
    // again.
    GetGameData = false;
    Index = -1;
    // Updates that still arrive for the old room are now ignored by UpdateAnswer.
    isDisconnect = true;
    _questionsListener.Remove();
    _GameQuestionReference = Ref();
    Call(_hooks.sendAnalytic, isWin);
}

// Clears up after a match that was left without Disconect: if a room id is still stored, the id is
// emptied and the player's seat in that room is marked lost.
void RoomSession::CheckOldGame() {
    Info("check old Game start");
    std::weak_ptr<bool> alive = _alive;
    _core.UserGameId(_uid).GetValue([this, alive](const DatabaseError& e, const Snapshot& value) {
        if (!alive.lock()) return;
        if (e) {
            Error("check old Game " + e.Code() + " " + e.Message());
            return;
        }
        const std::string gid = StringOf(value);
        Info("check old Game Complete ID =" + gid);
        if (gid.find_first_not_of(" \t\r\n") == std::string::npos) return;
        // Remembering the old id makes StartGame treat it as a repeat should the listener deliver
        // it.
        _currentGame = gid;
        _core.Room(gid).GetValue([this, alive, gid](const DatabaseError& e2, const Snapshot&) {
            if (!alive.lock()) return;
            if (e2) {
                // The room may be gone already; the stale id is cleared anyway.
                Error("check old Game  load Data" + e2.Code() + " " + e2.Message());
                _core.UserGameId(_uid).SetValue("");
                return;
            }
            _core.UserGameId(_uid).SetValue("");
            // Written only when the room could be read; after a failed read just the stored id is
            // emptied.
            _core.RoomPlayerStatus(gid, _uid).SetValue("lost");
            Info("Clear old Game  Data complete");
        });
    });
}

// -------------------------------------------------------------- the exchange

void RoomSession::WriteMessage(const json& message) {
    // Messages are numbered from 0 in each room and stored under 1000 plus the number: Index -1
    // gives key "1000", the next call "1001". The index advances even when the write below is
    // skipped.
    const int n = Index + 1;
    Index += 1;
    if (!_playerIDReference.IsValid()) return;
    // The node is set as a whole to a single key, so the new message takes the place of the last
    // one. PlayerEntry::FromJson relies on finding exactly one.
    _core.RoomPlayerAnswers(_currentGame, _uid).SetValue(json{{std::to_string(1000 + n), message}});
}

void RoomSession::SendPlayerAnswer(const json& answer) {
    isPlayerAnswer = true;
    WriteMessage(answer);
}

// Shares the numbering with SendPlayerAnswer but leaves isPlayerAnswer alone.
void RoomSession::SendJustData(const json& answer) { WriteMessage(answer); }

void RoomSession::QuizSubscribe() {
    if (!_userGameReference.IsValid()) return;
    // From here on WriteMessage and Disconect act, as both test this reference.
    _playerIDReference = _userGameReference.Child(FireBaseCore::playerIDs);
    platform::AnalyticController::SendUsers(static_cast<int>(ChacheUsers.size()));
    std::weak_ptr<bool> alive = _alive;
    for (auto& u : ChacheUsers) {
        // Makes a second call harmless to the count of listeners: each seat keeps one.
        u._listener.Remove();
        u._Reference = _core.RoomPlayer(_currentGame, u.ID);
        u._listener = u._Reference.AddValueListener(
            [this, alive](const Snapshot& entry) {
                if (alive.lock()) UpdateAnswer(entry);
            },
            [alive](const DatabaseError& e) {
                if (alive.lock()) Error(e.Message().empty() ? e.Code() : e.Message());
            });
    }
}

// Handles one seat's entry each time it changes. The checks run from general to specific: match
// over, seat unknown, no status yet, player lost, and last the message itself.
void RoomSession::UpdateAnswer(const Snapshot& entry) {
    if (isDisconnect) return;
    const std::string p = entry.Key();
    const bool local = p == _uid;
    if (!local) Info("ответ игрока " + p);
    if (!_hooks.hasSeat || !_hooks.hasSeat(p)) return;
    if (!entry.HasChild(FireBaseCore::status)) return;
    try {
        if (StringOf(entry.Child(FireBaseCore::status)) == "lost") {
            // The player's own "lost" does not kick the player from their own screen.
            if (local) return;
            Info("Player Lost = Kick");
            Call(_hooks.kick, p);
            return;
        }
    } catch (const std::exception& e) {
        Error(std::string(" UpdateAnswer ") + e.what());
        platform::AnalyticController::SendError(std::string(" UpdateAnswer ") + e.what());
        return;
    }
    const Snapshot answers = entry.Child(FireBaseCore::Answers);
    if (!answers.HasChildren()) return;
    // The children follow key order, so the last one is the newest message. The test above matters
    // because back() on an empty list is undefined.
    const Snapshot m = answers.Children().back();
    try {
        // The first field found decides the kind, so a message with both "question" and "emoji" is
        // an answer. Answers and bonuses are passed on for the local player too, while emoji and
        // fifty-fifty are passed on for the others only.
        if (m.HasChild("question")) {
            Call(_hooks.updateAnswer, p, m);
        } else if (m.HasChild("bonus")) {
            Call(_hooks.useImmunity, p);
        } else if (m.HasChild("emoji")) {
            if (local) return;
            int emoji = 0;
            // Reset because a failed parse may have left a partial number behind.
            if (!IntOf(m.Child("emoji").Value(), emoji)) emoji = 0;
            Call(_hooks.playEmoji, p, emoji);
        } else if (m.HasChild("fifty_fifty")) {
            if (local) return;
            Call(_hooks.viewFiftyFifty, p);
        }
    } catch (const std::exception& e) {
        Error(std::string(" UpdateAnswer ") + e.what());
    }
}

void RoomSession::AddSubscribeQuestion(const Snapshot& child) { Call(_hooks.question, child.Key(), child); }

// Asks the service for more questions by raising a flag in the room; they then arrive through the
// listener set in ReadRoom.
void RoomSession::LoadQuestion() {
    if (isDisconnect || !_userGameReference.IsValid()) return;
    ++*_loadInFlight;
    _core.RoomLoadNextQuestions(_currentGame)
        .RunTransaction(
            [](const json& current) -> std::optional<json> {
                // Several clients may ask at the same moment. The one that finds the flag not yet
                // true commits, and the rest stop here without an error or a log line.
                if (current.is_boolean() && current.get<bool>()) return std::nullopt;  // already asked
                return json(true);
            },
            [inFlight = _loadInFlight](const DatabaseError& e, bool committed, const Snapshot&) {
                --*inFlight;
                if (e) {
                    Error("load_next_questions " + e.Code());
                } else if (committed) {
                    Info("load_next_questions");
                }
            });
}

}  // namespace online
