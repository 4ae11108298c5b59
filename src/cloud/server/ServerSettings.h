// Every setting of the database server, with its default, its command-line
// flag and its config-file key (the flag name without "--").
//
// The config file is a JSON object, e.g. {"listen": "127.0.0.1:9000",
// "journal-fsync": true}. Flags override the file. The two secrets (the
// development token clients may authenticate with, and the service
// credential of admin requests) are never settings values themselves: they
// are read from files (by default in the data folder), generated on first
// start with owner-only permissions.
//
// Callers: the quizmap-cloud executable, tests and the game that embed the
// server. Parsing failures are returned as text, nothing is printed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/common/TreeLimits.h"

namespace cloud {

struct ServerSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 9000;           // 0: any free port
    std::string dataDir = "cloud-data";
    std::string configFile;
    bool testClock = false;
    bool requireAuth = true;             // requests need the development token or the credential
    bool journalFsync = true;            // fsync before a write is acknowledged
    std::size_t snapshotEvery = 10000;   // journal records between snapshots
    // Largest incoming message by role: the service credential and the
    // development token; a signed-in player; a connection not signed in.
    std::size_t maxMessageBytes = 16u << 20;
    std::size_t maxPlayerMessageBytes = 256u << 10;
    std::size_t maxUnauthenticatedMessageBytes = 8u << 10;
    std::size_t maxFrameBytes = 1u << 20;        // larger outgoing messages are split
    std::size_t maxSendQueueBytes = 64u << 20;   // a client further behind is dropped
    std::size_t maxTotalSendQueueBytes = 256u << 20;  // all connections; the largest queues are dropped beyond
    std::size_t maxListensPerConnection = 1000;
    std::size_t maxQueriesPerLocation = 50;      // tagged listens of one connection at one location
    std::size_t maxPendingRequests = 1000;       // received, not yet answered; reading pauses beyond
    std::size_t pendingStallMs = 10000;          // a connection paused that long is closed
    std::size_t maxConnections = 10000;          // every open socket, upgraded or not
    std::size_t ioThreads = 0;                   // socket threads (CloudServer.h); 0: one per core
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t maxUnauthenticatedShare = 75;    // percent of max-connections not signed in
    std::size_t handshakeTimeoutMs = 10000;      // from accept to the WebSocket upgrade
    std::size_t authTimeoutMs = 30000;           // from the upgrade to the first auth (with require-auth)
    TreeLimits tree;                      // depth 32, key 768 bytes
    std::string devTokenFile;            // default <data-dir>/dev-token
    std::string adminTokenFile;          // default <data-dir>/admin-token
    // Sign-in and access rules (see docs/cloud.md, "Sign-in and access rules").
    std::string rulesFile;               // default: the shipped assets/cloud/rules.json
    std::string signingKeyFile;          // default <data-dir>/signing-key.pem
    std::string accountsFile;            // default <data-dir>/accounts.jsonl
    std::string projectId = "quizmap";   // the id tokens' audience
    std::size_t signUpsPerMinute = 30;   // new accounts per address and minute; 0: no limit
    // Where the tree lives: "embedded" (the journal in data-dir) or "redis"
    // (shared by every gateway started with the same --redis and prefix;
    // docs/cloud-scale.md). With redis the sign-in accounts live there too.
    std::string store = "embedded";
    std::string redis;                   // HOST:PORT[,HOST:PORT...]
    std::string redisPrefix = "qm:";     // of every key and channel

    std::string rulesPath() const;
    std::string signingKeyPath() const;
    std::string accountsPath() const;

    std::string devTokenPath() const;
    std::string adminTokenPath() const;

    // Applies the config file named by --config (if any) and then the flags.
    // Returns an error text, or nothing on success. `help` is set by --help.
    std::optional<std::string> parse(const std::vector<std::string>& args, bool* help);
    // Applies one setting by its flag name; returns an error text on failure.
    std::optional<std::string> apply(const std::string& name, const std::string& value);
    std::optional<std::string> applyConfigFile(const std::string& file);

    static std::string helpText();
};

// "HOST:PORT" -> host and port; false when malformed.
bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace cloud
