// Blocking raw protocol client for tests (see RawClient.h).
#include "RawClient.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace beast = boost::beast;

RawClient::RawClient(std::uint16_t port, const std::string& target) : _ws(_io) {
    _ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // A server that stalls makes the handshake fail instead of hanging the test.
    timeval tv{5, 0};
    ::setsockopt(_ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(_ws.next_layer().native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    _ws.read_message_max(256u << 20);
    _ws.handshake("127.0.0.1:" + std::to_string(port), target);
    _ws.text(true);
    if (auto hello = readFrame()) _hello = nlohmann::json::parse(*hello, nullptr, false);
}

void RawClient::sendFrame(const std::string& text) {
    beast::error_code ec;
    _ws.write(boost::asio::buffer(text), ec);
}

void RawClient::request(std::int64_t r, const std::string& action, const nlohmann::json& body) {
    sendFrame(nlohmann::json{{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", body}}}}.dump());
}

std::optional<std::string> RawClient::readFrame(int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(_ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    beast::flat_buffer buffer;
    beast::error_code ec;
    _ws.read(buffer, ec);
    if (ec) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
}

std::optional<nlohmann::json> RawClient::awaitReply(std::int64_t r, std::vector<nlohmann::json>* before) {
    for (;;) {
        auto frame = readFrame();
        if (!frame) return std::nullopt;
        auto message = nlohmann::json::parse(*frame, nullptr, false);
        if (message.is_discarded()) continue;
        const auto& d = message["d"];
        if (message["t"] == "d" && d.contains("r") && d["r"] == r) return d["b"];
        if (before) before->push_back(message);
    }
}

bool RawClient::closedByServer(int seconds) {
    for (;;) {
        timeval tv{seconds, 0};
        ::setsockopt(_ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        beast::flat_buffer buffer;
        beast::error_code ec;
        _ws.read(buffer, ec);
        if (!ec) continue;
        return ec != boost::asio::error::would_block && ec != boost::asio::error::try_again &&
               ec != boost::asio::error::timed_out;
    }
}

bool RawClient::authenticate(const std::string& token) {
    const std::int64_t r = _nextAuth++;
    request(r, "gauth", {{"cred", token}});
    const auto reply = awaitReply(r);
    return reply && (*reply)["s"] == "ok";
}
