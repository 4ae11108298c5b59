// The scripted WebSocket peer of the client tests (see ScriptedPeer.h).
#include "ScriptedPeer.h"

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "cloud/common/FrameAssembler.h"

namespace cloudtest {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using nlohmann::json;

// Plays the service's side of the wire with blocking I/O: one thread accepts connections on a port
// picked by the system, and each connection gets a thread that sends a hello, joins frames into
// messages, asks the script for a reply and sends it. The sessions share the message list, the
// counters and the list of open sockets under one mutex, and a condition variable wakes waiting
// tests. The script runs outside that mutex on the session's thread, so with several connections
// it can run concurrently. Destruction shuts the open sockets down and joins every thread.
ScriptedPeer::ScriptedPeer(Script script, bool countFrameBeforeEveryMessage)
    : _script(std::move(script)),
      _countFrames(countFrameBeforeEveryMessage),
      _acceptor(_io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    _acceptThread = std::thread([this] { Accept(); });
}

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Shutting a socket down makes a read blocked on it return with an error, which ends that
        // session's loop; joining would otherwise wait for the client to leave.
        for (auto& socket : _open) {
            beast::error_code ignored;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
        }
    }
    // Wake the blocking accept with a connection of our own.
    beast::error_code ignored;
    tcp::socket poke(_io);
    poke.connect(_acceptor.local_endpoint(), ignored);
    // The accept thread has to end first, because it is the one that adds to _sessions; after that
    // the list can be walked without the lock.
    _acceptThread.join();
    for (std::thread& session : _sessions) session.join();
}

std::string ScriptedPeer::Url() const {
    return "ws://127.0.0.1:" + std::to_string(_acceptor.local_endpoint().port()) + "/.ws?v=5&ns=test";
}

void ScriptedPeer::Accept() {
    for (;;) {
        tcp::socket socket(_io);
        beast::error_code ec;
        _acceptor.accept(socket, ec);
        std::lock_guard lock(_mutex);
        // The lock spans this check and the adding of the session, so no session is added once
        // _stopping is set. The destructor's own connection ends here.
        if (_stopping || ec) return;
        const int connection = _connections++;
        _sessions.emplace_back([this, s = std::move(socket), connection]() mutable { Serve(std::move(s), connection); });
        _changed.notify_all();
    }
}

void ScriptedPeer::Serve(tcp::socket socket, int connection) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    {
        std::lock_guard lock(_mutex);
        // A session that starts after the destructor has gone through _open would never be shut
        // down, so it leaves at once.
        if (_stopping) return;
        // The socket belongs to ws, so the deleter does nothing. The entry is valid only while ws
        // lives, which is why each later way out calls removeOpen first.
        _open.push_back(std::shared_ptr<tcp::socket>(&ws.next_layer(), [](tcp::socket*) {}));
    }
    auto removeOpen = [&] {
        std::lock_guard lock(_mutex);
        std::erase_if(_open, [&](const auto& s) { return s.get() == &ws.next_layer(); });
    };
    beast::error_code ec;
    ws.accept(ec);
    if (ec) return removeOpen();
    ws.text(true);
    auto send = [&](const std::string& frame) {
        if (_countFrames && frame.size() > 6) ws.write(boost::asio::buffer(std::string("1")), ec);
        if (!ec) ws.write(boost::asio::buffer(frame), ec);
    };
    // The session id carries the connection number, "sess0" and then "sess1", so a test can tell
    // which hello a reconnect refers to.
    send(R"({"t":"c","d":{"t":"h","d":{"ts":1798032708033,"v":"5","h":"127.0.0.1","s":"sess)" +
         std::to_string(connection) + R"("}}})");
    cloud::FrameAssembler assembler(64u << 20);
    std::vector<std::string> frames;
    while (!ec) {
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) break;
        std::string frame = beast::buffers_to_string(buffer.data());
        frames.push_back(frame);
        std::string message;
        if (assembler.feed(frame, message, nullptr) != cloud::FrameAssembler::Result::Message) {
            if (frame == "0") {
                // A keepalive is no part of a message, so it must not show up among the raw frames
                // of the next one.
                frames.clear();
                std::lock_guard lock(_mutex);
                ++_keepalives;
                _changed.notify_all();
            }
            continue;
        }
        // With exceptions off, text that is not JSON gives a discarded value instead of an
        // exception that would end the process from this thread.
        Received received{connection, json::parse(message, nullptr, false), std::move(frames)};
        frames.clear();
        // The message is recorded after the script returns and before the reply is sent, so a test
        // woken by WaitForMessages cannot assume that the answer has gone out.
        Reply reply = _script(received);
        {
            std::lock_guard lock(_mutex);
            _received.push_back(std::move(received));
        }
        _changed.notify_all();
        for (const std::string& out : reply.frames) send(out);
        if (reply.drop) break;
    }
    removeOpen();
    beast::error_code ignored;
    ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    ws.next_layer().close(ignored);
}

bool ScriptedPeer::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _received.size() >= count; });
}

std::vector<ScriptedPeer::Received> ScriptedPeer::Messages() {
    std::lock_guard lock(_mutex);
    return _received;
}

int ScriptedPeer::Connections() {
    std::lock_guard lock(_mutex);
    return _connections;
}

int ScriptedPeer::Keepalives() {
    std::lock_guard lock(_mutex);
    return _keepalives;
}

std::string ScriptedPeer::Ok(std::uint64_t request, const json& data) { return Status(request, "ok", data); }

// Status(5, "ok", {}) gives {"t":"d","d":{"r":5,"b":{"s":"ok","d":{}}}}, with the keys in sorted
// order.
std::string ScriptedPeer::Status(std::uint64_t request, const std::string& status, const json& data) {
    return json{{"t", "d"}, {"d", {{"r", request}, {"b", {{"s", status}, {"d", data}}}}}}.dump();
}

// Has an action and no request id, which marks it as a push and not as an answer.
std::string ScriptedPeer::Data(const std::string& path, const json& value) {
    return json{{"t", "d"}, {"d", {{"a", "d"}, {"b", {{"p", path}, {"d", value}}}}}}.dump();
}

}  // namespace cloudtest
