// The client's protocol engine (see SyncEngine.h for the design).
#include "cloud/client/SyncEngine.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include <boost/asio/post.hpp>

#include "cloud/client/WebSocketConnection.h"
#include "cloud/common/NodeHash.h"
#include "cloud/common/ServerValues.h"

namespace cloud::client {

using nlohmann::json;

namespace {

// Keeps one connection to the service and turns listens, writes, gets and transactions into
// numbered requests whose answers find their handler in _inflight. Public calls post their work to
// the io context, where the queues and the SyncTree are changed; user callbacks leave through
// Deliver to the configured executor. Work queued while offline is sent by OnHello once a session
// starts. Writes show in the tree at once as pending and stay queued until answered, while sent
// gets and transactions fail when the connection ends. Connection callbacks carry a generation
// number, so those of an earlier connection are ignored.
std::string KeyOf(const Path& path) { return path.isRoot() ? std::string() : path.back(); }

DatabaseError InvalidArgument(const std::string& operation, const Path& path, const std::string& reason) {
    return DatabaseError("invalid_argument", operation + " at " + path.toString() + ": " + reason);
}

// The value in the stored form with placeholders estimated, or the reason
// it cannot be stored.
std::optional<Node> EstimateValue(json value, const Node& current, const Path& path, std::int64_t nowMs,
                                  std::string* error) {
    // Placeholders are resolved first, because Node::fromJson must see plain values. The json is a
    // by-value copy, so the caller's value keeps its placeholders for sending. The depth of the
    // path is passed along so that the limits count from the root and not from this value.
    if (!resolveServerValues(value, current, nowMs, error)) return std::nullopt;
    return Node::fromJson(value, TreeLimits{}, path.depth(), error);
}

// In its default mode dump() throws on strings that are not valid UTF-8. Testing it here turns
// that into an ordinary refusal, before the value is built into a request, where the same
// exception would escape on the io thread.
bool IsValidUtf8Json(const json& value) {
    try {
        (void)value.dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace

SyncEngine::SyncEngine(std::shared_ptr<boost::asio::io_context> io, ClientOptions options, ServerUrl url)
    : _io(std::move(io)),
      _options(std::move(options)),
      _url(std::move(url)),
      _reconnectTimer(*_io),
      _connectTimer(*_io),
      _keepaliveTimer(*_io),
      _backoff(_options.reconnectInitialDelay, _options.reconnectFactor, _options.reconnectMaxDelay),
      _assembler(_options.maxIncomingBytes) {}

SyncEngine::~SyncEngine() {
    if (_connection) _connection->Close();
}

// The queued work holds only a weak pointer, so it does not keep the engine alive; it is skipped
// once the engine is gone or shut down. While it runs, the locked pointer keeps the engine alive,
// which lets the work use it by plain reference.
template <typename F>
void SyncEngine::PostToIo(F&& work) {
    boost::asio::post(*_io, [weak = weak_from_this(), work = std::forward<F>(work)]() mutable {
        if (auto self = weak.lock(); self && !self->_shutdown) work(*self);
    });
}

// [SECTION] public entry points (any thread)

void SyncEngine::GoOnline() {
    // _online is set even when a connection is already up or being made, because Connect and
    // ScheduleReconnect both test it. When offline, the waiting reconnect is replaced by an
    // immediate attempt and the delays start over.
    PostToIo([](SyncEngine& self) {
        self._online = true;
        if (self._state != State::Offline) return;
        self._reconnectTimer.cancel();
        self._backoff.Reset();
        self.Connect();
    });
}

void SyncEngine::GoOffline() {
    PostToIo([](SyncEngine& self) {
        // Cleared before EndConnection, which ends in ScheduleReconnect; with the flag still set,
        // a new attempt would be scheduled at once.
        self._online = false;
        self._reconnectTimer.cancel();
        if (self._state != State::Offline) self.EndConnection("going offline");
    });
}

// Set first, _shutdown makes work still queued by PostToIo and later connection or timer handlers
// return without acting. The queues are then cleared without calling their callbacks, so this is
// not the path for an ordinary disconnect; EndConnection is.
void SyncEngine::Shutdown() {
    _shutdown = true;
    _online = false;
    _reconnectTimer.cancel();
    _connectTimer.cancel();
    _keepaliveTimer.cancel();
    if (_connection) _connection->Close();
    _connection.reset();
    _state = State::Offline;
    _inflight.clear();
    _writes.clear();
    _gets.clear();
    _transactions.clear();
    _connectionListeners.clear();
    _tree = SyncTree();
}

void SyncEngine::SetAuthToken(std::string token, std::function<void(bool accepted)> answered) {
    PostToIo([token = std::move(token), answered = std::move(answered)](SyncEngine& self) {
        self._token = token;
        self._tokenAnswered = answered;
        // A new token starts with a clean count, so refusals of the previous one do not bring the
        // long reconnect delay on it. When no session is up, the token just waits here and OnHello
        // sends it.
        self._authFailures = 0;
        if (self._state == State::Connected) self.SendAuth();
    });
}

ServerTimeInfo SyncEngine::ServerTime() const {
    // Callers may be on any thread while OnHello writes the fields on the io thread; the lock
    // makes the returned copy come from a single hello.
    std::lock_guard lock(_timeMutex);
    return _serverTime;
}

std::uint64_t SyncEngine::AddConnectionListener(ConnectionCallback callback) {
    const std::uint64_t id = _nextConnectionListenerId++;
    PostToIo([id, callback = std::move(callback)](SyncEngine& self) {
        self._connectionListeners[id] = callback;
        // A new listener is told the current state straight away, so it need not wait for the next
        // change. State and registration are handled in the same step on the io thread, so no
        // change can fall between them.
        const bool connected = self._state == State::Connected;
        self.Deliver([callback, connected] { callback(connected); });
    });
    return id;
}

void SyncEngine::RemoveConnectionListener(std::uint64_t id) {
    PostToIo([id](SyncEngine& self) { self._connectionListeners.erase(id); });
}

// [SECTION] connection

void SyncEngine::Connect() {
    if (_shutdown || !_online || _state != State::Offline) return;
    _state = State::Connecting;
    // A fresh assembler drops any half-received message, which would otherwise be joined to the
    // first frames of the new connection.
    _assembler = FrameAssembler(_options.maxIncomingBytes);
    // Each attempt gets its own number, and `current` yields the engine only while that number is
    // still the latest. The handlers hold the engine weakly because the engine owns the connection
    // and the connection is given the handlers; a shared pointer would form a cycle.
    const std::uint64_t generation = ++_connectionGeneration;
    std::weak_ptr<SyncEngine> weak = weak_from_this();
    auto current = [weak, generation]() -> std::shared_ptr<SyncEngine> {
        auto self = weak.lock();
        return self && self->_connectionGeneration == generation && !self->_shutdown ? self : nullptr;
    };
    WebSocketConnection::Handlers handlers;
    handlers.onOpen = [current] {
        if (auto self = current()) self->OnOpen();
    };
    handlers.onFrame = [current](std::string frame) {
        if (auto self = current()) self->OnFrame(std::move(frame));
    };
    handlers.onClosed = [current](std::string reason) {
        if (auto self = current()) self->OnClosed(reason);
    };
    _connection = std::make_shared<WebSocketConnection>(*_io, _url, _url.TargetForReconnect(_lastSession),
                                                        std::move(handlers), _options.maxIncomingBytes);
    _connection->Start(_options.connectTimeout);
    // This timer covers the wait for the hello as well as the opening of the socket: OnOpen leaves
    // it running and only OnHello or the end of the connection cancels it.
    _connectTimer.expires_after(_options.connectTimeout);
    _connectTimer.async_wait([current](boost::system::error_code ec) {
        if (ec) return;
        if (auto self = current()) self->OnConnectTimeout();
    });
}

void SyncEngine::OnOpen() { Log(ClientLogLevel::Info, "connected to " + _url.HostHeader() + ", waiting for hello"); }

void SyncEngine::OnConnectTimeout() {
    // A timer handler that is already queued can no longer be cancelled, so the hello may have
    // arrived just before it runs. The state test keeps such a late timeout from ending a good
    // session.
    if (_state != State::Connecting) return;
    EndConnection("no hello within " + std::to_string(_options.connectTimeout.count()) + " ms");
}

void SyncEngine::OnFrame(std::string frame) {
    ++_framesReceived;
    std::string message;
    std::string error;
    // The assembler collects frames until a message is whole, so several frames may pass as
    // Pending before OnMessage runs once. A frame it rejects is logged and dropped, and the
    // connection stays up.
    switch (_assembler.feed(frame, message, &error)) {
        case FrameAssembler::Result::Message: OnMessage(message); break;
        case FrameAssembler::Result::Pending:
        case FrameAssembler::Result::Keepalive: break;
        case FrameAssembler::Result::Error:
            Log(ClientLogLevel::Warning, "dropped a frame from " + _url.HostHeader() + ": " + error);
            break;
    }
}

// Runs the closing steps directly instead of waiting for the connection to report back. OnClosed
// raises the generation, so a later close report from the same connection is ignored and the steps
// do not run twice.
void SyncEngine::EndConnection(const std::string& reason) {
    if (_connection) _connection->Close();
    OnClosed(reason);
}

// Common end of each connection, whether closed by the other side or by EndConnection. The state
// goes to Offline before any handler runs, so whatever the handlers start, such as an unlisten or
// the next transaction, finds no session and sends nothing.
void SyncEngine::OnClosed(const std::string& reason) {
    const bool wasConnected = _state == State::Connected;
    _connection.reset();
    _state = State::Offline;
    ++_connectionGeneration;
    _connectTimer.cancel();
    _keepaliveTimer.cancel();
    Log(wasConnected ? ClientLogLevel::Warning : ClientLogLevel::Info,
        "connection to " + _url.HostHeader() + " ended: " + reason);
    // The handlers are called from a local map because they may change the engine's own state
    // while the loop runs. Requests without onDisconnect, such as listens and writes, just vanish
    // here; OnHello sends those again from the tree and from _writes.
    std::map<std::uint64_t, Inflight> inflight = std::move(_inflight);
    _inflight.clear();
    for (auto& entry : inflight) {
        if (entry.second.onDisconnect) entry.second.onDisconnect();
    }
    // Only a session that had its hello was announced as connected, so a failed attempt causes no
    // "false" notification.
    if (wasConnected) NotifyConnection(false);
    ScheduleReconnect();
}

void SyncEngine::ScheduleReconnect() {
    if (!_online || _shutdown) return;
    // The failure count survives reconnects and is cleared by an accepted auth or a new token.
    // With a threshold of 3, the third refusal in a row is the first to wait at least
    // authFailureDelay; before that the normal growing delay applies.
    const std::chrono::milliseconds delay = _authFailures >= _options.authFailuresBeforeLongDelay
                                                ? _backoff.NextAtLeast(_options.authFailureDelay)
                                                : _backoff.Next();
    Log(ClientLogLevel::Info, "reconnecting in " + std::to_string(delay.count()) + " ms");
    _reconnectTimer.expires_after(delay);
    // No generation is needed here: GoOnline and GoOffline cancel the timer, and should a queued
    // handler still run, Connect itself returns unless the engine is online and idle.
    _reconnectTimer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
        if (ec) return;
        if (auto self = weak.lock(); self && !self->_shutdown) self->Connect();
    });
}

void SyncEngine::SendMessage(const std::string& message) {
    // Without a session the message is dropped silently, not queued. Senders therefore keep their
    // work elsewhere (_writes, _gets, the tree) and rely on OnHello to send it.
    if (!_connection || _state != State::Connected) return;
    for (std::string& frame : FrameAssembler::split(message, _options.maxFrameBytes)) {
        _connection->Send(std::move(frame));
        ++_framesSent;
    }
    // Sending counts as activity: setting the expiry again cancels the pending wait, so the
    // keepalive goes out only after a full interval without other messages.
    ArmKeepalive();
}

void SyncEngine::ArmKeepalive() {
    _keepaliveTimer.expires_after(_options.keepaliveInterval);
    // The generation is captured when the timer is armed, so a handler left over from an ended
    // connection neither sends on the next one nor arms a second chain of timers there.
    _keepaliveTimer.async_wait([weak = weak_from_this(), generation = _connectionGeneration](boost::system::error_code ec) {
        if (ec) return;
        auto self = weak.lock();
        if (!self || self->_shutdown || self->_connectionGeneration != generation || !self->_connection) return;
        self->_connection->Send("0");
        ++self->_framesSent;
        self->ArmKeepalive();
    });
}

void SyncEngine::NotifyConnection(bool connected) {
    for (const auto& entry : _connectionListeners) {
        // The callback is copied into the task because the listener may be removed from the map
        // before the executor runs it.
        ConnectionCallback callback = entry.second;
        Deliver([callback, connected] { callback(connected); });
    }
}

// [SECTION] messages

void SyncEngine::OnMessage(const std::string& text) {
    std::string error;
    std::optional<WireMessage::Incoming> message = WireMessage::Parse(text, &error);
    if (!message) {
        Log(ClientLogLevel::Warning, "dropped a message from " + _url.HostHeader() + ": " + error);
        return;
    }
    if (const auto* control = std::get_if<WireMessage::Control>(&*message)) {
        OnControl(*control);
    } else if (const auto* response = std::get_if<WireMessage::Response>(&*message)) {
        OnResponse(*response);
    } else {
        OnPush(std::get<WireMessage::Push>(*message));
    }
}

// Acts on the control type: "h" starts the session, "r" and "s" end the connection, "e" is only
// logged. Other types are ignored.
void SyncEngine::OnControl(const WireMessage::Control& control) {
    const std::string detail = control.data.is_string() ? control.data.get<std::string>() : control.data.dump();
    if (control.type == "h") {
        std::string error;
        if (std::optional<WireMessage::Hello> hello = WireMessage::ParseHello(control.data, &error)) {
            OnHello(*hello);
        } else {
            EndConnection("malformed hello: " + error);
        }
    } else if (control.type == "r") {
        // The address stays the configured one: a host named by the service
        // is not adopted.
        Log(ClientLogLevel::Info, "service asked to reconnect (to " + detail + ")");
        // A reset is a request to come back and not a failure, so the delays start over before
        // EndConnection schedules the next attempt.
        _backoff.Reset();
        EndConnection("reset by the service");
    } else if (control.type == "s") {
        Log(ClientLogLevel::Warning, "service shut the connection down: " + detail);
        // Must precede EndConnection so that no reconnect is scheduled; the engine then stays
        // offline until GoOnline is called.
        _online = false;
        EndConnection("shutdown by the service");
    } else if (control.type == "e") {
        Log(ClientLogLevel::Warning, "service reported an error: " + detail);
    }
}

// Starts the session and replays what is outstanding. A second hello on the same connection is
// ignored by the state test, as it would send everything twice.
void SyncEngine::OnHello(const WireMessage::Hello& hello) {
    if (_state != State::Connecting) return;
    {
        std::lock_guard lock(_timeMutex);
        _serverTime.known = true;
        _serverTime.serverTimeMs = hello.serverTimeMs;
        _serverTime.receivedAt = std::chrono::system_clock::now();
        const auto localMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 _serverTime.receivedAt.time_since_epoch())
                                 .count();
        // With a hello of 5000 and a local clock of 4200 the offset is 800, so a placeholder
        // estimated at local time 4300 shows 5100.
        _serverTime.offsetMs = hello.serverTimeMs - localMs;
    }
    _lastSession = hello.session;
    // Must be set before the sends below, since SendMessage and SendListen do nothing in any other
    // state.
    _state = State::Connected;
    _connectTimer.cancel();
    // With a token the delays are reset only once auth is accepted. Resetting here would let a
    // refused token reconnect at the shortest delay over and over, as each attempt gets a hello
    // before the refusal.
    if (!_token || _token->empty()) _backoff.Reset();
    Log(ClientLogLevel::Info, "session started with " + _url.HostHeader());
    ArmKeepalive();
    // Auth goes out first, so the requests that follow it on the connection come after the
    // credentials. Listens are next, then the unanswered writes in the order they were made,
    // including those sent on an earlier connection without an answer.
    SendAuth();
    for (const Path& path : _tree.ListenPaths()) SendListen(path);
    for (Write& write : _writes) SendWrite(write);
    for (auto it = _gets.begin(); it != _gets.end(); ++it) {
        if (!it->sent) SendGet(it);
    }
    NotifyConnection(true);
    PumpTransactions();
}

// The handlers are stored before the message is sent, so an answer finds its entry. Ids go on
// counting across connections, which keeps an id from being used again for a different request.
std::uint64_t SyncEngine::SendRequest(const std::string& action, json body, Inflight inflight) {
    const std::uint64_t id = _nextRequestId++;
    _inflight[id] = std::move(inflight);
    SendMessage(WireMessage::BuildRequest(id, action, body));
    return id;
}

void SyncEngine::OnResponse(const WireMessage::Response& response) {
    auto it = _inflight.find(response.requestId);
    if (it == _inflight.end()) {
        Log(ClientLogLevel::Warning, "response to unknown request " + std::to_string(response.requestId));
        return;
    }
    // The entry leaves the map before its handler runs, because the handler may send new requests
    // or end the connection. Taken out here, it also cannot get onDisconnect after its response: a
    // request sees one or the other.
    Inflight inflight = std::move(it->second);
    _inflight.erase(it);
    if (inflight.onResponse) inflight.onResponse(response);
}

void SyncEngine::SendAuth() {
    if (!_token) return;
    if (_token->empty()) {
        SendRequest("unauth", json::object(), {});
        return;
    }
    // The token is captured by value because SetAuthToken may replace it before the answer
    // arrives. Capturing `this` is enough: the handler lives in the engine's own map, and whoever
    // calls it holds the engine.
    SendRequest("auth", {{"cred", *_token}},
                {[this, token = *_token](const WireMessage::Response& response) { OnAuthResponse(response, token); },
                 {}});
}

void SyncEngine::OnAuthResponse(const WireMessage::Response& response, const std::string& token) {
    // Only the answer for the token now set may use up the callback; a late answer for a replaced
    // token leaves the newer callback waiting. It is set to null after the move, as a moved-from
    // std::function has an unspecified value.
    if (_tokenAnswered && _token == token) {
        const bool accepted = response.status == "ok";
        Deliver([answered = std::move(_tokenAnswered), accepted] { answered(accepted); });
        _tokenAnswered = nullptr;
    }
    if (response.status == "ok") {
        _authFailures = 0;
        _backoff.Reset();
        return;
    }
    ++_authFailures;
    Log(ClientLogLevel::Error, "auth refused by " + _url.HostHeader() + ": " + StatusError(response).Message() +
                                   " (" + std::to_string(_authFailures) + " in a row)");
    // Without accepted credentials the session is given up. ScheduleReconnect then reads the count
    // just raised to choose the delay, so the increment has to come first.
    EndConnection("auth refused");
}

// Applies what the service sends unasked: "d" overwrites a location, "m" merges children into it,
// "c" cancels a listen and "ac" withdraws the credentials. The first three need a valid path and
// are dropped without one.
void SyncEngine::OnPush(const WireMessage::Push& push) {
    const json& body = push.body;
    std::string error;
    std::optional<Path> path;
    if (body.is_object() && body.contains("p") && body["p"].is_string()) {
        path = Path::parse(body["p"].get<std::string>(), TreeLimits{}, &error);
    }
    if (push.action == "d" || push.action == "m" || push.action == "c") {
        if (!path) {
            Log(ClientLogLevel::Warning, "dropped a \"" + push.action + "\" push without a valid path " + error);
            return;
        }
    }
    SyncTree::Tasks tasks;
    if (push.action == "d" || push.action == "m") {
        if (!IsListened(*path)) return;  // a late push for a listen already removed
        // A push without data counts as null.
        const json data = body.contains("d") ? body["d"] : json();
        const bool applied = push.action == "d" ? _tree.ApplyServerOverwrite(*path, data, tasks, &error)
                                                : _tree.ApplyServerMerge(*path, data, tasks, &error);
        if (!applied) Log(ClientLogLevel::Warning, "dropped data for " + path->toString() + ": " + error);
    } else if (push.action == "c") {
        CancelListen(*path, DatabaseError("permission_denied",
                                          "permission_denied at " + path->toString() +
                                              ": Client doesn't have permission to access the desired data."));
        // CancelListen delivers its own tasks, so the shared delivery at the end is skipped.
        return;
    } else if (push.action == "ac") {
        ++_authFailures;
        Log(ClientLogLevel::Error, "service revoked the credentials: " + body.dump());
        EndConnection("credentials revoked");
        return;
    }
    Deliver(tasks);
}

// [SECTION] listens

bool SyncEngine::IsListened(const Path& path) const {
    for (const Path& listened : _tree.ListenPaths()) {
        // Both directions count. With a listen at /a/b, data for /a/b/c lies inside it, and data
        // for /a includes it; data for /a/x touches neither and is dropped.
        if (listened.contains(path) || path.contains(listened)) return true;
    }
    return false;
}

void SyncEngine::SendListen(const Path& path) {
    if (_state != State::Connected) return;
    // The hash describes the cached server value, without pending local writes. It stays empty
    // while the cache is incomplete, since a hash of partial data would describe a value the
    // service never had.
    const std::string hash = _tree.IsServerComplete(path) ? nodeHash(_tree.ServerValue(path)) : std::string();
    _tree.MarkListenSent(path, hash);
    SendRequest("q", {{"p", path.toString()}, {"h", hash}},
                {[this, path](const WireMessage::Response& response) {
                     SyncTree::Tasks tasks;
                     if (response.status == "ok") {
                         _tree.CompleteListen(path, tasks);
                         Deliver(tasks);
                         // Transactions wait until the server value at their path is complete, and
                         // this answer may be what completes it. Without the call they would stay
                         // queued until some other event pumped them.
                         PumpTransactions();
                         return;
                     }
                     const std::string reason = response.status == "permission_denied"
                                                    ? "Client doesn't have permission to access the desired data."
                                                    : StatusError(response).Message();
                     CancelListen(path, DatabaseError(response.status,
                                                      response.status + " at " + path.toString() + ": " + reason));
                 },
                 {}});
}

void SyncEngine::SendUnlisten(const Path& path) {
    if (_state != State::Connected) return;
    SendRequest("n", {{"p", path.toString()}}, {});
}

// Used both when the service refuses a listen and when it withdraws one later. The tree drops the
// listeners and queues their cancel callbacks, then the transactions that depended on them are
// ended with the same error.
void SyncEngine::CancelListen(const Path& path, const DatabaseError& error) {
    Log(ClientLogLevel::Warning, "listen cancelled: " + error.Message());
    SyncTree::Tasks tasks;
    _tree.CancelListen(path, error, tasks);
    Deliver(tasks);
    // A transaction whose temporary listener went with it cannot see data.
    std::vector<std::uint64_t> orphans;
    for (const Transaction& transaction : _transactions) {
        if (!_tree.HasRegistration(transaction.listener)) orphans.push_back(transaction.id);
    }
    for (std::uint64_t id : orphans) FinishTransaction(id, error, false, DataSnapshot());
}

void SyncEngine::AfterListenerRemoved(const std::optional<Path>& unlistened) {
    // The tree names a path only when the service should stop sending it; otherwise nothing is
    // sent.
    if (unlistened) SendUnlisten(*unlistened);
}

// Returns the id at once, while the registration itself happens later on the io thread. A listener
// with onValue is registered for values, one without it for added children.
SyncEngine::RegistrationId SyncEngine::AddListener(Path path, SyncTree::ValueCallback onValue,
                                                   SyncTree::ChildCallback onChild, SyncTree::CancelCallback onCancel,
                                                   std::shared_ptr<std::atomic<bool>> active) {
    const RegistrationId id = _nextRegistrationId++;
    // Events already posted when the listener is removed check `active`.
    SyncTree::ValueCallback value = [active, onValue](const DataSnapshot& snapshot) {
        if (active->load() && onValue) onValue(snapshot);
    };
    SyncTree::ChildCallback child = [active, onChild](const DataSnapshot& snapshot,
                                                      const std::optional<std::string>& previous) {
        if (active->load() && onChild) onChild(snapshot, previous);
    };
    SyncTree::CancelCallback cancel = [active, onCancel](const DatabaseError& error) {
        // The exchange lets the cancel callback run at most once, and not at all after Remove()
        // has cleared the flag. It also ends the listener, so events still queued behind it are
        // dropped.
        if (active->exchange(false) && onCancel) onCancel(error);
    };
    const bool forValue = static_cast<bool>(onValue);
    PostToIo([id, path = std::move(path), forValue, value, child, cancel](SyncEngine& self) {
        SyncTree::Tasks tasks;
        const bool first = forValue ? self._tree.AddValueListener(id, path, value, cancel, tasks)
                                    : self._tree.AddChildAddedListener(id, path, child, cancel, tasks);
        // Only a registration that needs a new listen sends one; others are served from what the
        // tree already holds, through the tasks delivered next.
        if (first) self.SendListen(path);
        self.Deliver(tasks);
    });
    return id;
}

void SyncEngine::RemoveListener(RegistrationId id) {
    PostToIo([id](SyncEngine& self) { self.AfterListenerRemoved(self._tree.RemoveListener(id)); });
}

// [SECTION] writes

void SyncEngine::Set(Path path, json value, CompletionCallback done) {
    PostToIo([path = std::move(path), value = std::move(value), done = std::move(done)](SyncEngine& self) {
        std::string error;
        std::optional<Node> node = EstimateValue(value, self._tree.View(path), path, self.EstimatedServerNowMs(), &error);
        if (!node || !IsValidUtf8Json(value)) {
            // An empty error means the value passed the tree's checks, so the UTF-8 test is what
            // failed.
            if (error.empty()) error = "text is not valid UTF-8";
            DatabaseError invalid = InvalidArgument("set", path, error);
            self.Log(ClientLogLevel::Error, invalid.Message());
            if (done) self.Deliver([done, invalid] { done(invalid); });
            return;
        }
        // The original value is sent with its placeholders intact, so that the service fills in
        // its own clock rather than this client's estimate.
        json body = {{"p", path.toString()}, {"d", value}};
        self.AddWrite(path, "p", std::move(body), {{path, std::move(*node)}}, done);
    });
}

// All or nothing: each entry is checked before AddWrite is called, so one bad entry refuses the
// whole update with no local change and no request.
void SyncEngine::Update(Path path, json children, CompletionCallback done) {
    PostToIo([path = std::move(path), children = std::move(children), done = std::move(done)](SyncEngine& self) {
        auto refuse = [&](const std::string& reason) {
            DatabaseError invalid = InvalidArgument("update", path, reason);
            self.Log(ClientLogLevel::Error, invalid.Message());
            if (done) self.Deliver([done, invalid] { done(invalid); });
        };
        if (!children.is_object()) return refuse("the update is not an object of paths");
        if (!IsValidUtf8Json(children)) return refuse("text is not valid UTF-8");
        const TreeLimits limits;
        std::vector<SyncTree::Change> changes;
        for (auto it = children.begin(); it != children.end(); ++it) {
            std::string error;
            std::optional<Path> relative = Path::parse(it.key(), limits, &error);
            if (!relative || relative->isRoot()) return refuse("bad path \"" + it.key() + "\" " + error);
            Path target = path.child(*relative);
            // The relative path was checked only by itself. Joined to the base it can still be too
            // deep: with a limit of 32, a base of depth 30 and a key of depth 3 give 33.
            if (target.depth() > limits.maxDepth) return refuse("path \"" + it.key() + "\" is too deep");
            for (const SyncTree::Change& other : changes) {
                // Keys "a" and "a/b" are refused in either order, because the result would depend
                // on which was applied first. Each key is compared with those accepted before it,
                // which covers each pair once.
                if (other.first.contains(target) || target.contains(other.first)) {
                    return refuse("paths " + other.first.toString() + " and " + target.toString() + " overlap");
                }
            }
            std::optional<Node> node =
                EstimateValue(it.value(), self._tree.View(target), target, self.EstimatedServerNowMs(), &error);
            if (!node) return refuse(error);
            changes.emplace_back(std::move(target), std::move(*node));
        }
        // An empty object changes nothing, so it succeeds here without a request, even while
        // offline.
        if (changes.empty()) {
            if (done) self.Deliver([done] { done(DatabaseError()); });
            return;
        }
        json body = {{"p", path.toString()}, {"d", children}};
        self.AddWrite(path, "m", std::move(body), std::move(changes), done);
    });
}

// Shared tail of Set and Update. The write goes into the tree first, so listeners see it before
// the service answers; offline it just waits in _writes for the next hello.
void SyncEngine::AddWrite(const Path& path, std::string action, json body, std::vector<SyncTree::Change> changes,
                          CompletionCallback done) {
    if (_options.writeLease) {
        // The lease is asked for once and kept in the stored body, so a write sent again after a
        // reconnect carries the same one.
        if (auto lease = _options.writeLease(path, body)) body["l"] = std::move(*lease);
    }
    const SyncTree::WriteId id = _nextWriteId++;
    SyncTree::Tasks tasks;
    _tree.AddPendingWrite(id, std::move(changes), tasks);
    _writes.push_back(Write{id, std::move(action), std::move(body), std::move(done)});
    if (_state == State::Connected) SendWrite(_writes.back());
    Deliver(tasks);
}

void SyncEngine::SendWrite(Write& write) {
    const SyncTree::WriteId id = write.id;
    // The handler keeps the id and not the Write, which may have moved within _writes or left it
    // by the time the answer comes. There is no disconnect handler on purpose: the write stays
    // queued and OnHello sends it again.
    SendRequest(write.action, write.body,
                {[this, id](const WireMessage::Response& response) { OnWriteResponse(id, response); }, {}});
}

void SyncEngine::OnWriteResponse(SyncTree::WriteId id, const WireMessage::Response& response) {
    auto it = std::find_if(_writes.begin(), _writes.end(), [&](const Write& write) { return write.id == id; });
    if (it == _writes.end()) return;
    CompletionCallback done = std::move(it->done);
    const std::string where = it->body.value("p", std::string("/"));
    _writes.erase(it);
    SyncTree::Tasks tasks;
    // Removing the pending write uncovers the server's value. After a refusal this is the
    // rollback, and the tasks tell listeners about whatever changes back.
    _tree.RemovePendingWrite(id, tasks);
    const DatabaseError error = response.status == "ok" ? DatabaseError() : StatusError(response);
    if (error) Log(ClientLogLevel::Warning, "write at " + where + " refused: " + error.Message());
    // Appended after the tree's tasks, so listeners are told of the result before the completion
    // runs.
    if (done) tasks.push_back([done, error] { done(error); });
    Deliver(tasks);
}

// [SECTION] gets

void SyncEngine::Get(Path path, GetCallback done) {
    PostToIo([path = std::move(path), done = std::move(done)](SyncEngine& self) {
        // Completeness is judged on server data, but the answer comes from View, which includes
        // pending local writes; a get after a local set therefore returns the value just set.
        if (self._tree.IsServerComplete(path)) {
            DataSnapshot snapshot(KeyOf(path), self._tree.View(path));
            self.Deliver([done, snapshot] { done(DatabaseError(), snapshot); });
            return;
        }
        self._gets.push_back(PendingGet{path, done});
        if (self._state == State::Connected) self.SendGet(std::prev(self._gets.end()));
    });
}

// The handlers keep the list iterator, which stays valid while other gets come and go. The entry
// is erased by whichever of the two handlers runs, and OnResponse and OnClosed see to it that only
// one does.
void SyncEngine::SendGet(std::list<PendingGet>::iterator get) {
    get->sent = true;
    auto respond = [this, get](const WireMessage::Response& response) {
        // Path and callback are taken out first because erasing the entry destroys them.
        const Path path = get->path;
        GetCallback done = std::move(get->done);
        _gets.erase(get);
        DatabaseError error = response.status == "ok" ? DatabaseError() : StatusError(response);
        Node node;
        if (!error) {
            std::string reason;
            std::optional<Node> parsed = Node::fromJson(response.data, TreeLimits{}, path.depth(), &reason);
            if (parsed) {
                node = std::move(*parsed);
            } else {
                error = DatabaseError("invalid_data", "get at " + path.toString() + ": " + reason);
            }
        }
        if (error) Log(ClientLogLevel::Warning, "get at " + path.toString() + " failed: " + error.Message());
        DataSnapshot snapshot(KeyOf(path), std::move(node));
        if (done) Deliver([done, error, snapshot] { done(error, snapshot); });
    };
    // A get already sent is failed and not repeated, unlike one still waiting for a session, which
    // OnHello sends.
    auto disconnected = [this, get] {
        GetCallback done = std::move(get->done);
        DatabaseError error("disconnect", "the connection ended before the get at " + get->path.toString() +
                                              " was answered");
        _gets.erase(get);
        if (done) Deliver([done, error] { done(error, DataSnapshot()); });
    };
    SendRequest("g", {{"p", get->path.toString()}, {"q", json::object()}}, {respond, disconnected});
}

// [SECTION] transactions

void SyncEngine::RunTransaction(Path path, TransactionFunction function, TransactionCallback done) {
    PostToIo([path = std::move(path), function = std::move(function), done = std::move(done)](SyncEngine& self) {
        const RegistrationId listener = self._nextRegistrationId++;
        SyncTree::Tasks tasks;
        // The empty listener makes the service send the current value and keep it up to date in
        // the tree for as long as the transaction lives. FinishTransaction removes it again.
        if (self._tree.AddValueListener(listener, path, [](const DataSnapshot&) {}, {}, tasks)) self.SendListen(path);
        self._transactions.push_back(Transaction{self._nextTransactionId++, path, function, done, listener});
        self.Deliver(tasks);
        // If another listener already covers the path, the data may be complete now and no later
        // answer would start the transaction.
        self.PumpTransactions();
    });
}

SyncEngine::Transaction* SyncEngine::FindTransaction(std::uint64_t id) {
    auto it = std::find_if(_transactions.begin(), _transactions.end(),
                           [&](const Transaction& transaction) { return transaction.id == id; });
    return it == _transactions.end() ? nullptr : &*it;
}

bool SyncEngine::IsBlocked(const Transaction& transaction) const {
    // The list is in order of arrival, and only earlier entries count. With /a, /a/b and /c
    // queued, /a/b waits for /a while /c may run. This keeps overlapping transactions in order and
    // lets each compute from the result of the one before.
    for (const Transaction& earlier : _transactions) {
        if (earlier.id == transaction.id) return false;
        if (earlier.path.contains(transaction.path) || transaction.path.contains(earlier.path)) return true;
    }
    return false;
}

void SyncEngine::PumpTransactions() {
    if (_state != State::Connected) return;
    std::vector<std::uint64_t> ids;
    // The loop works on a copy of the ids because TryTransaction can finish a transaction, which
    // erases it and pumps again from inside. Each id is therefore looked up anew and skipped when
    // it is gone or already sent.
    for (const Transaction& transaction : _transactions) ids.push_back(transaction.id);
    for (std::uint64_t id : ids) {
        Transaction* transaction = FindTransaction(id);
        if (!transaction || transaction->sent || IsBlocked(*transaction)) continue;
        if (!_tree.IsServerComplete(transaction->path)) continue;
        TryTransaction(*transaction);
    }
}

// Runs the function once on the current view and sends its result, or finishes without sending
// when it throws, returns nullopt or gives a value that cannot be stored. Id and path are copied
// first, as finishing destroys the transaction.
void SyncEngine::TryTransaction(Transaction& transaction) {
    const std::uint64_t id = transaction.id;
    const Path path = transaction.path;
    const Node current = _tree.View(path);
    std::optional<json> result;
    try {
        result = transaction.function(current.toJson());
    } catch (const std::exception& e) {
        const DatabaseError failed("transaction_function", "transaction at " + path.toString() + " threw: " + e.what());
        Log(ClientLogLevel::Error, failed.Message());
        return FinishTransaction(id, failed, false, DataSnapshot(KeyOf(path), current));
    }
    if (!result) return FinishTransaction(id, DatabaseError(), false, DataSnapshot(KeyOf(path), current));
    std::string error;
    std::optional<Node> node = EstimateValue(*result, current, path, EstimatedServerNowMs(), &error);
    if (!node || !IsValidUtf8Json(*result)) {
        const DatabaseError invalid = InvalidArgument("transaction", path, error.empty() ? "text is not valid UTF-8" : error);
        Log(ClientLogLevel::Error, invalid.Message());
        return FinishTransaction(id, invalid, false, DataSnapshot(KeyOf(path), current));
    }
    // Counted only when a request goes out.
    ++transaction.tries;
    transaction.sent = true;
    transaction.writeId = _nextWriteId++;
    SyncTree::Tasks tasks;
    _tree.AddPendingWrite(transaction.writeId, {{path, std::move(*node)}}, tasks);
    // The hash is taken from the value the function was given, before its own result went into the
    // tree. It ties the write to that value: if the service holds something else it answers
    // "datastale", and the function runs again.
    SendRequest("p", {{"p", path.toString()}, {"d", *result}, {"h", nodeHash(current)}},
                {[this, id](const WireMessage::Response& response) { OnTransactionResponse(id, response); },
                 [this, id] { OnTransactionDisconnect(id); }});
    Deliver(tasks);
}

void SyncEngine::OnTransactionResponse(std::uint64_t id, const WireMessage::Response& response) {
    Transaction* transaction = FindTransaction(id);
    if (!transaction) return;
    const Path path = transaction->path;
    // Taken while the pending write is still in place. Once it is removed the view shows only
    // server data and other writes, so a committed result has to be captured now.
    const DataSnapshot withOwnValue(KeyOf(path), _tree.View(path));
    SyncTree::Tasks tasks;
    _tree.RemovePendingWrite(transaction->writeId, tasks);
    // Clears the way for PumpTransactions to try this transaction again after a stale answer.
    transaction->sent = false;
    Deliver(tasks);
    if (response.status == "ok") return FinishTransaction(id, DatabaseError(), true, withOwnValue);
    const DataSnapshot latest(KeyOf(path), _tree.View(path));
    if (response.status != "datastale") return FinishTransaction(id, StatusError(response), false, latest);
    // With a limit of 3, the third stale answer finds tries at 3 and gives up; the first two fall
    // through to another attempt.
    if (transaction->tries >= _options.transactionMaxTries) {
        const DatabaseError gaveUp("maxretry", "transaction at " + path.toString() + " gave up after " +
                                                   std::to_string(transaction->tries) + " tries");
        Log(ClientLogLevel::Warning, gaveUp.Message());
        return FinishTransaction(id, gaveUp, false, latest);
    }
    PumpTransactions();
}

// A sent transaction is not repeated, since the lost answer leaves open whether the service stored
// the value. Those not yet sent stay queued and are pumped after the next hello.
void SyncEngine::OnTransactionDisconnect(std::uint64_t id) {
    Transaction* transaction = FindTransaction(id);
    if (!transaction) return;
    SyncTree::Tasks tasks;
    _tree.RemovePendingWrite(transaction->writeId, tasks);
    Deliver(tasks);
    // The path is copied because FinishTransaction erases the transaction it belongs to.
    const Path path = transaction->path;
    FinishTransaction(id,
                      DatabaseError("disconnect", "the connection ended before the transaction at " + path.toString() +
                                                      " was confirmed"),
                      false, DataSnapshot(KeyOf(path), _tree.View(path)));
}

// Single exit for each transaction. Callback and listener id are taken out before the erase, and
// the erase comes before the pump, so transactions this one was blocking can now start. Calling it
// for an id that is gone does nothing.
void SyncEngine::FinishTransaction(std::uint64_t id, const DatabaseError& error, bool committed,
                                   const DataSnapshot& snapshot) {
    auto it = std::find_if(_transactions.begin(), _transactions.end(),
                           [&](const Transaction& transaction) { return transaction.id == id; });
    if (it == _transactions.end()) return;
    TransactionCallback done = std::move(it->done);
    const RegistrationId listener = it->listener;
    _transactions.erase(it);
    AfterListenerRemoved(_tree.RemoveListener(listener));
    if (done) Deliver([done, error, committed, snapshot] { done(error, committed, snapshot); });
    PumpTransactions();
}

// [SECTION] delivery

void SyncEngine::Deliver(SyncTree::Tasks& tasks) {
    // Tasks are handed over in the order the tree produced them. The list is cleared because its
    // functions have been moved from.
    for (SyncTree::Task& task : tasks) _options.executor(std::move(task));
    tasks.clear();
}

void SyncEngine::Deliver(std::function<void()> task) { _options.executor(std::move(task)); }

void SyncEngine::Log(ClientLogLevel level, const std::string& text) const {
    const std::string line = "cloudclient: " + text;
    if (_options.log) {
        _options.log(level, line);
    } else if (level != ClientLogLevel::Info) {
        std::cerr << line << '\n';
    }
}

std::int64_t SyncEngine::EstimatedServerNowMs() const {
    const auto localMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::lock_guard lock(_timeMutex);
    // Before the first hello the offset is 0, so the estimate is simply the local clock.
    return localMs + _serverTime.offsetMs;
}

// The status becomes the code in upper case, and text sent along is added to the message:
// "permission_denied" with "no" gives the code "PERMISSION_DENIED" and the message
// "PERMISSION_DENIED: no". Data that is not a string is left out.
DatabaseError SyncEngine::StatusError(const WireMessage::Response& response) {
    std::string code = response.status;
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string message = code;
    if (response.data.is_string()) message += ": " + response.data.get<std::string>();
    return DatabaseError(code, message);
}

}  // namespace cloud::client
