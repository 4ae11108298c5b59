// One simulated game client of quizmap-load, from sign-up to the end of the
// run, speaking the database's wire protocol like the game does:
//   1. anonymous sign-up over HTTP (accounts:signUp) at its target;
//   2. WebSocket to /.ws?v=5, auth with the id token;
//   3. its card (Users/<uid>/public_info), a listen on Users/<uid>/gameId,
//      its matchmaking entry match/<lang>/<uid> = 1 (2 after
//      force-after-ms without a room, as the game does);
//   4. when gameId names a room: reads it, listens to every other seated
//      player's Answers, and answers each question on the room's clock
//      (the room's start in server time, the handshake's ts for the offset)
//      think-ms (+ jitter) after it starts.
// Everything it sees goes into LoadStats. `done` is called once, when the
// sign-in part has ended either way (the run uses it to pace new players).
//
// Thread: one io_context's thread; start() and stop() may be called from
// any thread (they post there).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "LoadSettings.h"
#include "LoadStats.h"
#include "cloud/common/FrameAssembler.h"

namespace load {

class LoadPlayer : public std::enable_shared_from_this<LoadPlayer> {
public:
    LoadPlayer(boost::asio::io_context& io, const LoadSettings& settings, Target target, std::string language,
               std::size_t index, LoadStats& stats, ThreadSamples& samples, std::function<void()> done);

    void start();
    void stop();

private:
    using Reply = std::function<void(const std::string& status, const nlohmann::json& data)>;

    void fail(const std::string& what, bool refused);
    void signInDone();
    void onSignUp(boost::beast::error_code ec);
    void connectSocket();
    void onMessage(const std::string& text);
    void onPush(const std::string& action, const nlohmann::json& body);
    void request(const char* action, nlohmann::json body, Reply reply);
    void sendText(std::string text);
    void writeNext();
    void readNext();
    void afterAuth();
    void onGameId(const std::string& gid);
    void onRoom(const nlohmann::json& room);
    void scheduleAnswer();
    void sendAnswer();
    std::int64_t serverNowMs() const;

    boost::asio::io_context& _io;
    const LoadSettings& _settings;
    Target _target;
    std::string _language;
    std::size_t _index;
    LoadStats& _stats;
    ThreadSamples& _samples;
    std::function<void()> _done;
    std::mt19937 _random;

    boost::beast::tcp_stream _http;
    boost::beast::flat_buffer _httpBuffer;
    boost::beast::http::request<boost::beast::http::string_body> _httpRequest;
    boost::beast::http::response<boost::beast::http::string_body> _httpResponse;

    std::unique_ptr<boost::beast::websocket::stream<boost::beast::tcp_stream>> _ws;
    boost::beast::flat_buffer _buffer;
    cloud::FrameAssembler _frames{16u << 20};
    std::deque<std::string> _outbox;
    bool _writing = false;
    boost::asio::steady_timer _timer;       // force-after, then the answers
    struct Pending {
        bool write = false;
        Reply reply;
    };
    std::unordered_map<std::int64_t, Pending> _replies;
    std::int64_t _nextRequest = 1;

    std::string _idToken;
    std::string _uid;
    std::string _gid;
    std::int64_t _offsetMs = 0;     // server time minus local time
    std::int64_t _roomStartMs = 0;
    std::vector<std::string> _others;
    std::int64_t _answer = 0;        // answers sent in this room
    bool _signInReported = false;
    bool _seated = false;
    bool _stopped = false;
};

}  // namespace load
