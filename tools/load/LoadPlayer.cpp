// One simulated game client (see LoadPlayer.h).
#include "LoadPlayer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <chrono>

namespace load {
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

namespace {

// Plays one client against the service: it signs up over HTTP, opens a websocket, authenticates,
// waits in the match queue and then answers questions in its room on a timer. Each step is started
// by the completion handler or reply of the one before. Requests carry a number that pairs them
// with their reply, and pushes without a number report the room and the other players' answers.
// The handlers share the player's fields without locking, so the io_context must be run by one
// thread. Once stopped, handlers return without going on.
constexpr int kFirstAnswerKey = 1000;  // the game's first Answers key
constexpr auto kIoLimit = std::chrono::seconds(15);

std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Pushed paths may come with a leading slash; without it they compare equal to the paths built
// here. "/Users/a/gameId" becomes "Users/a/gameId".
std::string stripSlash(std::string path) {
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path;
}

// make_address parses a numeric address and throws on a host name, so the target's host must be an
// IP address.
boost::asio::ip::tcp::endpoint endpointOf(const Target& target) {
    return {boost::asio::ip::make_address(target.host), target.port};
}

}  // namespace

// The random seed depends on the index alone, so a player repeats its sequence from run to run:
// index 0 gives 17, index 1 gives 7936.
LoadPlayer::LoadPlayer(boost::asio::io_context& io, const LoadSettings& settings, Target target, std::string language,
                       std::size_t index, LoadStats& stats, ThreadSamples& samples, std::function<void()> done)
    : _io(io), _settings(settings), _target(std::move(target)), _language(std::move(language)), _index(index),
      _stats(stats), _samples(samples), _done(std::move(done)), _random(static_cast<unsigned>(index * 7919 + 17)),
      _http(io), _timer(io) {}

// Needs a shared_ptr owner, since shared_from_this is taken here; every handler then holds a copy,
// which keeps the player alive while an operation is pending.
void LoadPlayer::start() {
    boost::asio::post(_io, [self = shared_from_this()] {
        auto& r = self->_httpRequest;
        r.method(http::verb::post);
        r.target("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=quizmap-load");
        r.version(11);
        r.set(http::field::host, self->_target.host + ":" + std::to_string(self->_target.port));
        r.set(http::field::content_type, "application/json");
        r.body() = R"({"returnSecureToken":true})";
        r.prepare_payload();
        // Set once for connect, write and read together, so the whole sign-up has 15 seconds.
        self->_http.expires_after(kIoLimit);
        self->_http.async_connect(endpointOf(self->_target), [self](beast::error_code ec) {
            if (ec) return self->onSignUp(ec);
            http::async_write(self->_http, self->_httpRequest, [self](beast::error_code ec, std::size_t) {
                if (ec) return self->onSignUp(ec);
                http::async_read(self->_http, self->_httpBuffer, self->_httpResponse,
                                 [self](beast::error_code ec, std::size_t) { self->onSignUp(ec); });
            });
        });
    });
}

// Posted to the io_context so that it does not run in the middle of a handler. Closing the sockets
// and cancelling the timer makes pending operations complete with an error, and their handlers see
// _stopped.
void LoadPlayer::stop() {
    boost::asio::post(_io, [self = shared_from_this()] {
        self->_stopped = true;
        self->_timer.cancel();
        beast::error_code ignored;
        self->_http.socket().close(ignored);
        if (self->_ws) beast::get_lowest_layer(*self->_ws).socket().close(ignored);
        self->_replies.clear();
        // The interrupted handlers return without reporting, so a sign-in still under way is
        // reported here.
        self->signInDone();
    });
}

// Errors after stopping are left out, because closing our own sockets causes them.
void LoadPlayer::fail(const std::string& what, bool refused) {
    if (_stopped) return;
    (refused ? _stats.refused : _stats.failed)++;
    _stats.noteError(what);
}

// Reports the end of the sign-in once, whether it succeeded or not. Several paths can reach it,
// such as a failure followed by stop, and the flag keeps _done from running twice.
void LoadPlayer::signInDone() {
    if (_signInReported) return;
    _signInReported = true;
    if (_done) _done();
}

// Common end of the sign-up: connect, write and read errors arrive here as well as the finished
// answer. The HTTP socket is closed in each case, since it serves this one request.
void LoadPlayer::onSignUp(beast::error_code ec) {
    beast::error_code ignored;
    _http.socket().close(ignored);
    if (_stopped) return;
    if (ec) {
        fail("sign-up: " + ec.message(), true);
        return signInDone();
    }
    const auto status = _httpResponse.result_int();
    if (status != 200) {
        // Status 429 and 503 mean the service turned the client away under load and count as
        // refused; another status, such as 500, counts as failed.
        fail("sign-up: HTTP " + std::to_string(status), status == 429 || status == 503);
        return signInDone();
    }
    // With exceptions switched off, bad JSON gives a discarded value, which fails the is_object
    // test below.
    const json body = json::parse(_httpResponse.body(), nullptr, false);
    if (!body.is_object() || !body.contains("idToken") || !body["idToken"].is_string() || !body.contains("localId") ||
        !body["localId"].is_string()) {
        fail("sign-up: unexpected answer", false);
        return signInDone();
    }
    _idToken = body["idToken"].get<std::string>();
    _uid = body["localId"].get<std::string>();
    _httpResponse = {};
    _httpBuffer.clear();
    ++_stats.signedUp;
    connectSocket();
}

void LoadPlayer::connectSocket() {
    _ws = std::make_unique<websocket::stream<beast::tcp_stream>>(_io);
    beast::get_lowest_layer(*_ws).expires_after(kIoLimit);
    beast::get_lowest_layer(*_ws).async_connect(endpointOf(_target), [self = shared_from_this()](beast::error_code ec) {
        if (self->_stopped) return;
        if (ec) {
            self->fail("connect: " + ec.message(), true);
            return self->signInDone();
        }
        beast::error_code ignored;
        // Turns off Nagle's algorithm, so small frames are not held back and do not lengthen the
        // measured times.
        beast::get_lowest_layer(*self->_ws).socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        self->_ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        self->_ws->async_handshake(self->_target.host + ":" + std::to_string(self->_target.port),
                                   "/.ws?v=5&ns=" + self->_settings.ns, [self](beast::error_code ec) {
                                       if (self->_stopped) return;
                                       // The 15-second limit set before connecting also covered
                                       // the handshake. It has to be lifted now, or it would end a
                                       // healthy connection; the websocket's own timeouts apply
                                       // from here.
                                       beast::get_lowest_layer(*self->_ws).expires_never();
                                       if (ec) {
                                           self->fail("websocket handshake: " + ec.message(), true);
                                           return self->signInDone();
                                       }
                                       ++self->_stats.connected;
                                       self->readNext();
                                   });
    });
}

// Keeps one read pending: the next starts after the current frame has been handled, and none
// starts once the player has stopped.
void LoadPlayer::readNext() {
    _ws->async_read(_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (self->_stopped) return;
        if (ec) {
            // Must come before _stopped is set, because fail ignores errors of a stopped player.
            self->fail("connection closed by the service: " + ec.message(), true);
            self->_stopped = true;
            self->_timer.cancel();
            self->_replies.clear();
            return self->signInDone();
        }
        std::string frame = beast::buffers_to_string(self->_buffer.data());
        self->_buffer.consume(self->_buffer.size());
        std::string message;
        std::string error;
        // A message can be spread over several frames. Until the assembler has a whole one, the
        // default case just reads on.
        switch (self->_frames.feed(frame, message, &error)) {
            case cloud::FrameAssembler::Result::Message: self->onMessage(message); break;
            case cloud::FrameAssembler::Result::Error: self->fail("bad frame: " + error, false); break;
            default: break;
        }
        if (!self->_stopped) self->readNext();
    });
}

// Queues the text and starts writing if no write is running, as a websocket stream allows one
// write at a time.
void LoadPlayer::sendText(std::string text) {
    if (_stopped || !_ws) return;
    _outbox.push_back(std::move(text));
    if (!_writing) writeNext();
}

void LoadPlayer::writeNext() {
    if (_stopped || _outbox.empty()) {
        _writing = false;
        return;
    }
    _writing = true;
    _ws->text(true);
    // The buffer only points at the front text, so that entry stays in the queue until the write
    // has completed and is popped in the handler.
    _ws->async_write(boost::asio::buffer(_outbox.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (self->_stopped) return;
        if (ec) {
            self->fail("write: " + ec.message(), true);
            return;
        }
        self->_outbox.pop_front();
        self->writeNext();
    });
}

void LoadPlayer::request(const char* action, json body, Reply reply) {
    const std::int64_t r = _nextRequest++;
    // Marks "p" and "m" requests as writes, so that their "ok" replies are counted as acknowledged
    // writes; "q", "g" and "auth" are not.
    const bool write = action[0] == 'p' || action[0] == 'm';
    _replies.emplace(r, Pending{write, std::move(reply)});
    sendText(json{{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", std::move(body)}}}}.dump());
}

void LoadPlayer::onMessage(const std::string& text) {
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("d") || !message["d"].is_object()) {
        fail("unreadable message from the service", false);
        return;
    }
    const json& d = message["d"];
    if (message.value("t", "") == "c") {
        if (d.value("t", "") == "h" && d.contains("d") && d["d"].is_object() && d["d"].contains("ts") &&
            d["d"]["ts"].is_number()) {
            // Difference between the service's clock and ours: with ts 10000 and a local time of
            // 9400 the offset is 600, which serverNowMs later adds to the local time.
            _offsetMs = d["d"]["ts"].get<std::int64_t>() - systemNowMs();
            request("auth", {{"cred", _idToken}}, [this](const std::string& status, const json&) {
                if (status == "ok") afterAuth();
                else signInDone();
            });
        }
        return;
    }
    if (d.contains("r") && d["r"].is_number_integer()) {
        const auto it = _replies.find(d["r"].get<std::int64_t>());
        if (it == _replies.end()) return;
        // Taken out of the map before it is called, because a reply handler may send requests that
        // insert into the same map.
        Pending pending = std::move(it->second);
        _replies.erase(it);
        const json& b = d.contains("b") ? d["b"] : json();
        const std::string status = b.is_object() && b.contains("s") && b["s"].is_string() ? b["s"].get<std::string>() : "";
        const json data = b.is_object() && b.contains("d") ? b["d"] : json();
        if (status != "ok") fail("request answered " + status + (data.is_string() ? ": " + data.get<std::string>() : ""), false);
        if (status == "ok" && pending.write) {
            ++_stats.writesAcked;
            if (_stats.inSteadyWindow(nowUs())) ++_stats.steadyWritesAcked;
        }
        if (pending.reply) pending.reply(status, data);
        return;
    }
    if (d.contains("a") && d["a"].is_string() && d.contains("b") && d["b"].is_object()) {
        onPush(d["a"].get<std::string>(), d["b"]);
    }
}

// Handles two kinds of push: the player's own gameId, and answers in the current room. Other
// paths, and answers for a room other than _gid, are ignored.
void LoadPlayer::onPush(const std::string& action, const json& body) {
    if (!body.contains("p") || !body["p"].is_string()) return;
    const std::string path = stripSlash(body["p"].get<std::string>());
    const json& data = body.contains("d") ? body["d"] : json();
    if (path == "Users/" + _uid + "/gameId") {
        if (action == "d" && data.is_string()) onGameId(data.get<std::string>());
        return;
    }
    if (_gid.empty()) return;
    const std::string room = "games/" + _gid + "/players/";
    if (path.rfind(room, 0) != 0) return;
    const std::string rest = path.substr(room.size());  // <uid>/Answers[/<key>]
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return;
    const std::string who = rest.substr(0, slash);
    const std::string below = rest.substr(slash + 1);
    const std::int64_t at = nowUs();
    // The key has the same form as the track string in sendAnswer, "<gid>/<uid>/<key>", which lets
    // the statistics match an arrival to its sending.
    auto event = [&](const std::string& key) {
        ++_stats.events;
        _stats.received(_gid + "/" + who + "/" + key, at, _samples);
    };
    // "Answers/" has 8 characters, so "Answers/1002" gives the key "1002". A "d" push for
    // "Answers" as a whole matches neither branch and is not counted as an event.
    if (action == "d" && below.rfind("Answers/", 0) == 0) {
        event(below.substr(8));
    } else if (action == "m" && below == "Answers" && data.is_object()) {
        // One merge can carry several answers; each counts as an event, all with the arrival time
        // taken above.
        for (const auto& [key, value] : data.items()) event(key);
    }
}

void LoadPlayer::afterAuth() {
    const json card = {{"fb_id", ""},         {"extra_try", false}, {"Frame", "frame_00"},
                       {"useTicket", false},  {"user_photo", ""},   {"avatar_index", static_cast<int>(_index % 12)}};
    request("p", {{"p", "Users/" + _uid + "/public_info"}, {"d", card}}, nullptr);
    // Listens for the room id before entering the queue below, so that the listener is in place
    // when a room is assigned.
    request("q", {{"p", "Users/" + _uid + "/gameId"}, {"h", ""}}, nullptr);
    request("p", {{"p", "match/" + _language + "/" + _uid}, {"d", 1}}, [this](const std::string& status, const json&) {
        signInDone();
        if (status != "ok") return;
        ++_stats.waiting;
        std::int64_t none = 0;
        // Stores the time only if the field is still 0, so the first player to enter sets it for
        // the whole run.
        _stats.firstEntryUs.compare_exchange_strong(none, nowUs());
        // The room may be pushed before this reply arrives. Arming the timer then would cancel an
        // answer already scheduled, because both use _timer.
        if (!_gid.empty()) return;
        _timer.expires_after(std::chrono::milliseconds(_settings.forceAfterMs));
        _timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            // A cancelled wait gives an error, but a handler already queued cannot be cancelled,
            // so the room is checked again before the entry is raised to 2.
            if (ec || self->_stopped || !self->_gid.empty()) return;
            ++self->_stats.forced;
            self->request("p", {{"p", "match/" + self->_language + "/" + self->_uid}, {"d", 2}}, nullptr);
        });
    });
}

// Enters a new room; an empty id or a repeat of the current one is ignored. Cancelling the timer
// drops both a pending forced entry and the next answer of a previous room.
void LoadPlayer::onGameId(const std::string& gid) {
    if (_stopped || gid.empty() || gid == _gid) return;
    _gid = gid;
    _seated = false;
    _timer.cancel();
    _stats.roomSeen(gid);
    request("g", {{"p", "games/" + gid}}, [this, gid](const std::string& status, const json& room) {
        // A late reply for a room that has since been replaced is dropped.
        if (status == "ok" && gid == _gid) onRoom(room);
    });
}

void LoadPlayer::onRoom(const json& room) {
    if (!room.is_object() || !room.contains("start") || !room["start"].is_number() || !room.contains("players") ||
        !room["players"].is_object()) {
        fail("room without start or players", false);
        return;
    }
    _roomStartMs = room["start"].get<std::int64_t>();
    _others.clear();
    for (const auto& [uid, seat] : room["players"].items()) {
        if (uid != _uid) _others.push_back(uid);
    }
    _answer = 0;
    // Shared by the listen replies below and counted down by each: with three others, the third
    // reply seats the player. A refused listen counts too, so it does not hold up the seating.
    auto pending = std::make_shared<std::size_t>(_others.size());
    const std::string gid = _gid;
    auto seatedNow = [this, gid] {
        // Replies can arrive after the player has moved to another room, and those must not seat
        // it there.
        if (_seated || gid != _gid) return;
        _seated = true;
        ++_stats.seated;
        scheduleAnswer();
    };
    // With no other players there is no reply to count down, so seating happens at once.
    if (_others.empty()) return seatedNow();
    for (const auto& other : _others) {
        request("q", {{"p", "games/" + gid + "/players/" + other + "/Answers"}, {"h", ""}},
                [pending, seatedNow](const std::string&, const json&) {
                    if (--*pending == 0) seatedNow();
                });
    }
}

std::int64_t LoadPlayer::serverNowMs() const { return systemNowMs() + _offsetMs; }

// Arms the timer for the next answer; sendAnswer calls it again, so the cycle goes on until the
// player stops or changes room. questionMs must not be 0, as it is a divisor.
void LoadPlayer::scheduleAnswer() {
    if (_stopped) return;
    const auto question = static_cast<std::int64_t>(_settings.questionMs);
    const std::int64_t now = serverNowMs();
    // A player seated late joins at the question running now.
    const std::int64_t running = now > _roomStartMs ? (now - _roomStartMs) / question : 0;
    // Raises the number but does not lower it, so an answer is not repeated within a room. With
    // 10000 ms questions and 25000 ms since the start, 0 becomes 2.
    if (_answer < running) _answer = running;
    const std::int64_t jitter =
        _settings.thinkJitterMs ? std::uniform_int_distribution<std::int64_t>(0, _settings.thinkJitterMs)(_random) : 0;
    const std::int64_t due = _roomStartMs + _answer * question + static_cast<std::int64_t>(_settings.thinkMs) + jitter;
    // A time already past gives a wait of 0. In the same example with thinkMs 3000 and no jitter,
    // answer 2 was due at 23000 and goes out at once; answer 3 follows at 33000.
    _timer.expires_after(std::chrono::milliseconds(std::max<std::int64_t>(0, due - now)));
    _timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->_stopped) return;
        self->sendAnswer();
    });
}

void LoadPlayer::sendAnswer() {
    // Keys count up from 1000 without wrapping, while current_question wraps after 8: answer 9 has
    // key "1009" and question 1.
    const std::string key = std::to_string(kFirstAnswerKey + _answer);
    const json message = {{"question", (_random() & 1) != 0},
                          {"created", {{".sv", "timestamp"}}},
                          {"current_question", static_cast<int>(_answer % 8)}};
    const std::string track = _gid + "/" + _uid + "/" + key;
    const std::int64_t sentUs = nowUs();
    // Recorded before the request goes out, so the entry exists when the acknowledgement or
    // another player's push refers to it.
    _stats.sent(track, sentUs, static_cast<int>(_others.size()));
    ++_stats.answersSent;
    request("p", {{"p", "games/" + _gid + "/players/" + _uid + "/Answers/" + key}, {"d", message}},
            [this, track](const std::string& status, const json&) {
                if (status == "ok") _stats.acked(track, nowUs(), _samples);
            });
    ++_answer;
    scheduleAnswer();
}

}  // namespace load
