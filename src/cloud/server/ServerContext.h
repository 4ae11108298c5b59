// What every connection of one server shares: settings, log, clock, store,
// listen index, the two secrets, the table of open connections, the
// sign-in service and the access rules.
//
// Owned by CloudServer; connections hold a reference and must not outlive
// it (CloudServer::stop closes them all first). Thread: the core thread
// (CloudServer.h), except what is marked "any thread": the clock, the log,
// the connection limits, and the atomics below.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cloud/server/ConnectionLimits.h"

namespace boost::asio {
class thread_pool;
class io_context;
}  // namespace boost::asio
#include "cloud/server/ListenIndex.h"
#include "cloud/server/ServerClock.h"
#include "cloud/server/ServerLog.h"
#include "cloud/server/ServerSettings.h"
#include "cloud/server/Store.h"

namespace cloud {

class ClientSession;
namespace auth { class SignInService; }
namespace rules { class RuleSet; }

struct ServerContext {
    const ServerSettings& settings;
    ServerLog& log;
    ServerClock& clock;
    Store& store;
    ListenIndex& listens;
    std::string devToken;
    std::string adminToken;
    // The core thread's context: the store, the listen index, the rules,
    // the table of connections and every connection's requests run there.
    boost::asio::io_context* core = nullptr;
    std::map<std::uint64_t, std::weak_ptr<ClientSession>> sessions{};
    std::atomic<std::uint64_t> nextSessionId{1};  // any thread
    std::atomic<bool> stopping{false};            // any thread
    // Sign-in and access rules; set by CloudServer::start before the first
    // connection (the rules apply to signed-in and anonymous connections).
    auth::SignInService* signIn = nullptr;
    const rules::RuleSet* rules = nullptr;
    // Every open socket's slot (see ConnectionLimits.h); set by CloudServer.
    ConnectionLimits* limits = nullptr;
    // Unsent bytes of all connections (max-total-send-queue-bytes).
    std::atomic<std::size_t> queuedOutputBytes{0};  // any thread
    // When players' id tokens expire: (expiry ms, connection), checked
    // before each fan-out, every second and when the test clock moves.
    std::multimap<std::int64_t, std::uint64_t> authExpiries{};
    // Runs the expiry check now (set by CloudServer; the clock endpoint calls it).
    std::function<void()> expireDueAuth{};
    // Set when megabytes were freed at once (a large send queue or message):
    // the server hands free memory back to the system on its next tick.
    std::atomic<bool> trimMemory{false};  // any thread
    // Threads that parse large incoming messages off the io thread (may be null).
    boost::asio::thread_pool* parsers = nullptr;
};

// Equal secrets, compared in constant time.
bool secretsEqual(const std::string& a, const std::string& b);

}  // namespace cloud
