// The JSON envelopes of the realtime database protocol (version 5).
//
//   control   {"t":"c","d":{"t":TYPE,"d":DATA}}   h hello, o pong, r reset,
//                                                 s shutdown, e error
//   request   {"t":"d","d":{"r":N,"a":ACTION,"b":BODY}}
//   response  {"t":"d","d":{"r":N,"b":{"s":STATUS,"d":DATA}}}
//   push      {"t":"d","d":{"a":ACTION,"b":BODY}}  d overwrite, m merge,
//                                                 c listen revoked, ac auth revoked
//
// Parse turns one received message into one of the three incoming kinds and
// refuses anything malformed with a reason (the caller logs it and drops
// the message). The Build functions produce the outgoing texts.
//
// Knows nothing about connections, retries or the cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace cloud::client {

class WireMessage {
public:
    struct Control {
        std::string type;      // "h", "o", "r", "s", "e", ...
        nlohmann::json data;   // the inner "d"
    };
    struct Response {
        std::uint64_t requestId = 0;
        std::string status;    // "ok", "datastale", "permission_denied", ...
        nlohmann::json data;   // null when absent
    };
    struct Push {
        std::string action;    // "d", "m", "c", "ac", ...
        nlohmann::json body;
    };
    using Incoming = std::variant<Control, Response, Push>;

    // The contents of a hello ("h") control message.
    struct Hello {
        std::int64_t serverTimeMs = 0;  // "ts"
        std::string version;            // "v"
        std::string host;               // "h"
        std::string session;            // "s"
    };

    static std::optional<Incoming> Parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Hello> ParseHello(const nlohmann::json& data, std::string* error = nullptr);

    static std::string BuildRequest(std::uint64_t requestId, std::string_view action, const nlohmann::json& body);
    static std::string BuildPing();
};

}  // namespace cloud::client
