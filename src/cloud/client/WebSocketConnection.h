// One WebSocket connection to the database service (Boost.Beast, ws:// only).
//
// Start() resolves, connects, performs the upgrade and then reads text
// frames until the connection ends; Send() queues a frame (one write is in
// flight at a time). The handlers run on the io thread that runs the
// io_context. onClosed is called exactly once, when the connection fails or
// the peer closes it, with the reason; never after Close(), which the owner
// calls to end the connection itself.
//
// Framing above single frames (counts, pieces) and the protocol are the
// engine's (SyncEngine). Not thread-safe: every call on the io thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "cloud/client/ServerUrl.h"

namespace cloud::client {

class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
public:
    struct Handlers {
        std::function<void()> onOpen;
        std::function<void(std::string frame)> onFrame;
        std::function<void(std::string reason)> onClosed;
    };

    WebSocketConnection(boost::asio::io_context& io, ServerUrl url, std::string target, Handlers handlers,
                        std::size_t maxFrameBytes);

    // Begins connecting; `timeout` bounds the TCP connect and the upgrade.
    void Start(std::chrono::milliseconds timeout);
    // Queues one text frame; ignored once the connection has ended.
    void Send(std::string frame);
    // Ends the connection without calling onClosed.
    void Close();

    std::uint64_t FramesSent() const { return _framesSent; }

private:
    void OnResolved(boost::beast::error_code ec, boost::asio::ip::tcp::resolver::results_type results);
    void OnConnected(boost::beast::error_code ec);
    void OnHandshake(boost::beast::error_code ec);
    void ReadNext();
    void OnRead(boost::beast::error_code ec, std::size_t bytes);
    void WriteNext();
    void OnWritten(boost::beast::error_code ec, std::size_t bytes);
    void Fail(const std::string& what, boost::beast::error_code ec);

    ServerUrl _url;
    std::string _target;
    Handlers _handlers;
    std::size_t _maxFrameBytes;
    std::chrono::milliseconds _timeout{10000};
    boost::asio::ip::tcp::resolver _resolver;
    boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
    boost::beast::flat_buffer _buffer;
    std::deque<std::string> _queue;
    bool _open = false;
    bool _ended = false;
    std::uint64_t _framesSent = 0;
};

}  // namespace cloud::client
