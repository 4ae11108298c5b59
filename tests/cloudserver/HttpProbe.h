// One blocking HTTP/1.1 request to a server on 127.0.0.1, for tests of the
// sign-in endpoints: the status, the body and the headers of the answer
// (status 0 when the connection failed).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

struct HttpReply {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;

    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body = {}, const std::string& contentType = "application/json");

// Signs up anonymously; returns {"idToken", "refreshToken", "localId", …}
// or a discarded value when the service refused.
nlohmann::json signUpAnonymously(std::uint16_t port);
