// GameServices: the platform's game-services sign-in, as GPSManager uses
// it: authenticate the local player and get a server authorisation code.
//
// Not on this platform: the default provider (UnavailableGameServices)
// answers at once that authentication is not possible. `done` runs on the
// main thread.
#pragma once

#include <functional>
#include <string>

namespace online {

class GameServices {
public:
    struct Answer {
        bool success = false;
        std::string message;   // the result, for the log
        std::string authCode;  // server authorisation code on success
    };

    virtual ~GameServices() = default;
    // Builds the client configuration (server authorisation code, no forced
    // refresh) and activates the platform.
    virtual void Activate() = 0;
    virtual void Authenticate(std::function<void(const Answer&)> done) = 0;
};

class UnavailableGameServices final : public GameServices {
public:
    void Activate() override {}
    void Authenticate(std::function<void(const Answer&)> done) override;
};

}  // namespace online
