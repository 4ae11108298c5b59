// One WebSocket connection of the database protocol (see ClientSession.h).
//
// [SECTION] lifecycle   [SECTION] reading and framing   [SECTION] requests
// [SECTION] actions     [SECTION] sending
#include "cloud/server/ClientSession.h"

#include <algorithm>
#include <set>

#include <openssl/crypto.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "cloud/server/RandomHex.h"
#include "cloud/server/auth/SignInService.h"
#include "cloud/server/rules/RuleSet.h"

namespace cloud {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

namespace {

// A Host header is echoed to the client as its reconnect address, so only a
// plain host[:port] is taken from it.
bool isPlainHost(std::string_view host) {
    // Brackets and colons pass so that an IPv6 literal or a port can stand in the header; one
    // slash, space or quote refuses the whole value, and start() then uses the configured host and
    // port.
    if (host.empty() || host.size() > 255) return false;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

std::string randomSessionId() {
    std::string id = randomHex(12);
    // With no random bytes to be had the handshake still carries a non-empty id.
    return id.empty() ? "s" : id;
}

}  // namespace

// An empty value matches nothing, itself included, so a token left unset in the configuration
// can't be met by a request without a credential. The sizes are compared first because
// CRYPTO_memcmp reads the same number of bytes from both; its running time doesn't depend on where
// they differ.
bool secretsEqual(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// [SECTION] lifecycle

ClientSession::ClientSession(beast::tcp_stream stream, ServerContext& context, std::uint64_t id, ConnectionSlot slot)
    : _ws(std::move(stream)), _context(context), _id(id), _slot(std::move(slot)), _authDeadline(_ws.get_executor()),
      _stallDeadline(_ws.get_executor()),
      _frames(std::min(context.settings.maxUnauthenticatedMessageBytes, context.settings.maxMessageBytes)) {
    // The client may be gone before the session is built. The error code keeps that from throwing,
    // and the peer is then logged as "?".
    beast::error_code ec;
    const auto endpoint = beast::get_lowest_layer(_ws).socket().remote_endpoint(ec);
    _peer = ec ? "?" : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

ClientSession::~ClientSession() = default;

// Needs the session to be owned by a shared_ptr already: the closer and the accept handler both
// take a pointer to it from here.
void ClientSession::start(Request request) {
    const auto host = request[beast::http::field::host];
    _host = isPlainHost(std::string_view(host.data(), host.size()))
                ? std::string(host)
                : _context.settings.host + ":" + std::to_string(_context.settings.port);
    // The WebSocket stream brings its own timeouts, so the one of the TCP layer beneath is
    // switched off and can't end a connection that is merely quiet.
    beast::get_lowest_layer(_ws).expires_never();
    _ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A new connection starts with the smaller of the two limits, as _frames does in the
    // constructor; applyRole() later moves both together. With 1000 bytes before sign-in and 500
    // overall, the assembler gets 500 and the stream 564.
    _ws.read_message_max(std::min(_context.settings.maxUnauthenticatedMessageBytes, _context.settings.maxMessageBytes) + 64);
    // The session owns the slot, so a strong pointer in the closer would keep the session alive
    // through its own member.
    _slot.setCloser([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->drop("evicted: not signed in while connection slots ran short");
    });
    // Each write goes out as one WebSocket frame. Cutting long messages is left to queue(), which
    // does it in the protocol's own framing.
    _ws.auto_fragment(false);
    _ws.async_accept(request, beast::bind_front_handler(&ClientSession::onAccept, shared_from_this()));
}

void ClientSession::onAccept(beast::error_code ec) {
    if (ec) {
        _context.log.warning("ws_accept_failed", {{"conn", std::to_string(_id)}, {"peer", _peer}, {"cause", ec.message()}});
        closeIo();
        // The socket side is closed here on the io side; the listens and the session table belong
        // to the core, so that half is handed over.
        onCore([self = shared_from_this()] { self->finish(); });
        return;
    }
    _context.log.info("connection_open", {{"conn", std::to_string(_id)}, {"peer", _peer}});
    if (_context.settings.requireAuth) {
        _authDeadline.expires_after(std::chrono::milliseconds(_context.settings.authTimeoutMs));
        // A weak pointer, so that a waiting timer doesn't hold a finished session. Cancelling it,
        // in closeIo() or applyRole(), ends the wait with an error and the handler returns.
        _authDeadline.async_wait([weak = weak_from_this()](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self) return;
            self->onCore([self] {
                // Asked again on the core because a sign-in may have been handled after the timer
                // fired, too late to cancel it. _everAuthenticated stays set after a sign-out, so
                // this deadline concerns the first sign-in only.
                if (!self->_everAuthenticated) self->drop("no auth in time");
            });
        });
    }
    // Queued before the first read is asked for, so the client gets the handshake ahead of every
    // reply.
    sendHandshake();
    onCore([self = shared_from_this()] { self->maybeRead(); });
}

void ClientSession::sendHandshake() {
    const json hello = {{"t", "c"},
                        {"d", {{"t", "h"},
                               {"d", {{"ts", _context.clock.nowMs()}, {"v", "5"}, {"h", _host}, {"s", randomSessionId()}}}}}};
    sendText(hello.dump());
}

void ClientSession::drop(std::string_view reason) {
    // The reason is copied because the view may point to a string that is gone by the time the
    // core runs this.
    onCore([self = shared_from_this(), reason = std::string(reason)] {
        if (self->_closed) return;
        self->_context.log.info("connection_drop",
                                {{"conn", std::to_string(self->_id)}, {"peer", self->_peer}, {"reason", reason}});
        self->finish();
    });
}

void ClientSession::dropFromIo(std::string_view reason) {
    // Logged before the socket closes, as drop() does on the core.
    if (_ioClosed) return;
    _context.log.info("connection_drop", {{"conn", std::to_string(_id)}, {"peer", _peer}, {"reason", std::string(reason)}});
    closeIo();
    onCore([self = shared_from_this()] { self->finish(); });
}

// The core's half of closing. It can be reached by drop(), by a failed read or write and by a
// failed accept, more than once for the same session; _closed lets only the first call through.
void ClientSession::finish() {
    if (_closed) return;
    _closed = true;
    // Does nothing when the io side closed first and called for this; otherwise it is what shuts
    // the socket.
    onIo([self = shared_from_this()] { self->closeIo(); });
    // The shared index is cleared entry by entry from _listens, so this has to come before the map
    // is emptied. A listen left in the index would go on naming a connection that no longer
    // exists.
    for (const auto& [key, entry] : _listens) _context.listens.remove(entry.path, _id, entry.queryKey);
    _listens.clear();
    _requests.clear();
    // From here on no lookup by id finds the session. The object itself lives until the last
    // handler holding a pointer to it has run.
    _context.sessions.erase(_id);
    _context.log.info("connection_closed", {{"conn", std::to_string(_id)},
                                            {"frames_in", std::to_string(_framesIn.load())},
                                            {"frames_out", std::to_string(_framesOut.load())}});
}

// The io side's half of closing, also run once only. Shutting the socket makes a read or write
// still under way end with an error, and their handlers then find _ioClosed set.
void ClientSession::closeIo() {
    if (_ioClosed) return;
    _ioClosed = true;
    beast::error_code ec;
    beast::get_lowest_layer(_ws).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(_ws).socket().close(ec);
    _authDeadline.cancel();
    _stallDeadline.cancel();
    // The message being written is not in this queue but in _inFlight, and stays there:
    // async_write refers to its bytes until onWrite() has run.
    _sendQueue.clear();
    // Takes all this session's bytes off the service-wide total in one step, the frame in flight
    // included. onWrite() therefore subtracts nothing once _ioClosed is set, or that frame would
    // be counted off twice.
    const std::size_t queued = _queuedBytes.exchange(0);
    _context.queuedOutputBytes -= queued;
    // 1u << 20 is 1 MiB: only a queue of at least that size asks for a memory trim.
    if (queued >= (1u << 20)) _context.trimMemory = true;
}

// [SECTION] reading and framing

void ClientSession::readNext() {
    if (_closed) return;
    // Set on the core before the hop to the io thread, so that a second maybeRead() in the
    // meantime can't start another read; the stream allows one at a time.
    _reading = true;
    onIo([self = shared_from_this()] { self->readOnIo(); });
}

void ClientSession::readOnIo() {
    if (_ioClosed) return;
    _ws.async_read(_buffer, beast::bind_front_handler(&ClientSession::onRead, shared_from_this()));
}

void ClientSession::onRead(beast::error_code ec, std::size_t) {
    if (ec) {
        // A WebSocket close, a cancelled operation and a socket closed from this side are ordinary
        // ends and aren't logged as a read failure.
        if (ec != websocket::error::closed && ec != boost::asio::error::operation_aborted && !_ioClosed) {
            _context.log.info("connection_read_end", {{"conn", std::to_string(_id)}, {"cause", ec.message()}});
        }
        closeIo();
        onCore([self = shared_from_this()] { self->finish(); });
        return;
    }
    // The read may have succeeded just before closeIo() ran; its frame is then dropped.
    if (_ioClosed) return;
    ++_framesIn;
    if (!_ws.got_text()) {
        dropFromIo("binary frame");
        return;
    }
    // async_read appends to the buffer, so the frame is copied out and the buffer emptied before
    // the next read. Otherwise the next frame would arrive with this one in front of it.
    const std::string frame = beast::buffers_to_string(_buffer.data());
    _buffer.consume(_buffer.size());
    std::string message;
    std::string error;
    // One protocol message can take several WebSocket frames. The assembler keeps the parts and
    // hands the text over with the last one; until then the loop goes back to readOnIo() without
    // troubling the core, and _reading stays set.
    switch (_frames.feed(frame, message, &error)) {
        case FrameAssembler::Result::Message:
            // A long text is parsed on the pool, if there is one, so that it doesn't hold up the
            // other connections of this io thread.
            if (message.size() >= kOffThreadParseBytes && _context.parsers) {
                parseOffThread(std::move(message));
                return;
            }
            handleMessage(std::move(message));
            return;
        case FrameAssembler::Result::Pending:
        case FrameAssembler::Result::Keepalive: break;
        case FrameAssembler::Result::Error: dropFromIo("bad frame: " + error); return;
    }
    readOnIo();  // nothing was handed over: the core's read goes on
}

void ClientSession::maybeRead() {
    // Callers needn't know whether a read is due: this returns if one is under way, so it may be
    // called after any step that could have shortened the backlog.
    if (_closed || _reading) return;
    // Reading stops at the limit and starts again only at half of it. With a limit of 100 it
    // pauses at 100 pending, stays paused at 99 and 51, and reads on at 50, so it doesn't flip
    // with each finished request.
    if (pendingWork() >= _context.settings.maxPendingRequests) {
        // Back-pressure: nothing more is read until the backlog drains.
        if (_readPaused) return;
        _readPaused = true;
        _context.log.info("reading_paused", {{"conn", std::to_string(_id)}, {"pending", std::to_string(pendingWork())}});
        // The timer is touched on the io thread alone, as in closeIo(), so both setting and
        // cancelling it are handed over.
        onIo([self = shared_from_this()] {
            if (self->_ioClosed) return;
            self->_stallDeadline.expires_after(std::chrono::milliseconds(self->_context.settings.pendingStallMs));
            self->_stallDeadline.async_wait([weak = self->weak_from_this()](beast::error_code ec) {
                auto self = weak.lock();
                if (ec || !self) return;
                self->onCore([self] {
                    // The backlog may have drained while the expired timer was on its way to the
                    // core; the flag decides, not the timer.
                    if (self->_readPaused) self->drop("too many pending requests for too long");
                });
            });
        });
        return;
    }
    if (_readPaused && pendingWork() > _context.settings.maxPendingRequests / 2) return;
    if (_readPaused) {
        _readPaused = false;
        onIo([self = shared_from_this()] { self->_stallDeadline.cancel(); });
    }
    readNext();
}

// A JSON string may carry "\ud83d" without its pair: JavaScript strings
// can hold one and JSON.stringify writes it so. The parser refuses it; the
// request it belongs to gets an error status rather than the connection
// being closed (the SDK would reconnect and resend it for ever).
bool ClientSession::answerLoneSurrogate(const std::string& text) {
    auto hexAt = [&text](std::size_t at) -> int {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
        int value = 0;
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            const char c = text[k];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= c - '0';
            else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
            else return -1;
        }
        return value;
    };
    std::string fixed;
    fixed.reserve(text.size());
    bool found = false;
    for (std::size_t i = 0; i < text.size();) {
        // A backslash as the very last character is copied like plain text: there is no second
        // character to look at.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            fixed += text[i++];
            continue;
        }
        const int code = hexAt(i);
        if (code >= 0xD800 && code <= 0xDBFF) {
            const int next = hexAt(i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                fixed.append(text, i, 12);
                i += 12;
            } else {
                fixed += "\\ufffd";
                found = true;
                i += 6;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            fixed += "\\ufffd";
            found = true;
            i += 6;
        } else {
            fixed.append(text, i, 2);  // any other escape, "\\" included
            i += 2;
        }
    }
    // No lone surrogate means the parser refused the text for some other reason; handleParsed()
    // then drops the connection.
    if (!found) return false;
    // The repaired text serves only to find the request number. Its data is not carried out: the
    // client would otherwise have U+FFFD stored in place of what it sent.
    const json message = json::parse(fixed, nullptr, false);
    if (message.is_discarded() || !message.is_object() || message.value("t", json()) != "d" || !message.contains("d") ||
        !message["d"].is_object() || !message["d"].contains("r") || !message["d"]["r"].is_number_integer()) {
        return false;
    }
    _context.log.warning("request_lone_surrogate", {{"conn", std::to_string(_id)}});
    // Queued under an action of its own instead of being answered here, so that the error comes
    // after the replies to earlier requests.
    _requests.push_back(json{{"r", message["d"]["r"]}, {"a", "lone_surrogate"}});
    pump();
    return true;
}

json ClientSession::parseMessage(const std::string& text, int depthLimit, bool& tooDeep) {
    // Values nested beyond any legal depth are cut off while parsing, so
    // that no later copy or walk of the message recurses that deep.
    tooDeep = false;
    // Returning false from the callback discards the value at that place and parsing goes on, so a
    // message that is too deep usually still has a readable envelope. The last argument turns
    // exceptions off: bad syntax gives a discarded value, which handleParsed() tests for.
    return json::parse(
        text,
        [&tooDeep, depthLimit](int depth, json::parse_event_t, json&) {
            if (depth <= depthLimit) return true;
            tooDeep = true;
            return false;
        },
        false);
}

void ClientSession::handleMessage(std::string text) {
    bool tooDeep = false;
    // The limit counts the message's own levels too, since a written value sits inside d, b and d.
    // With a maxDepth of 32 the cut is at 40.
    json message = parseMessage(text, static_cast<int>(_context.settings.tree.maxDepth) + 8, tooDeep);
    // The raw text travels along with the parsed message because answerLoneSurrogate() has to work
    // on it when parsing failed.
    toCore(std::move(text), std::move(message), tooDeep);
}

void ClientSession::toCore(std::string text, json message, bool tooDeep) {
    // The core's read (_reading) ends here: it reads on once it has handled
    // the message, so requests keep their order.
    onCore([self = shared_from_this(), text = std::move(text), message = std::move(message), tooDeep]() mutable {
        self->_reading = false;
        if (self->_closed) return;
        self->handleParsed(text, std::move(message), tooDeep);
        // Needed for messages that never reach pump(), such as control messages. Where pump() has
        // already started the next read, _reading is set again and this returns.
        self->maybeRead();
    });
}

void ClientSession::parseOffThread(std::string text) {
    // Reading stays stopped until the message is handled, so requests keep
    // their order; the io and core threads serve everyone else.
    const int limit = static_cast<int>(_context.settings.tree.maxDepth) + 8;
    boost::asio::post(*_context.parsers, [self = shared_from_this(), text = std::move(text), limit]() mutable {
        bool tooDeep = false;
        json message = parseMessage(text, limit, tooDeep);
        self->toCore(std::move(text), std::move(message), tooDeep);
    });
}

void ClientSession::handleParsed(const std::string& text, json message, bool tooDeep) {
    if (text.size() >= (1u << 20)) _context.trimMemory = true;
    // Must come before the check below, which would drop the connection for the same discarded
    // message.
    if (message.is_discarded() && !tooDeep && answerLoneSurrogate(text)) return;
    if (message.is_discarded() || !message.is_object() || !message.contains("t") || !message.contains("d") ||
        !message["d"].is_object()) {
        drop("malformed message");
        return;
    }
    const json& type = message["t"];
    if (type == "c") {
        handleControl(message["d"]);
        return;
    }
    if (type != "d") {
        drop("unknown message type");
        return;
    }
    const json& request = message["d"];
    // Without a whole number in r no reply could be matched to the request, so there is only the
    // drop. isWrite() and handleRequest() rely on this check and read r and a without testing them
    // again.
    if (!request.contains("r") || !request["r"].is_number_integer() || !request.contains("a") ||
        !request["a"].is_string()) {
        drop("malformed request envelope");
        return;
    }
    // Tested only after the envelope: the error reply needs the request number.
    if (tooDeep) {
        _context.log.warning("request_too_deep", {{"conn", std::to_string(_id)}});
        _requests.push_back(json{{"r", request["r"]}, {"a", "too_deep"}});
        pump();
        return;
    }
    _requests.push_back(std::move(message["d"]));
    pump();
}

void ClientSession::handleControl(const json& body) {
    // Answered at once and not through _requests, so a slow read or a waiting write doesn't delay
    // it.
    if (body.contains("t") && body["t"] == "p") {
        sendText(R"({"t":"c","d":{"t":"o","d":{}}})");
        return;
    }
    _context.log.info("control_ignored", {{"conn", std::to_string(_id)}});
}

// [SECTION] requests

bool ClientSession::isWrite(const json& request) const {
    const std::string& a = request["a"].get_ref<const std::string&>();
    return a == "p" || a == "m";
}

// Starts queued requests in order for as long as it may. A get or listen sets _busy and stops
// everything behind it until its callback calls pump() again; writes don't, so several can be
// under way together.
void ClientSession::pump() {
    // A store callback that runs before the store call returns comes back here from inside the
    // loop. It leaves at once and the outer loop carries on, so the stack doesn't grow with the
    // queue.
    if (_pumping) return;
    _pumping = true;
    while (!_closed && !_busy && !_requests.empty()) {
        // Whatever isn't a write waits for the writes before it. With put, put, get queued, both
        // puts start and the get stays at the front until the second answer brings _pendingWrites
        // to 0; so it sees what they stored, and a change of role doesn't overtake them.
        if (!isWrite(_requests.front()) && _pendingWrites > 0) break;
        json request = std::move(_requests.front());
        _requests.pop_front();
        // Done for each request, so one that arrives after the token's end isn't handled under the
        // old role just because expireDue() hasn't run yet.
        expireAuthIfDue();
        if (isWrite(request)) {
            startWrite(request);
        } else {
            handleRequest(request);
        }
    }
    _pumping = false;
    // The loop may have shortened the backlog enough for a paused connection to read on.
    maybeRead();
}

bool ClientSession::mayAccessData() const { return !_context.settings.requireAuth || _role != Role::None; }

bool ClientSession::rulesApply() const {
    // Developer and Admin pass by the rules. A connection without a role is subject to them, which
    // matters where sign-in isn't required and it may access data.
    return _context.rules != nullptr && (_role == Role::None || _role == Role::Player);
}

// Built on first use and kept until _rulesAuth is reset, so whoever changes _uid or _claims has to
// reset it too. It is shared because a write's authorize function holds on to it beyond a later
// change of role.
std::shared_ptr<const nlohmann::json> ClientSession::rulesAuthShared() const {
    static const auto none = std::make_shared<const json>();
    if (_role != Role::Player) return none;
    if (!_rulesAuth) {
        _rulesAuth = std::make_shared<const json>(json{{"uid", _uid}, {"provider", "anonymous"}, {"token", _claims}});
    }
    return _rulesAuth;
}

bool ClientSession::mayRead(const Path& path) {
    // The other overload uses _context.rules without a check, so this one has to come out first
    // when there are no rules.
    if (!rulesApply()) return true;
    return mayRead(path, rulesAuth());
}

bool ClientSession::mayRead(const Path& path, const json& auth) {
    bool allowed = false;
    const std::int64_t now = _context.clock.nowMs();
    // The result is read right after the call, so this relies on inspect() running the function
    // before it returns.
    _context.store.inspect([&](const Node& tree) { allowed = _context.rules->canRead(auth, tree, path, now); });
    if (!allowed) {
        _context.log.info("read_denied", {{"conn", std::to_string(_id)}, {"uid", _uid}, {"path", path.toString()}});
    }
    return allowed;
}

void ClientSession::expireAuthIfDue() {
    // The token is over at the very millisecond: one expiring at 5000 still holds at 4999 and no
    // longer at 5000.
    if (_role != Role::Player || _context.clock.nowMs() < _authExpiresMs) return;
    _context.log.info("auth_expired", {{"conn", std::to_string(_id)}, {"uid", _uid}});
    _uid.clear();
    _claims = nullptr;
    // Sent before applyRole(), whose recheck may revoke listens, so the client learns that its
    // sign-in has ended before it loses them.
    sendText(R"({"t":"d","d":{"a":"ac","b":{"s":"expired_token","d":"Auth token is expired."}}})");
    applyRole(Role::None);
}

// Works through the expiry entries from the earliest on and stops at the first that isn't due.
// Entries aren't removed when a player signs out or in again; expireAuthIfDue() looks at the
// session's present expiry. After a renewal from 1000 to 5000 the entry for 1000 finds nothing to
// do.
void ClientSession::expireDue(ServerContext& context) {
    const std::int64_t now = context.clock.nowMs();
    while (!context.authExpiries.empty() && context.authExpiries.begin()->first <= now) {
        const std::uint64_t id = context.authExpiries.begin()->second;
        // The id is copied and the entry removed before the session is called, so the loop moves
        // on even when that session is gone.
        context.authExpiries.erase(context.authExpiries.begin());
        const auto it = context.sessions.find(id);
        if (it == context.sessions.end()) continue;
        if (auto session = it->second.lock()) session->expireAuthIfDue();
    }
}

void ClientSession::recheckAllListens(ServerContext& context) {
    // Strong pointers are gathered first, so the session table isn't being walked while listens
    // are revoked, and no session disappears before its turn.
    std::vector<std::shared_ptr<ClientSession>> governed;
    for (const auto& [id, weak] : context.sessions) {
        auto session = weak.lock();
        if (session && !session->_closed && !session->_listens.empty() && session->rulesApply()) {
            governed.push_back(std::move(session));
        }
    }
    for (const auto& session : governed) session->recheckListens();
}

void ClientSession::recheckListensAt(ServerContext& context, std::vector<Path> scopes) {
    // Every listen lies below the root, so narrowing by scope would gain nothing.
    if (std::any_of(scopes.begin(), scopes.end(), [](const Path& p) { return p.isRoot(); })) {
        recheckAllListens(context);
        return;
    }
    std::sort(scopes.begin(), scopes.end());
    scopes.erase(std::unique(scopes.begin(), scopes.end()), scopes.end());
    // A set, so that a connection with listens under several of the scopes is rechecked once.
    std::set<std::uint64_t> ids;
    for (const auto& scope : scopes) context.listens.connectionsAtOrBelow(scope, ids);
    std::vector<std::shared_ptr<ClientSession>> governed;
    for (const std::uint64_t id : ids) {
        const auto it = context.sessions.find(id);
        if (it == context.sessions.end()) continue;
        auto session = it->second.lock();
        if (session && !session->_closed && !session->_listens.empty() && session->rulesApply()) {
            governed.push_back(std::move(session));
        }
    }
    // The pointer to this local vector is good only for the call; recheckListens() finishes with
    // it before returning.
    for (const auto& session : governed) session->recheckListens(&scopes);
}

// The one place where a change of role is completed: cached auth, sign-in deadline, connection
// slot, message limits and listens all follow from it. Callers set or clear _uid and _claims
// beforehand, because the recheck at the end already judges by them.
void ClientSession::applyRole(Role role) {
    _role = role;
    _rulesAuth.reset();
    if (role != Role::None) {
        _everAuthenticated = true;
        onIo([self = shared_from_this()] { self->_authDeadline.cancel(); });
    }
    // Losing the role also makes the slot count as not signed in again.
    _slot.setAuthenticated(role != Role::None);
    const auto& settings = _context.settings;
    // max-message-bytes caps every role.
    const std::size_t limit = std::min(settings.maxMessageBytes,
                                       role == Role::None     ? settings.maxUnauthenticatedMessageBytes
                                       : role == Role::Player ? settings.maxPlayerMessageBytes
                                                              : settings.maxMessageBytes);
    // Set before the next read starts: the core issues reads through the
    // same queue.
    onIo([self = shared_from_this(), limit] {
        self->_frames.setMaxMessageBytes(limit);
        self->_ws.read_message_max(limit + 64);
    });
    // Last, since it needs the new role in place: listens the new identity may not read are
    // revoked here.
    recheckListens();
}

void ClientSession::recheckListens(const std::vector<Path>* scopes) {
    // With access and no rules in force, nothing can be revoked. Without access the recheck goes
    // on even when there are no rules, since then every listen has to go.
    if (_closed || _listens.empty() || (mayAccessData() && !rulesApply())) return;
    // Keys are collected first and the entries erased afterwards, because erasing inside the loop
    // would invalidate its iterator.
    std::vector<std::string> revoked;
    const bool access = mayAccessData();
    const auto inScope = [scopes](const Path& path) {
        return !scopes || std::any_of(scopes->begin(), scopes->end(), [&path](const Path& s) { return s.contains(path); });
    };
    if (!access) {
        for (const auto& [key, entry] : _listens) revoked.push_back(key);
    } else {
        // One auth, one tree, one now for every listen: each read rule on
        // their ways is evaluated once (the listens of a room share them).
        const json& auth = rulesAuth();
        const std::int64_t now = _context.clock.nowMs();
        rules::RuleSet::ReadMemo memo;
        _context.store.inspect([&](const Node& tree) {
            for (const auto& [key, entry] : _listens) {
                if (!inScope(entry.path) || _context.rules->canRead(auth, tree, entry.path, now, memo)) continue;
                revoked.push_back(key);
                _context.log.info("read_denied",
                                  {{"conn", std::to_string(_id)}, {"uid", _uid}, {"path", entry.path.toString()}});
            }
        });
    }
    for (const auto& key : revoked) {
        const auto it = _listens.find(key);
        // Moved out before the erase, as the path, query and tag are still needed for the index
        // and for the message.
        const ListenEntry entry = std::move(it->second);
        _listens.erase(it);
        _context.listens.remove(entry.path, _id, entry.queryKey);
        // The client is told the same path, query and tag it listened with, so that it can tell
        // this listen from others at the location; the query and tag are left out where it gave
        // none.
        json body = {{"p", entry.path.wireString()}};
        if (!entry.query.is_null()) body["q"] = entry.query;
        if (entry.tag) body["t"] = *entry.tag;
        _context.log.info("listen_revoked", {{"conn", std::to_string(_id)}, {"uid", _uid}, {"path", entry.path.toString()}});
        sendText(json{{"t", "d"}, {"d", {{"a", "c"}, {"b", std::move(body)}}}}.dump());
    }
}

std::optional<Path> ClientSession::bodyPath(const json& body, std::string& error) const {
    // A request without b arrives here as null, which the first test turns away before any member
    // is looked up.
    if (!body.is_object() || !body.contains("p") || !body["p"].is_string()) {
        error = "request needs a path";
        return std::nullopt;
    }
    return Path::parse(body["p"].get_ref<const std::string&>(), _context.settings.tree, &error);
}

void ClientSession::startWrite(const json& request) {
    const std::int64_t r = request["r"].get<std::int64_t>();
    const json body = request.value("b", json());
    if (!mayAccessData()) {
        reply(r, "permission_denied", "Permission denied");
        return;
    }
    std::string error;
    const auto path = bodyPath(body, error);
    if (!path) {
        reply(r, "invalid_request", error);
        return;
    }
    WriteRequest write;
    write.path = *path;
    // One reading of the clock: the rules' `now` and the write's time
    // placeholders are the same instant.
    const std::int64_t now = _context.clock.nowMs();
    if (rulesApply()) {
        // The store calls this with its own tree when it comes to the write. Rules, auth,
        // connection and uid are captured by value, so the write is judged by who sent it, even if
        // the session has changed its role by then. An empty result lets it through.
        write.authorize = [rules = _context.rules, auth = rulesAuthShared(), now, &log = _context.log,
                           conn = std::to_string(_id), uid = _uid](const Node& tree,
                                                                   const std::vector<std::pair<Path, Node>>& entries) {
            auto denied = rules->checkWrite(*auth, tree, entries, now);
            if (denied) log.info("write_denied", {{"conn", conn}, {"uid", uid}, {"cause", *denied}});
            return denied;
        };
    }
    // The service's own writers name the lease they act under (the
    // matchmaking service: one active instance per language).
    if (_role == Role::Admin && body.contains("l") && body["l"].is_object() && body["l"].value("n", json()).is_string() &&
        body["l"].value("v", json()).is_string()) {
        write.lease.emplace(body["l"]["n"].get<std::string>(), body["l"]["v"].get<std::string>());
    }
    if (request["a"] == "p") {
        write.kind = WriteRequest::Kind::Put;
        // A put without d is passed on as a put of null.
        write.data = body.value("d", json());
        if (body.contains("h")) {
            // Tested first because reading another type as a string would throw.
            if (!body["h"].is_string()) {
                reply(r, "invalid_request", "hash must be a string");
                return;
            }
            write.hash = body["h"].get<std::string>();
        }
    } else {
        write.kind = WriteRequest::Kind::Merge;
        if (!body.contains("d") || !body["d"].is_object()) {
            reply(r, "invalid_request", "update needs an object");
            return;
        }
        // Each key is parsed as a path of its own, so a key such as a/b reaches two levels below
        // the write's location. One bad key refuses the whole update, before the store has seen
        // any of it.
        for (const auto& [key, value] : body["d"].items()) {
            auto relative = Path::parse(key, _context.settings.tree, &error);
            if (!relative) {
                reply(r, "invalid_request", error);
                return;
            }
            write.merge.emplace_back(std::move(*relative), value);
        }
    }
    // Counted before the call: the store may answer before write() returns, and the callback
    // counts down.
    ++_pendingWrites;
    auto self = shared_from_this();
    // The strong pointer keeps the session until the store has answered. If the connection has
    // closed meanwhile, queue() discards the reply.
    _context.store.write(std::move(write), now, [self, r](const WriteResult& result) {
        --self->_pendingWrites;
        switch (result.status) {
            case WriteStatus::Ok: self->reply(r, "ok", json::object()); break;
            case WriteStatus::DataStale: self->reply(r, "datastale", result.message); break;
            case WriteStatus::Invalid: self->reply(r, "invalid_request", result.message); break;
            case WriteStatus::Failed: self->reply(r, "write_failed", result.message); break;
            case WriteStatus::Denied: self->reply(r, "permission_denied", "Permission denied"); break;
        }
        // A read held back by the pending writes can go ahead once the last of them is done.
        self->pump();
    });
}

void ClientSession::handleRequest(const json& request) {
    const std::int64_t r = request["r"].get<std::int64_t>();
    const std::string& a = request["a"].get_ref<const std::string&>();
    const json body = request.value("b", json::object());
    if (a == "q") {
        handleListen(r, body);
    } else if (a == "n") {
        handleUnlisten(r, body);
    } else if (a == "g") {
        handleGet(r, body);
    } else if (a == "auth" || a == "gauth") {
        handleAuth(r, body);
    } else if (a == "unauth") {
        _uid.clear();
        _claims = nullptr;
        // The answer goes out before applyRole(), so the client sees its sign-out confirmed ahead
        // of any revoked listens.
        reply(r, "ok", json::object());
        applyRole(Role::None);
    } else if (a == "s" || a == "appcheck" || a == "unappeck") {
        reply(r, "ok", json::object());
    } else if (a == "too_deep") {
        // handleParsed() queues this action in place of the one the client sent. The rest of the
        // request was left behind there, so nothing of the cut value gets written.
        reply(r, "invalid_request", "value nested deeper than the tree allows");
    } else if (a == "lone_surrogate") {
        reply(r, "invalid_request", "a string holds a lone UTF-16 surrogate");
    } else if (a == "o" || a == "om" || a == "oc") {
        reply(r, "not_supported", "onDisconnect is not supported by this server");
    } else {
        reply(r, "invalid_request", "unknown action");
    }
}

// [SECTION] actions

void ClientSession::handleListen(std::int64_t r, const json& body) {
    if (!mayAccessData()) {
        reply(r, "permission_denied", "Permission denied");
        return;
    }
    std::string error;
    const auto path = bodyPath(body, error);
    if (!path) {
        reply(r, "invalid_request", error);
        return;
    }
    // The access check reads around the location: a shared store fetches it first.
    _busy = true;
    _context.store.prepareRead(*path, [self = shared_from_this(), r, body, path = *path] {
        self->_busy = false;
        // finish() has already cleared this session's listens. Registering one now would leave an
        // entry in the shared index that nobody removes.
        if (!self->_closed) self->startListen(r, body, path);
        // If startListen() went on to read the value, _busy is set again and this does nothing; if
        // it refused the listen, the next request starts.
        self->pump();
    });
}

void ClientSession::startListen(std::int64_t r, const json& body, const Path& listenPath) {
    const std::optional<Path> path = listenPath;
    // Checked only now, after the wait, so that the role and the tree of this moment decide.
    if (!mayRead(*path)) {
        reply(r, "permission_denied", "Permission denied");
        return;
    }
    std::optional<std::int64_t> tag;
    if (body.contains("t") && body["t"].is_number_integer()) tag = body["t"].get<std::int64_t>();
    // The query's text is its identity. Objects of nlohmann::json keep their keys sorted, so the
    // same query written in another key order gives the same text. A q of {} or null counts as no
    // query. handleUnlisten() has to build the key in exactly this way.
    const std::string queryKey = body.contains("q") && !body["q"].empty() ? body["q"].dump() : std::string();
    // The newline ends the path, so counting at rooms doesn't also match the keys of rooms2.
    const std::string prefix = path->toString() + "\n";
    const std::string key = prefix + queryKey;
    // A repeated listen isn't registered twice and doesn't count against the limits, but its value
    // is read and sent again.
    if (_listens.find(key) == _listens.end()) {
        if (_listens.size() >= _context.settings.maxListensPerConnection) {
            reply(r, "limit_exceeded", "too many listens on this connection");
            return;
        }
        // Each query listen at a location is sent the whole location on
        // every change there: their number bounds what one write costs.
        if (!queryKey.empty()) {
            std::size_t queries = 0;
            // The map is sorted, so the keys of one location stand next to each other: the walk
            // starts at the first and ends where the prefix no longer fits. The plain listen's key
            // is the prefix alone, and it isn't counted.
            for (auto it = _listens.lower_bound(prefix); it != _listens.end() && it->first.rfind(prefix, 0) == 0; ++it) {
                if (!it->second.queryKey.empty()) ++queries;
            }
            if (queries >= _context.settings.maxQueriesPerLocation) {
                reply(r, "limit_exceeded", "too many queries at this location on this connection");
                return;
            }
        }
        _listens.emplace(key, ListenEntry{*path, queryKey, queryKey.empty() ? json() : body["q"], tag});
        // Registered before the value is read. The other way round, a change arriving between the
        // read and the registration would reach nobody.
        _context.listens.add(*path, ListenIndex::Listen{_id, queryKey, tag});
    }
    _busy = true;
    auto self = shared_from_this();
    _context.store.read(*path, [self, r, path = *path, tag](Node value) {
        // The value goes out before the ok, so the client has its data by the time the listen is
        // confirmed.
        self->sendText(ListenIndex::dataMessage(path, value, tag));
        self->reply(r, "ok", json::object());
        self->_busy = false;
        self->pump();
    });
}

void ClientSession::handleUnlisten(std::int64_t r, const json& body) {
    std::string error;
    const auto path = bodyPath(body, error);
    if (!path) {
        reply(r, "invalid_request", error);
        return;
    }
    const std::string queryKey = body.contains("q") && !body["q"].empty() ? body["q"].dump() : std::string();
    const auto it = _listens.find(path->toString() + "\n" + queryKey);
    if (it != _listens.end()) {
        // The index entry goes first, while the iterator still gives the path and query it was
        // filed under.
        _context.listens.remove(it->second.path, _id, it->second.queryKey);
        _listens.erase(it);
    }
    // Unlistening something that isn't registered is also answered with ok, for instance when the
    // listen was revoked just before.
    reply(r, "ok", json::object());
}

void ClientSession::handleGet(std::int64_t r, const json& body) {
    if (!mayAccessData()) {
        reply(r, "permission_denied", "Permission denied");
        return;
    }
    std::string error;
    const auto path = bodyPath(body, error);
    if (!path) {
        reply(r, "invalid_request", error);
        return;
    }
    _busy = true;
    _context.store.prepareRead(*path, [self = shared_from_this(), r, path = *path] {
        // Cleared between the two store calls because the refusal below goes straight on to
        // pump(), which would stop at a set flag. For the read itself it is set again.
        self->_busy = false;
        if (self->_closed) return;
        if (!self->mayRead(path)) {
            self->reply(r, "permission_denied", "Permission denied");
            self->pump();
            return;
        }
        self->_busy = true;
        self->_context.store.read(path, [self, r](Node value) {
            self->reply(r, "ok", value.toJson());
            self->_busy = false;
            self->pump();
        });
    });
}

void ClientSession::handleAuth(std::int64_t r, const json& body) {
    // A missing or non-text credential becomes an empty one. secretsEqual() refuses that for both
    // tokens, so it ends in signInPlayer().
    const std::string cred = body.contains("cred") && body["cred"].is_string() ? body["cred"].get<std::string>() : "";
    if (secretsEqual(cred, _context.adminToken)) {
        reply(r, "ok", {{"auth", {{"uid", "admin"}, {"admin", true}}}});
        applyRole(Role::Admin);
    } else if (secretsEqual(cred, _context.devToken)) {
        reply(r, "ok", {{"auth", {{"uid", "dev"}}}});
        applyRole(Role::Developer);
    } else {
        signInPlayer(r, cred);
    }
}

void ClientSession::signInPlayer(std::int64_t r, const std::string& cred) {
    // The former identity goes first, so a failed attempt leaves the connection signed out and not
    // under its earlier uid.
    _uid.clear();
    _claims = nullptr;
    if (!_context.signIn) {
        reply(r, "invalid_token", "Could not parse auth token.");
        applyRole(Role::None);
        return;
    }
    auth::TokenCheck check = _context.signIn->verifyIdToken(cred);
    if (!check.valid()) {
        _context.log.warning("auth_rejected", {{"conn", std::to_string(_id)}, {"peer", _peer}, {"cause", check.reason}});
        // An expired token has its own status, so the client can tell it from one that is simply
        // not valid.
        if (check.result == auth::TokenCheck::Result::Expired) {
            reply(r, "expired_token", "Auth token is expired.");
        } else {
            reply(r, "invalid_token", "Could not parse auth token.");
        }
        applyRole(Role::None);
        return;
    }
    _role = Role::Player;  // for rulesAuth() below; applyRole completes the change
    _rulesAuth.reset();
    _uid = check.uid;
    _claims = std::move(check.claims);
    // The token counts in seconds, the session's clock in milliseconds: 1700 becomes 1700000.
    _authExpiresMs = check.expiresAt * 1000;
    // Lets expireDue() end the sign-in on time even if the player sends nothing more.
    _context.authExpiries.emplace(_authExpiresMs, _id);
    _context.log.info("auth_player", {{"conn", std::to_string(_id)}, {"uid", _uid}});
    // The client is sent the very object the rules will see. That is why role, uid and claims are
    // set above, before the reply is built.
    reply(r, "ok", {{"auth", rulesAuth()}, {"expires", check.expiresAt}});
    applyRole(Role::Player);
}

// [SECTION] sending

void ClientSession::reply(std::int64_t r, std::string_view status, json data) {
    // r repeats the client's number, by which it matches the answer to its request; d holds an
    // error text or the value asked for.
    sendText(json{{"t", "d"}, {"d", {{"r", r}, {"b", {{"s", status}, {"d", std::move(data)}}}}}}.dump());
}

// Messages are shared and constant, so one text can stand in the queues of many connections
// without being copied.
void ClientSession::sendText(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

void ClientSession::send(const ListenIndex::Message& message) {
    onIo([self = shared_from_this(), message] { self->queue(message); });
}

void ClientSession::sendEach(Outgoing messages) {
    // Grouped by io thread, each group in the order given; a connection's
    // messages all go through its own io thread's queue, so they keep the
    // order of send() calls around them.
    std::vector<std::pair<boost::asio::any_io_executor, Outgoing>> groups;
    for (auto& item : messages) {
        const auto executor = item.first->_ws.get_executor();
        auto group = std::find_if(groups.begin(), groups.end(), [&executor](const auto& g) { return g.first == executor; });
        if (group == groups.end()) group = groups.emplace(groups.end(), executor, Outgoing());
        group->second.push_back(std::move(item));
    }
    for (auto& [executor, group] : groups) {
        // One hand-over per io thread instead of one per connection, which counts when a change
        // goes to a large room.
        boost::asio::dispatch(executor, [group = std::move(group)] {
            for (const auto& [session, message] : group) session->queue(message);
        });
    }
}

void ClientSession::queue(const ListenIndex::Message& message) {
    if (_ioClosed) return;
    // Tested before anything is queued, with the whole message. With a cap of 1000 and 900 bytes
    // waiting, 100 more still fit and 101 drop the client.
    if (_queuedBytes + message->size() > _context.settings.maxSendQueueBytes) {
        dropFromIo("send queue full (slow client)");
        return;
    }
    std::size_t added = 0;
    if (message->size() > _context.settings.maxFrameBytes) {
        for (auto& frame : FrameAssembler::split(*message, _context.settings.maxFrameBytes)) {
            // The sizes of the pieces are added up, not the size of the message, because onWrite()
            // later subtracts piece by piece and the two sums have to agree.
            added += frame.size();
            _sendQueue.push_back(std::make_shared<const std::string>(std::move(frame)));
        }
    } else {
        added = message->size();
        _sendQueue.push_back(message);
    }
    // Counted before writeNext(), so the bytes are in both totals before a write can finish and
    // take them off.
    _queuedBytes += added;
    const std::size_t total = _context.queuedOutputBytes += added;
    if (!_writing) writeNext();
    if (total > _context.settings.maxTotalSendQueueBytes) {
        // Choosing whom to drop means walking the session table, which belongs to the core.
        onCore([&context = _context] { enforceTotalOutput(context); });
    }
}

void ClientSession::enforceTotalOutput(ServerContext& context) {
    // The bytes of a dropped connection leave the total once its io thread
    // has closed it: count them as gone at once.
    std::size_t total = context.queuedOutputBytes;
    // Drops the session with the most waiting bytes until the estimate fits. At 150 bytes with a
    // cap of 100 and a largest queue of 60, one drop leaves 90 and the loop ends.
    while (total > context.settings.maxTotalSendQueueBytes) {
        std::shared_ptr<ClientSession> largest;
        for (const auto& [id, weak] : context.sessions) {
            auto session = weak.lock();
            if (session && !session->_closed && (!largest || session->_queuedBytes > largest->_queuedBytes)) {
                largest = std::move(session);
            }
        }
        const std::size_t bytes = largest ? largest->_queuedBytes.load() : 0;
        // Nobody left has anything queued; without this the loop would never end while the total
        // is still too high.
        if (bytes == 0) return;
        total -= std::min(total, bytes);
        largest->drop("service-wide send queue full (largest queue)");
    }
}

// Only one write may be under way on the stream. _writing marks it: queue() starts the chain when
// it is idle, and onWrite() calls back here until the queue is empty.
void ClientSession::writeNext() {
    if (_ioClosed || _sendQueue.empty()) {
        _writing = false;
        return;
    }
    _writing = true;
    // Held in a member because async_write doesn't copy the bytes; they have to stay until
    // onWrite() runs.
    _inFlight = std::move(_sendQueue.front());
    _sendQueue.pop_front();
    _ws.text(true);
    _ws.async_write(boost::asio::buffer(*_inFlight),
                    beast::bind_front_handler(&ClientSession::onWrite, shared_from_this()));
}

void ClientSession::onWrite(beast::error_code ec, std::size_t) {
    // closeIo() has already taken this frame's bytes off both totals, so only the buffer is let
    // go.
    if (_ioClosed) {
        _inFlight.reset();
        return;
    }
    if (ec) {
        _writing = false;
        dropFromIo("write failed: " + ec.message());
        return;
    }
    ++_framesOut;
    // A frame counts as queued until it is written, so the limits in queue() include the one in
    // flight. The size has to be read before _inFlight is reset.
    _queuedBytes -= _inFlight->size();
    _context.queuedOutputBytes -= _inFlight->size();
    _inFlight.reset();
    writeNext();
}

}  // namespace cloud
