// Envelope parsing and building (see WireMessage.h).
#include "cloud/client/WireMessage.h"

namespace cloud::client {
namespace {

using nlohmann::json;

// Turns received JSON text into typed messages and builds outgoing ones. Parse checks the outer
// envelope, builds control messages itself and passes "d" messages to ParseData, which tells
// responses from pushes. A refusal goes through Fail, which stores the reason if the caller gave a
// pointer; the caller then gets nullopt. The methods share no state.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

std::optional<WireMessage::Incoming> ParseData(const json& d, std::string* error) {
    if (!d.is_object()) {
        Fail(error, "data message without an object \"d\"");
        return std::nullopt;
    }
    // Points into d, or is null when "b" is missing: a response is then refused, while a push goes
    // out with a null body.
    const json* body = d.contains("b") ? &d["b"] : nullptr;
    // The presence of "r" decides, so {"r":7,"a":"m"} is judged as a response and refused for its
    // missing status, not read as a push.
    if (d.contains("r")) {
        const json& r = d["r"];
        // 7 passes; -1, 7.5 and "7" are refused, so the conversion to an unsigned id below cannot
        // wrap.
        if (!r.is_number_unsigned() && !(r.is_number_integer() && r.get<std::int64_t>() >= 0)) {
            Fail(error, "response with a non-numeric \"r\"");
            return std::nullopt;
        }
        if (!body || !body->is_object() || !body->contains("s") || !(*body)["s"].is_string()) {
            Fail(error, "response without a status");
            return std::nullopt;
        }
        WireMessage::Response response;
        response.requestId = r.get<std::uint64_t>();
        response.status = (*body)["s"].get<std::string>();
        if (body->contains("d")) response.data = (*body)["d"];
        return response;
    }
    if (d.contains("a") && d["a"].is_string()) {
        WireMessage::Push push;
        push.action = d["a"].get<std::string>();
        if (body) push.body = *body;
        return push;
    }
    Fail(error, "data message that is neither a response nor a push");
    return std::nullopt;
}

}  // namespace

std::optional<WireMessage::Incoming> WireMessage::Parse(std::string_view text, std::string* error) {
    // With exceptions off, bad input gives a discarded value instead of a throw.
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded()) {
        Fail(error, "message is not valid JSON");
        return std::nullopt;
    }
    if (!message.is_object() || !message.contains("t") || !message["t"].is_string() || !message.contains("d")) {
        Fail(error, "message without \"t\" and \"d\"");
        return std::nullopt;
    }
    const std::string& type = message["t"].get_ref<const std::string&>();
    const json& d = message["d"];
    if (type == "c") {
        if (!d.is_object() || !d.contains("t") || !d["t"].is_string()) {
            Fail(error, "control message without a type");
            return std::nullopt;
        }
        Control control;
        control.type = d["t"].get<std::string>();
        if (d.contains("d")) control.data = d["d"];
        return control;
    }
    if (type == "d") return ParseData(d, error);
    Fail(error, "unknown message type \"" + type + "\"");
    return std::nullopt;
}

std::optional<WireMessage::Hello> WireMessage::ParseHello(const json& data, std::string* error) {
    if (!data.is_object() || !data.contains("ts") || !data["ts"].is_number()) {
        Fail(error, "hello without a numeric \"ts\"");
        return std::nullopt;
    }
    Hello hello;
    // Read as a double because "ts" may come as an integer or a fraction; 1500.7 becomes 1500.
    hello.serverTimeMs = static_cast<std::int64_t>(data["ts"].get<double>());
    // Missing or non-string fields become empty strings, so only "ts" can make a hello fail.
    auto text = [&](const char* key) {
        return data.contains(key) && data[key].is_string() ? data[key].get<std::string>() : std::string();
    };
    hello.version = text("v");
    hello.host = text("h");
    hello.session = text("s");
    return hello;
}

std::string WireMessage::BuildRequest(std::uint64_t requestId, std::string_view action, const json& body) {
    json message = {{"t", "d"}, {"d", {{"r", requestId}, {"a", action}, {"b", body}}}};
    // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw.
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string WireMessage::BuildPing() { return R"({"t":"c","d":{"t":"p","d":{}}})"; }

}  // namespace cloud::client
