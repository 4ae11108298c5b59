// Leases with fencing tokens in Redis (see RedisLease.h).
#include "cloud/server/RedisLease.h"

#include <hiredis/hiredis.h>

#include "cloud/server/RandomHex.h"
#include "cloud/server/RedisScripts.h"

namespace cloud {
namespace {

// Takes, renews and gives back named leases from one background thread with its own Redis
// connection. A round in run() asks Redis for the names in turn, records value and local expiry in
// _held, and calls the gained callback once the lock is free. held() answers from that map alone,
// without a round trip. _mutex guards _held and _stopping and is released while Redis is asked, so
// a slow server does not block callers of held().
std::string randomHolder() {
    std::string holder = randomHex(8);
    return holder.empty() ? "holder" : holder;
}

// Sends the arguments with their lengths, so they need no quoting. Any reply but an integer, such
// as a script error or a missing reply, sets ok to false and returns 0; callers must test ok
// first, because 0 is also a real answer of the acquire script.
long long evalScript(redisContext* context, const char* script, const std::vector<std::string>& args, bool& ok) {
    std::vector<std::string> all{"EVAL", script, "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& arg : all) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    auto* reply =
        static_cast<redisReply*>(redisCommandArgv(context, static_cast<int>(all.size()), argv.data(), lengths.data()));
    ok = reply && reply->type == REDIS_REPLY_INTEGER;
    const long long value = ok ? reply->integer : 0;
    if (reply) freeReplyObject(reply);
    return value;
}

}  // namespace

RedisLease::RedisLease(Options options, std::function<void(const std::string&)> gained)
    : _options(std::move(options)), _gained(std::move(gained)) {
    if (_options.holder.empty()) _options.holder = randomHolder();
}

RedisLease::~RedisLease() { stop(); }

void RedisLease::start() {
    if (_thread.joinable()) return;
    _thread = std::thread([this] { run(); });
}

void RedisLease::stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping || !_thread.joinable()) return;
        _stopping = true;
    }
    _wake.notify_all();
    // Joined without the lock, because run() has to take _mutex again before it can see _stopping.
    _thread.join();
}

std::optional<std::string> RedisLease::held(const std::string& name) const {
    std::lock_guard lock(_mutex);
    const auto it = _held.find(name);
    if (it == _held.end() || std::chrono::steady_clock::now() >= it->second.until) return std::nullopt;
    return it->second.value;
}

void RedisLease::run() {
    redisContext* context = nullptr;
    const std::string ttl = std::to_string(_options.timeToLive.count());
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        lock.unlock();
        if (context && context->err) {
            redisFree(context);
            context = nullptr;
        }
        if (!context) {
            // One second bounds the connect and each command, so stop() is not held up for long by
            // a silent server.
            const timeval timeout{1, 0};
            context = redisConnectWithTimeout(_options.address.host.c_str(), _options.address.port, timeout);
            if (context && !context->err) redisSetTimeout(context, timeout);
        }
        std::vector<std::string> gained;
        for (const auto& name : _options.names) {
            if (!context || context->err) break;
            // The renewal counts from before it was sent.
            const auto sent = std::chrono::steady_clock::now();
            bool ok = false;
            const long long token = evalScript(context, redis_scripts::kLeaseAcquire,
                                               {_options.prefix, name, _options.holder, ttl}, ok);
            std::lock_guard held(_mutex);
            if (!ok) continue;  // unreachable: the lease runs out by itself
            if (token <= 0) {
                _held.erase(name);
                continue;
            }
            const std::string value = _options.holder + ":" + std::to_string(token);
            auto& entry = _held[name];
            // A new token means a new lease. The same token counts as gained again if the entry
            // had run out here: sent at 0 with 3000 ms to live and next confirmed at 3200, held()
            // gave nothing in between.
            if (entry.value != value || std::chrono::steady_clock::now() >= entry.until) gained.push_back(name);
            entry.value = value;
            entry.until = sent + _options.timeToLive;
        }
        for (const auto& name : gained) {
            if (_gained) _gained(name);
        }
        lock.lock();
        _wake.wait_for(lock, _options.renewEvery, [this] { return _stopping; });
    }
    // Emptied under the lock before the releases go out, so held() stops vouching for a lease
    // before another holder can take it.
    auto held = std::move(_held);
    _held.clear();
    lock.unlock();
    if (context && !context->err) {
        for (const auto& [name, entry] : held) {
            bool ok = false;
            evalScript(context, redis_scripts::kLeaseRelease, {_options.prefix, name, entry.value}, ok);
        }
    }
    if (context) redisFree(context);
}

}  // namespace cloud
