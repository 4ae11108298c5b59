// hiredis's async interface on an Asio io_context (see RedisConnection.h).
#include "cloud/server/RedisConnection.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <charconv>

namespace cloud {

// Turns a Redis address list into host and port pairs, and runs one hiredis async context on an
// Asio loop. open() creates the context and a Watcher, whose hooks hiredis calls to ask for read
// or write waits; a finished wait hands control back to hiredis, which then calls the static
// callbacks. These find the connection through context->data, which is cleared before the
// destructor frees the context. Null replies to commands and the loss report are posted to the
// loop, not delivered inside hiredis.
bool parseRedisAddresses(const std::string& text, std::vector<RedisAddress>& out, std::string& error) {
    out.clear();
    std::size_t start = 0;
    // With <= a trailing comma still yields a last, empty item, which is rejected: "a:1," fails,
    // and so does empty text.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The last colon splits the item, so "::1:6379" gives host "::1" and port 6379.
        const auto colon = item.rfind(':');
        unsigned port = 0;
        const char* digits = item.data() + (colon == std::string::npos ? 0 : colon + 1);
        const auto parsed = std::from_chars(digits, item.data() + item.size(), port);
        // from_chars stops at the first non-digit, so parsed.ptr must reach the end: "a:63x9"
        // fails. The port is parsed as unsigned so that 70000 meets the range check instead of
        // wrapping in the cast below.
        if (colon == std::string::npos || colon == 0 || parsed.ec != std::errc() ||
            parsed.ptr != item.data() + item.size() || port == 0 || port > 65535) {
            error = "setting redis needs HOST:PORT[,HOST:PORT...], got '" + text + "'";
            return false;
        }
        out.push_back({item.substr(0, colon), static_cast<std::uint16_t>(port)});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out.empty();
}

// Watches the descriptor for hiredis: a wait in each direction hiredis
// asked for, re-armed after each event while it still wants it.
struct RedisConnection::Watcher : std::enable_shared_from_this<Watcher> {
    Watcher(boost::asio::io_context& io, redisAsyncContext* context) : descriptor(io, context->c.fd), context(context) {}

    // The wanted flag records hiredis's interest, the waiting flag an outstanding async_wait.
    // Keeping them apart allows one wait per direction at most: if hiredis drops interest and asks
    // again meanwhile, the pending wait serves the new request.
    void arm(bool write) {
        bool& wanted = write ? writing : reading;
        bool& waiting = write ? waitingWrite : waitingRead;
        wanted = true;
        if (waiting || !alive) return;
        waiting = true;
        descriptor.async_wait(write ? boost::asio::posix::descriptor_base::wait_write
                                    : boost::asio::posix::descriptor_base::wait_read,
                              [self = shared_from_this(), write](const boost::system::error_code& ec) {
                                  (write ? self->waitingWrite : self->waitingRead) = false;
                                  // A wait that ends cancelled or no longer wanted must not touch
                                  // the context. Its waiting flag is already cleared, so hiredis
                                  // can arm this direction again from inside the handle call
                                  // below.
                                  if (ec || !self->alive || !(write ? self->writing : self->reading)) return;
                                  if (write) {
                                      redisAsyncHandleWrite(self->context);
                                  } else {
                                      redisAsyncHandleRead(self->context);
                                  }
                                  // The context may be gone now (cleanup cleared alive).
                                  if (self->alive && (write ? self->writing : self->reading)) self->arm(write);
                              });
    }
    // Called by hiredis while it frees the context. Outstanding waits share ownership of this
    // Watcher, so they can still complete later and find alive false.
    void cleanup() {
        alive = false;
        boost::system::error_code ignored;
        descriptor.cancel(ignored);
        descriptor.release();  // hiredis closes the descriptor itself
    }

    boost::asio::posix::stream_descriptor descriptor;
    redisAsyncContext* context;
    bool alive = true;
    bool reading = false;
    bool writing = false;
    bool waitingRead = false;
    bool waitingWrite = false;
};

RedisConnection::RedisConnection(boost::asio::io_context& io, RedisAddress address)
    : _io(io), _address(std::move(address)) {}

RedisConnection::~RedisConnection() {
    // Dropped before the free, because redisAsyncFree runs the callbacks of pending commands;
    // their handlers are then deleted without being called.
    _push = nullptr;
    _loss = nullptr;
    if (_context) {
        _context->data = nullptr;  // the callbacks hiredis makes while freeing reach no owner
        redisAsyncFree(_context);
        _context = nullptr;
    }
}

bool RedisConnection::open(std::string& error) {
    _context = redisAsyncConnect(_address.host.c_str(), _address.port);
    if (!_context || _context->err) {
        // Built before the free below, since errstr lives inside the context.
        error = "cannot connect to redis at " + _address.host + ":" + std::to_string(_address.port) + ": " +
                (_context ? _context->errstr : "out of memory");
        if (_context) redisAsyncFree(_context);
        _context = nullptr;
        return false;
    }
    _context->data = this;
    _watcher = std::make_shared<Watcher>(_io, _context);
    _context->ev.data = _watcher.get();
    _context->ev.addRead = [](void* w) { static_cast<Watcher*>(w)->arm(false); };
    _context->ev.delRead = [](void* w) { static_cast<Watcher*>(w)->reading = false; };
    _context->ev.addWrite = [](void* w) { static_cast<Watcher*>(w)->arm(true); };
    _context->ev.delWrite = [](void* w) { static_cast<Watcher*>(w)->writing = false; };
    _context->ev.cleanup = [](void* w) { static_cast<Watcher*>(w)->cleanup(); };
    // Must follow the ev hooks: setting the connect callback makes hiredis request a write event,
    // by which it learns that the connection is up.
    redisAsyncSetConnectCallback(_context, &RedisConnection::onConnect);
    redisAsyncSetDisconnectCallback(_context, &RedisConnection::onDisconnect);
    return true;
}

void RedisConnection::command(const std::vector<std::string>& args, ReplyHandler done) {
    if (!_context) {
        boost::asio::post(_io, [done = std::move(done)] { done(nullptr); });
        return;
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    auto* handler = new ReplyHandler(std::move(done));  // owned by hiredis until onReply
    if (redisAsyncCommandArgv(_context, &RedisConnection::onReply, handler, static_cast<int>(args.size()), argv.data(),
                              lengths.data()) != REDIS_OK) {
        // hiredis did not take the callback, so onReply will not see this handler; ownership
        // returns here and done still gets its null reply.
        std::unique_ptr<ReplyHandler> owned(handler);
        boost::asio::post(_io, [done = std::move(*owned)] { done(nullptr); });
    }
}

void RedisConnection::subscribe(const std::vector<std::string>& args) {
    if (!_context) return;
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    redisAsyncCommandArgv(_context, &RedisConnection::onPush, this, static_cast<int>(args.size()), argv.data(),
                          lengths.data());
}

void RedisConnection::onReply(redisAsyncContext* context, void* reply, void* data) {
    std::unique_ptr<ReplyHandler> handler(static_cast<ReplyHandler*>(data));
    auto* self = static_cast<RedisConnection*>(context->data);
    if (self == nullptr || !*handler) return;  // being destroyed
    if (reply == nullptr) {
        // The connection is being freed: answer from the io loop, where the
        // handler may send again (to a new connection).
        boost::asio::post(self->_io, [done = std::move(*handler)] { done(nullptr); });
        return;
    }
    (*handler)(static_cast<redisReply*>(reply));
}

void RedisConnection::onPush(redisAsyncContext* context, void* reply, void*) {
    auto* self = static_cast<RedisConnection*>(context->data);
    // A null reply comes when the connection is torn down; the owner hears of that through the
    // loss handler instead.
    if (!self || !reply || !self->_push) return;
    self->_push(static_cast<redisReply*>(reply));
}

void RedisConnection::onConnect(const redisAsyncContext* context, int status) {
    auto* self = static_cast<RedisConnection*>(context->data);
    if (!self || status == REDIS_OK) return;
    // hiredis frees a context whose connection failed.
    self->_context = nullptr;
    self->lost(std::string("connect failed: ") + context->errstr);
}

void RedisConnection::onDisconnect(const redisAsyncContext* context, int status) {
    auto* self = static_cast<RedisConnection*>(context->data);
    if (!self) return;
    // hiredis frees the context after this callback, so the pointer is cleared to keep later
    // commands and the destructor off it.
    self->_context = nullptr;
    self->lost(status == REDIS_OK ? std::string("closed") : std::string(context->errstr));
}

void RedisConnection::lost(const std::string& why) {
    // Not reset anywhere, so one object reports at most one loss. The posted task below holds
    // copies of the handler and text and can outlive this connection.
    if (_reported) return;
    _reported = true;
    // Told from the io loop, not from inside hiredis: the owner may destroy
    // this connection in its handler.
    boost::asio::post(_io, [loss = _loss, why] {
        if (loss) loss(why);
    });
}

void RedisConnection::close() {
    // Cleared before the disconnect, which may reach onDisconnect at once; lost() then posts an
    // empty handler, and the owner is not told of a close it asked for.
    _loss = nullptr;
    _push = nullptr;
    if (_context) redisAsyncDisconnect(_context);
}

bool RedisConnection::ping(const RedisAddress& address, std::string& error) {
    timeval timeout{2, 0};
    redisContext* context = redisConnectWithTimeout(address.host.c_str(), address.port, timeout);
    const std::string where = address.host + ":" + std::to_string(address.port);
    if (!context || context->err) {
        error = "cannot connect to redis at " + where + ": " + (context ? context->errstr : "out of memory");
        if (context) redisFree(context);
        return false;
    }
    // The connect timeout does not cover later reads and writes, so the 2 seconds are set again
    // for PING.
    redisSetTimeout(context, timeout);
    auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"));
    // An error reply, for instance when a password is required, is not a status: its text goes
    // into error. A null reply, as after a timeout, adds no text.
    const bool ok = reply && reply->type == REDIS_REPLY_STATUS;
    if (!ok) error = "redis at " + where + " does not answer PING" + (reply && reply->str ? std::string(": ") + reply->str : "");
    if (reply) freeReplyObject(reply);
    redisFree(context);
    return ok;
}

}  // namespace cloud
