// Upgrade routing and the admin clock endpoint (see HttpSession.h).
#include "cloud/server/HttpSession.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <nlohmann/json.hpp>

#include "cloud/server/ClientSession.h"
#include "cloud/server/auth/SignInService.h"

namespace cloud {
namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// Reads one HTTP request from a new socket and routes it by path. start() sets the limits and
// begins the read, and onRead() picks a WebSocket upgrade, sign-in, the admin clock or an error
// answer. Sign-in and clock requests hop to the core thread and back to the socket's executor,
// since the stream may be used only there. Pending handlers hold a shared_ptr to the session,
// which therefore lives as long as work is outstanding and must be owned by a shared_ptr before
// start(). An upgrade moves the stream and slot out, after which this session must not use them.
std::string_view targetPath(std::string_view target) {
    const auto q = target.find('?');
    return q == std::string_view::npos ? target : target.substr(0, q);
}

// The value of query parameter `name`, or nothing.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name) {
    const auto q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        // Without a further ampersand, amp is npos and substr takes all that is left.
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        // For "/.ws?v=5&x=1", v gives "5". A bare "v" gives an empty string, which differs from a
        // missing parameter, and the first of several equal names wins. Values are not
        // percent-decoded.
        if (pair.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context, ConnectionSlot slot)
    : _stream(std::move(socket)), _context(context), _slot(std::move(slot)) {}

void HttpSession::close() {
    // The error is dropped because the socket may be closed already. A read still waiting ends
    // with an error, and onRead() then lets go of the session.
    beast::error_code ignored;
    _stream.socket().close(ignored);
}

void HttpSession::start() {
    // The closer runs on the accept loop's thread: the socket is closed on its own.
    _slot.setCloser([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            boost::asio::post(self->_stream.get_executor(), [self] { self->close(); });
        }
    });
    _parser.emplace();
    // The limits must be in place before the read starts; a body over its limit arrives in
    // onRead() as body_limit.
    _parser->header_limit(8 * 1024);
    _parser->body_limit(64 * 1024);
    // One deadline for the whole request, not for each piece, so a client sending a byte at a time
    // cannot stretch it.
    _stream.expires_after(std::chrono::milliseconds(_context.settings.handshakeTimeoutMs));
    http::async_read(_stream, _buffer, *_parser, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
}

void HttpSession::onRead(beast::error_code ec, std::size_t) {
    // Tested before the general error branch, which returns without an answer.
    if (ec == http::error::body_limit) {
        respond(makeResponse(http::status::payload_too_large,
                             R"({"error":{"code":413,"message":"PAYLOAD_TOO_LARGE","status":"PAYLOAD_TOO_LARGE"}})"));
        return;
    }
    if (ec) {
        // Clients that leave or stay silent are routine and not logged. Returning drops the
        // handler's reference to the session, and with it the socket and slot.
        if (ec != http::error::end_of_stream && ec != beast::error::timeout) {
            _context.log.info("http_read_failed", {{"cause", ec.message()}});
        }
        return;
    }
    Request request = _parser->release();
    // A view into request, so it must not be used once request has been moved on.
    const std::string_view target(request.target().data(), request.target().size());
    if (beast::websocket::is_upgrade(request)) {
        if (targetPath(target) != "/.ws") {
            respond(makeResponse(http::status::not_found, "no such endpoint\n"));
            return;
        }
        // A missing v is accepted; "v=4" and an empty v are both refused.
        if (const auto v = queryParameter(target, "v"); v && *v != "5") {
            respond(makeResponse(http::status::bad_request, "protocol version 5 only\n"));
            return;
        }
        upgrade(std::move(request));
        return;
    }
    // Sign-in and the clock run on the core thread (accounts, expiries);
    // the answer is written back here.
    if (_context.signIn && auth::SignInService::handles(targetPath(target))) {
        beast::error_code peerError;
        // Fails if the peer has already gone; the error_code form avoids an exception, and the
        // address becomes "?".
        const auto peer = _stream.socket().remote_endpoint(peerError);
        std::string address = peerError ? std::string("?") : peer.address().to_string();
        boost::asio::dispatch(*_context.core, [self = shared_from_this(), request = std::move(request),
                                               address = std::move(address)] {
            auto response = self->_context.signIn->handle(request, address);
            response.set(http::field::server, "quizmap-cloud");
            boost::asio::dispatch(self->_stream.get_executor(), [self, response = std::move(response)]() mutable {
                self->respond(std::move(response));
            });
        });
        return;
    }
    if (targetPath(target) == "/.admin/clock") {
        // The handler reads and sets the clock on the core thread; only the finished response
        // returns to the socket's executor.
        boost::asio::dispatch(*_context.core, [self = shared_from_this(), request = std::move(request)] {
            auto response = self->handleAdminClock(request);
            boost::asio::dispatch(self->_stream.get_executor(), [self, response = std::move(response)]() mutable {
                self->respond(std::move(response));
            });
        });
        return;
    }
    respond(makeResponse(http::status::not_found, "no such endpoint\n"));
}

void HttpSession::upgrade(Request request) {
    if (_context.stopping) {
        respond(makeResponse(http::status::service_unavailable, "stopping\n"));
        return;
    }
    const std::uint64_t id = _context.nextSessionId++;
    // The slot moves along with the stream, so the socket stays counted without a gap and is not
    // released when this HttpSession ends.
    auto session = std::make_shared<ClientSession>(std::move(_stream), _context, id, std::move(_slot));
    // Registered on the core before anything of the session gets there (the
    // same queue); one dropped meanwhile (evicted) is not registered.
    boost::asio::dispatch(*_context.core, [context = &_context, id, weak = std::weak_ptr<ClientSession>(session)] {
        // The table holds weak pointers, so being registered does not keep a session alive.
        if (auto s = weak.lock(); s && !s->closed()) context->sessions.emplace(id, weak);
    });
    session->start(std::move(request));
}

HttpSession::Response HttpSession::handleAdminClock(const Request& request) {
    const auto auth = request[http::field::authorization];
    const std::string expected = "Bearer " + _context.adminToken;
    // Compares the whole header value, prefix included; a missing header reads as empty and is
    // answered with 401.
    if (!secretsEqual(std::string(auth), expected)) {
        _context.log.warning("admin_rejected", {{"endpoint", "/.admin/clock"}});
        return makeResponse(http::status::unauthorized, "{\"error\":\"unauthorized\"}");
    }
    if (request.method() == http::verb::post) {
        // With exceptions off, malformed JSON gives a discarded value, which is no object and so
        // ends in the 400 below.
        const auto body = nlohmann::json::parse(request.body(), nullptr, false);
        // The size check rules out giving both keys: {"advance":1000} passes,
        // {"advance":1000,"set":0} does not. A fraction such as 1.5 fails the integer test.
        const bool valid = body.is_object() && body.size() == 1 &&
                           ((body.contains("advance") && body["advance"].is_number_integer()) ||
                            (body.contains("set") && body["set"].is_number_integer()));
        if (!valid) return makeResponse(http::status::bad_request, R"({"error":"expected {\"advance\":ms} or {\"set\":ms}"})");
        if (!_context.clock.isVirtual()) {
            return makeResponse(http::status::conflict, R"({"error":"the server does not run on the test clock"})");
        }
        if (body.contains("advance")) {
            _context.clock.advance(body["advance"].get<std::int64_t>());
        } else {
            _context.clock.set(body["set"].get<std::int64_t>());
        }
        // Runs after the clock has changed and before the answer is built, so the callback works
        // with the new time.
        if (_context.expireDueAuth) _context.expireDueAuth();
        _context.log.info("clock_changed", {{"now", std::to_string(_context.clock.nowMs())}});
    } else if (request.method() != http::verb::get) {
        return makeResponse(http::status::method_not_allowed, R"({"error":"GET or POST"})");
    }
    // Shared by GET and a successful POST, so a POST answers with the time it has just set.
    return makeResponse(http::status::ok,
                        nlohmann::json{{"now", _context.clock.nowMs()}, {"virtual", _context.clock.isVirtual()}}.dump());
}

HttpSession::Response HttpSession::makeResponse(http::status status, const std::string& body) const {
    // 11 is Beast's notation for HTTP/1.1.
    Response response{status, 11};
    response.set(http::field::server, "quizmap-cloud");
    // Only the first character decides the type, so a JSON body must start with its brace, without
    // leading space.
    response.set(http::field::content_type, body.rfind('{', 0) == 0 ? "application/json" : "text/plain");
    response.keep_alive(false);
    response.body() = body;
    // Sets Content-Length from the body, so it must come after the body is assigned.
    response.prepare_payload();
    return response;
}

void HttpSession::respond(Response response) {
    // async_write keeps only a reference to the message, so it is stored in the session, which the
    // handler keeps alive until the write ends.
    _response = std::make_shared<Response>(std::move(response));
    http::async_write(_stream, *_response, [self = shared_from_this()](beast::error_code, std::size_t) {
        beast::error_code ignored;
        // Ends the sending side, which tells the client that the answer is complete; the socket
        // itself closes when the last reference to the session goes.
        self->_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    });
}

}  // namespace cloud
