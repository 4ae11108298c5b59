// Blocking raw protocol client for tests (see RawClient.h).
#include "RawClient.h"

#include <chrono>
#include <stdexcept>

namespace beast = boost::beast;

// The constructor returns only after the upgrade has succeeded; a timeout or a refused handshake
// throws, so tests can expect an exception when the server turns a connection away.
RawClient::RawClient(std::uint16_t port, const std::string& target) : _ws(_io) {
    _ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // 256u << 20 is 256 MiB. A larger incoming message fails the read, which readFrame reports as
    // nothing.
    _ws.read_message_max(256u << 20);
    // Asynchronous under a deadline: a server that stalls fails the test
    // instead of hanging it.
    std::optional<beast::error_code> result;
    _ws.async_handshake("127.0.0.1:" + std::to_string(port), target, [&](beast::error_code ec) { result = ec; });
    if (!runFor(5, [&] { return result.has_value(); })) throw std::runtime_error("handshake timed out");
    if (*result) throw beast::system_error(*result);
    _ws.text(true);
    // Parsing without exceptions turns a malformed greeting into a discarded value; if no frame
    // comes, _hello stays null.
    if (auto hello = readFrame()) _hello = nlohmann::json::parse(*hello, nullptr, false);
}

bool RawClient::runFor(int seconds, const std::function<bool()>& done) {
    // An io_context that ran out of work stays stopped until restarted, and would then run no
    // handler for the new operation.
    _io.restart();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        _io.run_one_until(deadline);
    }
    if (done()) return true;
    // Cancel the operation and let its handler run.
    beast::error_code ignored;
    _ws.next_layer().cancel(ignored);
    _io.restart();
    // The completion handlers write to locals of the caller, such as result and the read buffer,
    // so this must not return while one is still pending.
    while (!done() && _io.run_one() > 0) {
    }
    return false;
}

void RawClient::sendFrame(const std::string& text) {
    std::optional<beast::error_code> result;
    // The buffer only refers to text, so the wait below also keeps the string alive for the whole
    // write. A write error is not passed on.
    _ws.async_write(boost::asio::buffer(text), [&](beast::error_code ec, std::size_t) { result = ec; });
    runFor(10, [&] { return result.has_value(); });
}

void RawClient::request(std::int64_t r, const std::string& action, const nlohmann::json& body) {
    sendFrame(nlohmann::json{{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", body}}}}.dump());
}

std::optional<std::string> RawClient::readFrame(int seconds) {
    beast::flat_buffer buffer;
    std::optional<beast::error_code> result;
    _ws.async_read(buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
    // Nothing is returned both for a timeout and for a failed read; _timedOut keeps the two apart
    // for closedByServer.
    _timedOut = !runFor(seconds, [&] { return result.has_value(); });
    if (_timedOut || *result) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
}

// Each frame gets its own five seconds, so steady pushes can extend the total wait. Replies to
// other requests are consumed too, so await replies in the order they arrive.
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
    // Frames still queued are read and dropped first; the loop ends on a timeout or a failed read,
    // and only the latter counts as closed.
    while (readFrame(seconds)) {
    }
    return !_timedOut;
}

bool RawClient::authenticate(const std::string& token) {
    // These request numbers start at 1000000, well away from the small ones tests choose for
    // themselves.
    const std::int64_t r = _nextAuth++;
    request(r, "gauth", {{"cred", token}});
    const auto reply = awaitReply(r);
    return reply && (*reply)["s"] == "ok";
}
