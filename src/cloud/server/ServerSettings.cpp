// Flags, config file and defaults of the server (see ServerSettings.h).
#include "cloud/server/ServerSettings.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

namespace cloud {
namespace {

// Turns command-line flags and a JSON config file into the fields of ServerSettings, and derives
// the file paths left unset. Both sources end in apply(), which takes a setting's name and its
// value as text, checks it and stores it. parse() applies the config file first and the flags
// second, so a flag replaces the file's value. The option table decides which flags parse()
// accepts and what the help text prints, while the config file's keys are checked by apply()
// alone. Errors travel up as text, and an empty optional means success.
struct Option {
    const char* name;
    const char* arg;   // nullptr for switches that take no value on the command line
    const char* help;
};

// Each entry except help needs a matching branch in apply(); without one, parse() knows the flag
// but apply() reports an unknown setting. The defaults quoted in the help texts are plain words,
// so they must be edited together with the field initialisers in ServerSettings.
const Option kOptions[] = {
    {"listen", "HOST:PORT", "address to listen on (default 127.0.0.1:9000; port 0 picks a free port)"},
    {"data-dir", "DIR", "folder of the journal, the snapshot and the token files (default ./cloud-data)"},
    {"config", "FILE", "JSON object of settings, keys as these flags without \"--\""},
    {"test-clock", nullptr, "virtual server time that moves only by POST /.admin/clock"},
    {"require-auth", "BOOL", "requests need the development token or the service credential (default true)"},
    {"journal-fsync", "BOOL", "fsync the journal before acknowledging a write (default true)"},
    {"snapshot-every", "N", "journal records between snapshots (default 10000)"},
    {"max-message-bytes", "N", "largest incoming message of the service credential and the development token (default 16777216)"},
    {"max-player-message-bytes", "N", "largest incoming message of a signed-in player (default 262144)"},
    {"max-unauthenticated-message-bytes", "N", "largest incoming message before a connection authenticates (default 8192)"},
    {"max-frame-bytes", "N", "outgoing messages above this are sent in pieces (default 1048576)"},
    {"max-send-queue-bytes", "N", "a client with more unsent bytes is dropped (default 67108864)"},
    {"max-total-send-queue-bytes", "N", "unsent bytes of all clients; the largest queues are dropped beyond (default 268435456)"},
    {"max-listens", "N", "listens per connection (default 1000)"},
    {"max-queries-per-location", "N", "query listens of one connection at one location (default 50)"},
    {"max-pending-requests", "N", "requests received and not yet answered; reading pauses beyond (default 1000)"},
    {"pending-stall-ms", "N", "a connection whose reading stayed paused this long is closed (default 10000)"},
    {"max-connections", "N", "open sockets, upgraded or not (default 10000)"},
    {"io-threads", "N", "threads that serve the connections' sockets, apart from the core thread from 2 on; 0: one per core (default 0)"},
    {"max-connections-per-address", "N", "open sockets from one IP address (default 256)"},
    {"max-unauthenticated-share", "PERCENT", "share of max-connections not yet signed in (default 75)"},
    {"handshake-timeout-ms", "N", "time from accept to the WebSocket upgrade (default 10000)"},
    {"auth-timeout-ms", "N", "time from the upgrade to the first auth, with require-auth (default 30000)"},
    {"max-depth", "N", "depth of the tree (default 32)"},
    {"max-key-bytes", "N", "UTF-8 bytes of one key (default 768)"},
    {"dev-token-file", "FILE", "development token clients authenticate with (default <data-dir>/dev-token)"},
    {"admin-token-file", "FILE", "service credential of admin requests (default <data-dir>/admin-token)"},
    {"rules", "FILE", "access rules file (default: the shipped assets/cloud/rules.json)"},
    {"signing-key-file", "FILE", "Ed25519 key of id tokens, created when missing (default <data-dir>/signing-key.pem)"},
    {"accounts-file", "FILE", "sign-in accounts (default <data-dir>/accounts.jsonl)"},
    {"project-id", "ID", "audience of the id tokens (default quizmap)"},
    {"signups-per-minute", "N", "new accounts one address may create per minute, 0 for no limit (default 30)"},
    {"store", "KIND", "where the tree lives: embedded (the journal in data-dir, default) or redis"},
    {"redis", "HOST:PORT[,...]", "the Redis of --store redis (the first that answers is used)"},
    {"redis-prefix", "TEXT", "prefix of every Redis key and channel of this service (default qm:)"},
    {"help", nullptr, "this text"},
};

// Accepts plain decimal digits that fill the whole text. Empty text, a sign, a leading space, a
// suffix as in "10k" and a number too large for size_t all give nullopt.
std::optional<std::size_t> parseSize(const std::string& text) {
    std::size_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit and still reports success, so
    // "10k" is caught only by the check that the end was reached.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// The spellings are case-sensitive: "True" gives nullopt, not true.
std::optional<bool> parseBool(const std::string& text) {
    if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
    if (text == "false" || text == "0" || text == "no" || text == "off") return false;
    return std::nullopt;
}

// The pointer refers to the static table, so it stays valid; nullptr means there is no such flag.
const Option* findOption(const std::string& name) {
    for (const auto& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

// `host` and `port` are written only once the port has been accepted, so a failed call leaves both
// as they were. The host is not resolved or checked further here.
bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    // Searches from the right because an IPv6 host contains colons itself: "[::1]:9000" splits
    // into "[::1]" and "9000".
    const auto colon = text.rfind(':');
    // A colon at position 0 means an empty host, so ":9000" is refused.
    if (colon == std::string::npos || colon == 0) return false;
    const auto number = parseSize(text.substr(colon + 1));
    // Checked before the cast to 16 bits, which would turn 65537 into port 1. Port 0 passes and
    // asks for a free port.
    if (!number || *number > 65535) return false;
    host = text.substr(0, colon);
    // The brackets only separate the address from the port, so "[::1]" is stored as "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    port = static_cast<std::uint16_t>(*number);
    return true;
}

// Worked out on each call, not while parsing, so the default follows the final data-dir whatever
// the order of the settings.
std::string ServerSettings::devTokenPath() const {
    return devTokenFile.empty() ? dataDir + "/dev-token" : devTokenFile;
}

std::string ServerSettings::adminTokenPath() const {
    return adminTokenFile.empty() ? dataDir + "/admin-token" : adminTokenFile;
}

// Unlike the other default paths, this one does not depend on data-dir; it starts from a folder
// fixed when the program is built.
std::string ServerSettings::rulesPath() const {
    return rulesFile.empty() ? std::string(QUIZMAP_ASSETS_DIR) + "/cloud/rules.json" : rulesFile;
}

std::string ServerSettings::signingKeyPath() const {
    return signingKeyFile.empty() ? dataDir + "/signing-key.pem" : signingKeyFile;
}

std::string ServerSettings::accountsPath() const {
    return accountsFile.empty() ? dataDir + "/accounts.jsonl" : accountsFile;
}

// Compares the name with each setting in turn and returns at the first match. A value that does
// not parse leaves its field unchanged. Path settings are stored as given, without a look at the
// file system.
std::optional<std::string> ServerSettings::apply(const std::string& name, const std::string& value) {
    // For numeric settings where zero is not accepted. The error repeats the name and the value,
    // so callers need only add where it came from.
    auto size = [&](std::size_t& target) -> std::optional<std::string> {
        const auto n = parseSize(value);
        if (!n || *n == 0) return "setting " + name + " needs a positive integer, got '" + value + "'";
        target = *n;
        return std::nullopt;
    };
    auto flag = [&](bool& target) -> std::optional<std::string> {
        const auto b = parseBool(value);
        if (!b) return "setting " + name + " needs true or false, got '" + value + "'";
        target = *b;
        return std::nullopt;
    };
    if (name == "listen") {
        if (!parseHostPort(value, host, port)) return "setting listen needs HOST:PORT, got '" + value + "'";
        return std::nullopt;
    }
    if (name == "data-dir") { dataDir = value; return std::nullopt; }
    if (name == "config") { configFile = value; return std::nullopt; }
    if (name == "test-clock") return flag(testClock);
    if (name == "require-auth") return flag(requireAuth);
    if (name == "journal-fsync") return flag(journalFsync);
    if (name == "snapshot-every") return size(snapshotEvery);
    if (name == "max-message-bytes") return size(maxMessageBytes);
    if (name == "max-player-message-bytes") return size(maxPlayerMessageBytes);
    if (name == "max-unauthenticated-message-bytes") return size(maxUnauthenticatedMessageBytes);
    if (name == "max-frame-bytes") return size(maxFrameBytes);
    if (name == "max-send-queue-bytes") return size(maxSendQueueBytes);
    if (name == "max-total-send-queue-bytes") return size(maxTotalSendQueueBytes);
    if (name == "max-listens") return size(maxListensPerConnection);
    if (name == "max-queries-per-location") return size(maxQueriesPerLocation);
    if (name == "max-pending-requests") return size(maxPendingRequests);
    if (name == "pending-stall-ms") return size(pendingStallMs);
    if (name == "max-connections") return size(maxConnections);
    if (name == "io-threads") {
        if (auto error = size(ioThreads)) return error;
        if (ioThreads > 1024) return std::string("setting io-threads is at most 1024");
        return std::nullopt;
    }
    if (name == "max-connections-per-address") return size(maxConnectionsPerAddress);
    if (name == "max-unauthenticated-share") {
        if (auto error = size(maxUnauthenticatedShare)) return error;
        // size() has already refused 0, so an accepted share lies between 1 and 100.
        if (maxUnauthenticatedShare > 100) return std::string("setting max-unauthenticated-share is a percentage, 1 to 100");
        return std::nullopt;
    }
    if (name == "handshake-timeout-ms") return size(handshakeTimeoutMs);
    if (name == "auth-timeout-ms") return size(authTimeoutMs);
    if (name == "max-depth") return size(tree.maxDepth);
    if (name == "max-key-bytes") return size(tree.maxKeyBytes);
    if (name == "dev-token-file") { devTokenFile = value; return std::nullopt; }
    if (name == "admin-token-file") { adminTokenFile = value; return std::nullopt; }
    if (name == "rules") { rulesFile = value; return std::nullopt; }
    if (name == "signing-key-file") { signingKeyFile = value; return std::nullopt; }
    if (name == "accounts-file") { accountsFile = value; return std::nullopt; }
    if (name == "signups-per-minute") {
        // Does not go through size(), because 0 is a valid value here and means no limit.
        const auto n = parseSize(value);
        if (!n) return "setting signups-per-minute needs a number, got '" + value + "'";
        signUpsPerMinute = *n;
        return std::nullopt;
    }
    if (name == "store") {
        // Exact, lower-case names only, so later code can compare `store` with these two strings.
        if (value != "embedded" && value != "redis") return "setting store is embedded or redis, got '" + value + "'";
        store = value;
        return std::nullopt;
    }
    // Kept as raw text; the address list is not split or checked here.
    if (name == "redis") { redis = value; return std::nullopt; }
    if (name == "redis-prefix") {
        if (value.empty()) return std::string("setting redis-prefix needs a value");
        redisPrefix = value;
        return std::nullopt;
    }
    if (name == "project-id") {
        if (value.empty()) return std::string("setting project-id needs a value");
        projectId = value;
        return std::nullopt;
    }
    return "unknown setting '" + name + "'";
}

// Keys are applied one by one and the first error ends the run, so the keys handled before it stay
// applied.
std::optional<std::string> ServerSettings::applyConfigFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) return "cannot read config file " + file;
    // With exceptions turned off, malformed JSON yields a discarded value. That is not an object
    // either, so the next check reports both cases.
    const nlohmann::json config = nlohmann::json::parse(in, nullptr, false);
    if (!config.is_object()) return "config file " + file + " is not a JSON object";
    for (const auto& [key, value] : config.items()) {
        // By now the file to read has been chosen, so a "config" key could not load another one;
        // help makes sense only on the command line.
        if (key == "config" || key == "help") return "config file " + file + ": '" + key + "' is a flag only";
        std::string text;
        if (value.is_string()) {
            text = value.get<std::string>();
        } else if (value.is_boolean() || value.is_number_unsigned() || value.is_number_integer()) {
            // Turned back into text so that file and flags share the checks in apply(): true
            // becomes "true" and 9000 becomes "9000". A negative number gets this far as well, and
            // the number parser then refuses it.
            text = value.dump();
        } else {
            // Covers null, arrays, objects and fractions. 1e3 lands here too, since JSON numbers
            // with an exponent are read as floating point.
            return "config file " + file + ": value of '" + key + "' must be a string, number or boolean";
        }
        if (auto error = apply(key, text)) return "config file " + file + ": " + *error;
    }
    return std::nullopt;
}

// Goes over the arguments twice, first for the config file alone and then for every flag in order,
// so the last of several equal flags wins. The first error ends the parse and leaves earlier
// settings applied.
std::optional<std::string> ServerSettings::parse(const std::vector<std::string>& args, bool* help) {
    if (help) *help = false;
    // Pass 1: the config file, so flags can override it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A --config at the very end has no value; it is passed over here and reported by the
        // second pass.
        if (args[i] == "--config" && i + 1 < args.size()) configFile = args[i + 1];
        // 9 is the length of "--config=", so the rest is the file name.
        if (args[i].rfind("--config=", 0) == 0) configFile = args[i].substr(9);
    }
    // A configFile set by the caller before parse() is loaded too, even without the flag.
    if (!configFile.empty()) {
        if (auto error = applyConfigFile(configFile)) return error;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) return "unexpected argument '" + arg + "'";
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Splits at the first '=', so "--project-id=a=b" gives the value "a=b". An empty value, as
        // in "--redis=", still counts as given and does not take the next argument.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const Option* option = findOption(name);
        if (!option) return "unknown flag '--" + name + "' (see --help)";
        if (name == "help") {
            if (help) *help = true;
            // Parsing goes on after --help, so a faulty flag later in the list still returns an
            // error.
            continue;
        }
        if (!value) {
            if (!option->arg) {
                // A bare switch means true, while "--test-clock=false" keeps its own value and
                // turns it off.
                value = "true";
            } else if (i + 1 < args.size()) {
                // The increment consumes the value, so the loop does not read it as a flag of its
                // own.
                value = args[++i];
            } else {
                return "flag --" + name + " needs a value";
            }
        }
        // --config comes through here as well, but only stores the name again; the file was loaded
        // before this loop.
        if (auto error = apply(name, *value)) return error;
    }
    return std::nullopt;
}

// Returns the text instead of printing it, leaving the output to the caller. The settings part is
// built from the option table and keeps its order, so a new entry shows up without a change here.
std::string ServerSettings::helpText() {
    std::ostringstream out;
    out << "usage: quizmap-cloud [SETTINGS]\n"
           "       quizmap-cloud admin [--server HOST:PORT] [--data-dir DIR | --admin-token-file FILE]\n"
           "                           get|set|update|remove PATH [JSON]\n"
           "                           | reward UID KIND QUANTITY | reports [LANG]\n"
           "       quizmap-cloud admin journal check|salvage [--data-dir DIR]   (service stopped)\n\n"
           "The realtime database service. Settings (also keys of the --config file):\n";
    for (const auto& option : kOptions) {
        std::string left = std::string("  --") + option.name + (option.arg ? std::string(" ") + option.arg : "");
        // Pads the left column to 32 characters but never cuts it. "  --listen HOST:PORT" has 20
        // and gets 12 spaces; a longer entry keeps its full length, and the single space below
        // still separates it from its help.
        if (left.size() < 32) left.resize(32, ' ');
        out << left << ' ' << option.help << '\n';
    }
    return out.str();
}

}  // namespace cloud
