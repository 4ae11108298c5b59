// One asynchronous connection to Redis on the server's io thread: hiredis's
// async interface driven by Asio (the descriptor is watched with a
// posix::stream_descriptor that never owns it; hiredis reads and writes).
//
// Commands are argument lists (binary-safe); each gets its reply, or a null
// reply when the connection failed. A connection in subscriber mode hands
// every pushed message (message, pmessage, subscribe, unsubscribe, ...) to
// the push handler instead. A lost connection is reported once through the
// loss handler and is not reconnected here: the owner makes a new one.
//
// Addresses: the first of the list that accepts the connection is used;
// each new connection starts from the one after the last that failed, so an
// operator can list a primary and the replica that takes over from it.
//
// Callers: RedisStore. Thread: the io thread only.
#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct redisReply;
struct redisAsyncContext;

namespace cloud {

struct RedisAddress {
    std::string host;
    std::uint16_t port = 6379;
};

// "HOST:PORT[,HOST:PORT...]"; false with `error` when malformed.
bool parseRedisAddresses(const std::string& text, std::vector<RedisAddress>& out, std::string& error);

class RedisConnection {
public:
    using ReplyHandler = std::function<void(redisReply* reply)>;  // null: no reply (connection lost)
    using PushHandler = std::function<void(redisReply* reply)>;

    RedisConnection(boost::asio::io_context& io, RedisAddress address);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Starts connecting; commands may be sent at once (queued until then).
    // False with `error` when the connection cannot even be started.
    bool open(std::string& error);
    void command(const std::vector<std::string>& args, ReplyHandler done);
    // Pushed messages of SUBSCRIBE / PSUBSCRIBE (sent with subscribe()).
    void setPushHandler(PushHandler handler) { _push = std::move(handler); }
    void subscribe(const std::vector<std::string>& args);
    void setLossHandler(std::function<void(const std::string& why)> handler) { _loss = std::move(handler); }
    bool alive() const { return _context != nullptr; }
    void close();

    // Blocking round trip on a short-lived connection (start-up checks and
    // the rare account writes); null reply text in `error` on failure.
    static bool ping(const RedisAddress& address, std::string& error);

private:
    struct Watcher;
    static void onReply(redisAsyncContext* context, void* reply, void* data);
    static void onPush(redisAsyncContext* context, void* reply, void* data);
    static void onConnect(const redisAsyncContext* context, int status);
    static void onDisconnect(const redisAsyncContext* context, int status);
    void lost(const std::string& why);

    boost::asio::io_context& _io;
    RedisAddress _address;
    redisAsyncContext* _context = nullptr;
    std::shared_ptr<Watcher> _watcher;
    PushHandler _push;
    std::function<void(const std::string&)> _loss;
    bool _reported = false;
};

}  // namespace cloud
