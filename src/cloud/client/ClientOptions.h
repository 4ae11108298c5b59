// How a DatabaseClient connects, delivers and logs.
//
// Only `url` is required. The defaults are the production values; tests
// shorten the reconnect delays.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "cloud/common/Path.h"
#include <string>
#include <string_view>

namespace cloud::client {

enum class ClientLogLevel { Info, Warning, Error };

struct ClientOptions {
    // "ws://host:port/.ws?v=5&ns=<namespace>".
    std::string url;
    // Where completions and events run: a FIFO "post" hook, e.g. the game's
    // main-thread dispatcher. Empty: a worker thread owned by the client
    // (SerialExecutor). The hook must run tasks in the order posted.
    std::function<void(std::function<void()>)> executor;
    // Where the client's log lines go (any thread). Empty: warnings and
    // errors to standard error.
    std::function<void(ClientLogLevel, std::string_view)> log;

    std::chrono::milliseconds reconnectInitialDelay{1000};
    double reconnectFactor = 1.3;
    std::chrono::milliseconds reconnectMaxDelay{std::chrono::minutes(5)};
    // After this many refused auth attempts in a row each reconnect waits at
    // least authFailureDelay.
    int authFailuresBeforeLongDelay = 3;
    std::chrono::milliseconds authFailureDelay{std::chrono::seconds(30)};
    // Connect, upgrade and hello must finish within this time.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // A bare "0" frame is sent after this long without sending anything.
    std::chrono::milliseconds keepaliveInterval{std::chrono::seconds(45)};
    // Transactions give up with "maxretry" after this many refused tries.
    int transactionMaxTries = 25;
    // Largest message accepted from the service.
    std::size_t maxIncomingBytes = 64u * 1024u * 1024u;
    // Outgoing messages above this size are sent in pieces of at most this size.
    std::size_t maxFrameBytes = 16384;
    // The service's own writers (service credential) may name a lease each
    // write is made under: called once per write, on the client's io
    // thread, with its location and body; a value returned is sent as the
    // body's "l" ({"n": name, "v": "<holder>:<token>"}) and a server on a
    // shared store refuses the write once that lease has passed on.
    std::function<std::optional<nlohmann::json>(const Path& location, const nlohmann::json& body)> writeLease;
};

}  // namespace cloud::client
