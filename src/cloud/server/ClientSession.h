// One client's WebSocket connection to the database, from the upgrade to
// the close: framing, the handshake, in-order request handling, the
// connection's listens and its bounded send queue.
//
// Requests are handled strictly in order. Consecutive writes are handed to
// the store one after another without waiting (the store completes them in
// order, after the journal has them); any other request waits until every
// earlier write has completed, so it sees their effects, and a listen's data
// push goes out before its "ok". Authentication applies to the requests
// after it. An id token that expires while the connection is open is
// revoked as soon as it expires ("ac" push with "expired_token"; checked
// before every fan-out, every second and when the test clock moves), so the
// client fetches a fresh one; the connection goes on as not signed in.
// Access rules (ServerContext::rules) decide every listen, get and write of
// a connection that is not signed in or is signed in as a player; the
// development token and the service credential bypass them. A listen is
// checked when it starts and again whenever the connection's role changes
// (auth, unauth, expiry) and after writes (the rules may read what changed,
// e.g. a room's player list); one the rules now refuse is revoked with a
// "c" push and gets nothing more.
//
// Roles. A connection is in one role at a time: no token (Role::None), a
// player (an id token of the sign-in service), the service credential
// (Role::Admin) or the development token (Role::Developer). Each role has
// its own largest incoming message (max-unauthenticated-message-bytes,
// max-player-message-bytes, max-message-bytes) and its own variables in the
// rules (rulesAuth(): null, {uid, provider, token}; the two secrets bypass
// the rules). The matchmaking service (src/cloud/matchmaker) is a client of
// this database like any other and connects with the service credential. A
// new role therefore means: a token kind that auth recognises
// (handleAuth), its limits in ServerSettings, and its rule variables in
// rulesAuth(), plus a case in applyRole().
//
// Limits of one connection (docs/cloud.md, "Limits and bad input"): until
// it authenticates it may send only small messages and must authenticate
// within auth-timeout-ms (with require-auth); once received-but-unanswered
// requests pass max-pending-requests, reading stops (back-pressure) until
// they drain, and a connection stalled that way for pending-stall-ms is
// closed; query listens per location are capped.
//
// Sending: every outgoing message is queued (shared text, so a change
// fanned out to many connections is built once); one WebSocket write is in
// flight at a time. A connection whose unsent bytes pass
// max-send-queue-bytes is dropped, not buffered; when the unsent bytes of
// all connections pass max-total-send-queue-bytes, the connection holding
// the most is dropped.
//
// Large messages (64 KiB and more) are parsed on the parser threads
// (ServerContext::parsers) while this connection's reading waits, so a big
// write does not hold up every other connection's requests; applying it
// stays on the core thread.
//
// Bad input: unparsable JSON, a wrong envelope or a broken frame sequence
// closes the connection with a log line; a well-formed request with a bad
// body gets an error status. A request whose strings hold a lone UTF-16
// surrogate escape (which the official SDK sends) gets "invalid_request".
// Nothing a client sends can stop the server.
//
// Threads (CloudServer.h). Each connection lives on two: its io thread (one
// of the server's io contexts: the socket, WebSocket framing, joining
// pieces, parsing JSON, the send queue and its writes, the two deadlines)
// and the core thread (its requests, role, listens and everything they
// touch). The io side hands each parsed message to the core and reads the
// next only when the core asks (readNext, after handling it), so requests
// keep their order; the core hands messages to send to the io side, in the
// order it makes them. Members are marked [io] or [core] below; a method
// runs on the side its members are, and crosses with onIo()/onCore(), which
// run inline when both sides are the same thread. send() and drop() may be
// called on either. Kept alive by its pending operations
// (shared_from_this), like every Beast session.
#pragma once

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/common/FrameAssembler.h"
#include "cloud/server/ServerContext.h"

namespace cloud {

class ClientSession : public std::enable_shared_from_this<ClientSession> {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    ClientSession(boost::beast::tcp_stream stream, ServerContext& context, std::uint64_t id, ConnectionSlot slot);
    ~ClientSession();

    // Accepts the upgrade `request` and starts reading.
    void start(Request request);
    // Queues one message; drops the connection when the queue is full.
    void send(const ListenIndex::Message& message);
    // Queues each message at its connection, in order, with one hand-over
    // per io thread rather than one per message (a change's fan-out).
    using Outgoing = std::vector<std::pair<std::shared_ptr<ClientSession>, ListenIndex::Message>>;
    static void sendEach(Outgoing messages);
    // Closes the connection (server stop, slow client, protocol error).
    void drop(std::string_view reason);

    std::uint64_t id() const { return _id; }
    std::size_t queuedBytes() const { return _queuedBytes; }
    bool closed() const { return _closed; }  // core

    // Revokes the auth of every connection whose id token has expired.
    static void expireDue(ServerContext& context);
    // Re-checks the rule-governed listens of every connection.
    static void recheckAllListens(ServerContext& context);
    // The same for the connections listening at or below one of `scopes`
    // (RuleSet::recheckScope of what changed).
    static void recheckListensAt(ServerContext& context, std::vector<Path> scopes);

private:
    // None: not signed in (rules see auth == null). Developer: the
    // development token. Admin: the service credential. Player: a valid id
    // token of the sign-in service. Access rules apply to None and Player.
    enum class Role { None, Developer, Admin, Player };
    struct ListenEntry {
        Path path;
        std::string queryKey;
        nlohmann::json query;             // as the client sent it (for a revocation)
        std::optional<std::int64_t> tag;
    };

    template <class F>
    void onCore(F&& f) { boost::asio::dispatch(*_context.core, std::forward<F>(f)); }
    template <class F>
    void onIo(F&& f) { boost::asio::dispatch(_ws.get_executor(), std::forward<F>(f)); }

    void onAccept(boost::beast::error_code ec);               // io
    void sendHandshake();                                     // io
    void readNext();                                          // core: asks the io side for one message
    void readOnIo();                                          // io
    void onRead(boost::beast::error_code ec, std::size_t bytes);  // io
    void toCore(std::string text, nlohmann::json message, bool tooDeep);  // io or a parser thread
    void closeIo();                                           // io: the socket, deadlines, send queue
    void dropFromIo(std::string_view reason);                 // io: closes at once, then drop()
    void queue(const ListenIndex::Message& message);          // io
    // Messages from this size on are parsed on ServerContext::parsers.
    static constexpr std::size_t kOffThreadParseBytes = 64u << 10;
    static nlohmann::json parseMessage(const std::string& text, int depthLimit, bool& tooDeep);
    void handleMessage(std::string text);
    void parseOffThread(std::string text);
    void handleParsed(const std::string& text, nlohmann::json message, bool tooDeep);
    void handleControl(const nlohmann::json& body);
    void pump();
    bool isWrite(const nlohmann::json& request) const;
    void startWrite(const nlohmann::json& request);
    void handleRequest(const nlohmann::json& request);
    void handleListen(std::int64_t r, const nlohmann::json& body);
    void startListen(std::int64_t r, const nlohmann::json& body, const Path& path);
    void handleUnlisten(std::int64_t r, const nlohmann::json& body);
    void handleGet(std::int64_t r, const nlohmann::json& body);
    void handleAuth(std::int64_t r, const nlohmann::json& body);
    void reply(std::int64_t r, std::string_view status, nlohmann::json data);
    void sendText(std::string text);
    void writeNext();
    void onWrite(boost::beast::error_code ec, std::size_t bytes);
    void finish();
    void applyRole(Role role);
    // Every listen, or (a change's re-check) only those at or below one of
    // `scopes`: the read rules that decide the others cannot read the change.
    void recheckListens(const std::vector<Path>* scopes = nullptr);
    void maybeRead();
    std::size_t pendingWork() const { return _requests.size() + _pendingWrites; }
    static void enforceTotalOutput(ServerContext& context);  // core
    bool answerLoneSurrogate(const std::string& text);
    bool mayAccessData() const;
    bool rulesApply() const;
    // The rules' `auth`, built once per sign-in and shared by every check
    // (and by the store's write checks still queued).
    const nlohmann::json& rulesAuth() const { return *rulesAuthShared(); }
    std::shared_ptr<const nlohmann::json> rulesAuthShared() const;
    bool mayRead(const Path& path);
    bool mayRead(const Path& path, const nlohmann::json& auth);  // rules apply; `auth` is rulesAuth()
    void expireAuthIfDue();
    void signInPlayer(std::int64_t r, const std::string& cred);
    std::optional<Path> bodyPath(const nlohmann::json& body, std::string& error) const;

    // [io]
    boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
    ServerContext& _context;
    const std::uint64_t _id;
    ConnectionSlot _slot;       // set up on io at start; the limits lock themselves
    boost::asio::steady_timer _authDeadline;
    boost::asio::steady_timer _stallDeadline;
    std::string _peer;          // set before the connection is shared
    std::string _host;
    boost::beast::flat_buffer _buffer;
    FrameAssembler _frames;
    bool _ioClosed = false;

    // [core]
    bool _reading = false;      // a message is being read or handed over
    bool _readPaused = false;   // back-pressure: too much pending work
    bool _everAuthenticated = false;

    std::deque<nlohmann::json> _requests;
    std::size_t _pendingWrites = 0;
    bool _busy = false;
    bool _pumping = false;
    Role _role = Role::None;
    std::string _uid;                   // Player: the account id
    nlohmann::json _claims;             // Player: the id token's claims
    std::int64_t _authExpiresMs = 0;    // Player: when the id token expires
    mutable std::shared_ptr<const nlohmann::json> _rulesAuth;  // Player: built on first use; reset with the role
    std::map<std::string, ListenEntry> _listens;  // by path + query key

    bool _closed = false;

    // [io]
    std::deque<ListenIndex::Message> _sendQueue;
    ListenIndex::Message _inFlight;  // kept alive until its write completes
    std::atomic<std::size_t> _queuedBytes{0};  // written on io, read by the core's service-wide check
    bool _writing = false;
    std::atomic<std::uint64_t> _framesIn{0};   // read by the core's close log line
    std::atomic<std::uint64_t> _framesOut{0};
};

}  // namespace cloud
