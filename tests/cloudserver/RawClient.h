// A minimal protocol client for server tests: one blocking WebSocket, raw
// frames in and out, reads that give up after a timeout. It does no
// framing or reconnects of its own, so tests can send anything at all.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class RawClient {
public:
    explicit RawClient(std::uint16_t port, const std::string& target = "/.ws?v=5&ns=test");

    void sendFrame(const std::string& text);
    // A request {"t":"d","d":{"r":r,"a":a,"b":b}}.
    void request(std::int64_t r, const std::string& action, const nlohmann::json& body);
    // The next frame, or nothing when the connection closed or `seconds` passed.
    std::optional<std::string> readFrame(int seconds = 5);
    // Frames until the reply to `r` (pushes before it are collected in `before`).
    std::optional<nlohmann::json> awaitReply(std::int64_t r, std::vector<nlohmann::json>* before = nullptr);
    // True when the server closed the connection (reads end).
    bool closedByServer(int seconds = 5);
    bool authenticate(const std::string& token);

    const nlohmann::json& hello() const { return _hello; }

private:
    // Runs the io until `done` or the deadline; on the deadline, cancels.
    bool runFor(int seconds, const std::function<bool()>& done);

    boost::asio::io_context _io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> _ws;
    nlohmann::json _hello;
    std::int64_t _nextAuth = 1000000;
    bool _timedOut = false;
};
