// RemoteCloudClock: keeps a cloud service that runs on its test clock in
// step with the game's virtual time.
//
// When the game joins a service started with --test-clock, every step of the
// driver moves that service's clock by the same amount through the service's
// admin clock endpoint (POST /.admin/clock {"advance":ms}), authorised with
// the service credential read from a file. Each move waits for its answer
// (at most two seconds of real time), so game and service stay in lockstep.
// The credential is never logged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "online/HttpClient.h"

namespace app {

class RemoteCloudClock {
public:
    // Reads the credential from `tokenFile`; none (and an error in `error`)
    // when the file cannot be read or is empty.
    static std::optional<std::string> ReadToken(const std::filesystem::path& tokenFile, std::string& error);

    RemoteCloudClock(std::string host, std::string port, std::string token);

    // Moves the service's clock by `ms`; false (logged) when the service
    // refused or did not answer.
    bool Advance(std::int64_t ms);

private:
    std::string _host;
    std::string _port;
    std::string _token;
    online::HttpClient _http;
    bool _failureLogged = false;
};

}  // namespace app
