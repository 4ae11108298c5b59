// A tiny WebSocket peer on 127.0.0.1 that plays a script, for the tests of
// framing, envelopes and reconnects (what goes over the wire, not what the
// service does with it).
//
// Each accepted connection gets a hello, then every received message is
// recorded (with its raw frames) and handed to the script, which may answer
// with frames and may ask to drop the connection. Runs on its own thread;
// the destructor stops it. Waits time out after 10 s.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace cloudtest {

class ScriptedPeer {
public:
    struct Received {
        int connection;                   // 0 for the first connection
        nlohmann::json message;           // the assembled message
        std::vector<std::string> frames;  // as they came
    };
    struct Reply {
        std::vector<std::string> frames;  // sent in order
        bool drop = false;                // close the connection afterwards
    };
    using Script = std::function<Reply(const Received&)>;

    explicit ScriptedPeer(Script script, bool countFrameBeforeEveryMessage = false);
    ~ScriptedPeer();

    std::string Url() const;
    // Waits until at least `count` messages arrived; false on time-out.
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<Received> Messages();
    int Connections();
    // Bare "0" keepalive frames received.
    int Keepalives();

    // Builders for common answers.
    static std::string Ok(std::uint64_t request, const nlohmann::json& data = nlohmann::json::object());
    static std::string Status(std::uint64_t request, const std::string& status, const nlohmann::json& data);
    static std::string Data(const std::string& path, const nlohmann::json& value);

private:
    void Accept();
    void Serve(boost::asio::ip::tcp::socket socket, int connection);

    Script _script;
    bool _countFrames;
    boost::asio::io_context _io;
    boost::asio::ip::tcp::acceptor _acceptor;
    std::thread _acceptThread;
    std::vector<std::thread> _sessions;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Received> _received;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> _open;
    int _connections = 0;
    int _keepalives = 0;
    bool _stopping = false;
};

}  // namespace cloudtest
