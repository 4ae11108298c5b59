// The first HTTP request of every accepted connection: a WebSocket upgrade
// on /.ws becomes a ClientSession; the sign-in endpoints go to
// auth::SignInService; the admin clock endpoint of test mode is answered
// here; anything else gets 404. A body above the limit gets 413.
//
//   GET  /.admin/clock                 -> {"now": ms, "virtual": bool}
//   POST /.admin/clock {"advance": ms} or {"set": ms}   (test clock only)
// Both need "Authorization: Bearer <service credential>".
//
// Limits: 8 KiB of headers, 64 KiB of body, handshake-timeout-ms to send
// the request. The socket already holds its ConnectionSlot (taken at
// accept); the upgrade hands it on to the ClientSession.
// Thread: the io thread of its socket; sign-in requests and the clock are
// answered on the core thread (CloudServer.h) and written back here.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>

#include "cloud/server/ServerContext.h"

namespace cloud {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context, ConnectionSlot slot);
    void start();
    // Closes the socket (eviction while the request is still coming).
    void close();

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void upgrade(Request request);
    Response handleAdminClock(const Request& request);
    Response makeResponse(boost::beast::http::status status, const std::string& body) const;
    void respond(Response response);

    boost::beast::tcp_stream _stream;
    ServerContext& _context;
    ConnectionSlot _slot;
    boost::beast::flat_buffer _buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> _parser;
    std::shared_ptr<Response> _response;
};

}  // namespace cloud
