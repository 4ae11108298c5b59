// The Beast client connection (see WebSocketConnection.h).
#include "cloud/client/WebSocketConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

namespace cloud::client {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

// Runs one connection as a chain of asynchronous steps: resolve, connect, upgrade, then a read
// loop beside a write queue. Each completion handler starts the next step, and an error at any
// step goes to Fail, which reports the reason. Handlers first check _ended, the flag that both
// Close and Fail set, so late completions do nothing. They also hold a shared pointer to the
// object, so a shared_ptr must own it before Start.
WebSocketConnection::WebSocketConnection(boost::asio::io_context& io, ServerUrl url, std::string target,
                                         Handlers handlers, std::size_t maxFrameBytes)
    : _url(std::move(url)),
      _target(std::move(target)),
      _handlers(std::move(handlers)),
      _maxFrameBytes(maxFrameBytes),
      _resolver(io),
      _ws(io) {}

void WebSocketConnection::Start(std::chrono::milliseconds timeout) {
    _timeout = timeout;
    _resolver.async_resolve(_url.Host(), _url.Port(),
                            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                                self->OnResolved(ec, std::move(results));
                            });
}

void WebSocketConnection::OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
    if (_ended) return;
    if (ec) return Fail("resolve " + _url.Host(), ec);
    beast::get_lowest_layer(_ws).expires_after(_timeout);
    beast::get_lowest_layer(_ws).async_connect(
        results, [self = shared_from_this()](beast::error_code error, const tcp::endpoint&) { self->OnConnected(error); });
}

void WebSocketConnection::OnConnected(beast::error_code ec) {
    if (_ended) return;
    if (ec) return Fail("connect " + _url.HostHeader(), ec);
    // The WebSocket stream's own limits below take over from here; the connect deadline left on
    // the TCP layer could still fire during later operations.
    beast::get_lowest_layer(_ws).expires_never();
    websocket::stream_base::timeout limits;
    limits.handshake_timeout = _timeout;
    limits.idle_timeout = std::chrono::seconds(90);  // websocket pings keep a live peer well inside it
    limits.keep_alive_pings = true;
    _ws.set_option(limits);
    _ws.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "quizmap-cloudclient/1"); }));
    _ws.read_message_max(_maxFrameBytes);
    _ws.async_handshake(_url.HostHeader(), _target,
                        [self = shared_from_this()](beast::error_code error) { self->OnHandshake(error); });
}

void WebSocketConnection::OnHandshake(beast::error_code ec) {
    if (_ended) return;
    if (ec) return Fail("upgrade at " + _url.HostHeader() + _target, ec);
    _open = true;
    _ws.text(true);
    // Called before the first read starts, so onOpen precedes every onFrame. It may call Close,
    // hence the second check of _ended.
    if (_handlers.onOpen) _handlers.onOpen();
    if (_ended) return;
    ReadNext();
    if (!_queue.empty()) WriteNext();
}

void WebSocketConnection::ReadNext() {
    _ws.async_read(_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
        self->OnRead(ec, bytes);
    });
}

void WebSocketConnection::OnRead(beast::error_code ec, std::size_t) {
    if (_ended) return;
    if (ec) return Fail("read", ec);
    std::string frame = beast::buffers_to_string(_buffer.data());
    // async_read appends to the buffer, so the bytes must be dropped once copied, or the next
    // frame would arrive with this one in front of it.
    _buffer.consume(_buffer.size());
    if (_handlers.onFrame) _handlers.onFrame(std::move(frame));
    if (!_ended) ReadNext();
}

void WebSocketConnection::Send(std::string frame) {
    if (_ended) return;
    _queue.push_back(std::move(frame));
    if (_open && _queue.size() == 1) WriteNext();
}

void WebSocketConnection::WriteNext() {
    // The buffer only points at the front string, so that string has to stay queued until
    // OnWritten pops it; push_back on a deque leaves it in place.
    _ws.async_write(boost::asio::buffer(_queue.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t bytes) { self->OnWritten(ec, bytes); });
}

void WebSocketConnection::OnWritten(beast::error_code ec, std::size_t) {
    if (_ended) return;
    if (ec) return Fail("write", ec);
    ++_framesSent;
    _queue.pop_front();
    if (!_queue.empty()) WriteNext();
}

void WebSocketConnection::Fail(const std::string& what, beast::error_code ec) {
    if (_ended) return;
    // Set before the socket closes and onClosed runs: outstanding operations then complete with
    // errors, and those must not report a second end.
    _ended = true;
    beast::error_code ignored;
    beast::get_lowest_layer(_ws).socket().close(ignored);
    std::string reason = ec == websocket::error::closed ? "closed by the service" : what + ": " + ec.message();
    if (_handlers.onClosed) _handlers.onClosed(std::move(reason));
}

void WebSocketConnection::Close() {
    if (_ended) return;
    _ended = true;
    // Cancels a lookup still under way; its handler still runs, sees _ended and returns. No
    // WebSocket close frame is sent, and socket errors are ignored because the socket may not be
    // open yet.
    _resolver.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(_ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(_ws).socket().close(ignored);
}

}  // namespace cloud::client
