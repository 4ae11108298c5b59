// SocialNetwork: the calls the game makes to a social network's SDK, and
// their answers.
//
// FacebookController drives it. The SDK of a real network is not part of
// this build: the default provider (UnavailableSocialNetwork) reports that
// the SDK cannot be initialised and refuses logins; tests install a
// provider of their own. Every `done` must run on the main thread (a
// provider that answers from a worker posts through the engine's
// MainThreadDispatcher), at most once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace online {

class SocialNetwork {
public:
    struct LoginAnswer {
        std::string error;   // non-empty: the login failed
        bool loggedIn = false;
        std::string userId;  // when logged in
    };
    struct PictureAnswer {
        std::string error;   // non-empty: no picture
        std::string picture; // the picture's bytes
    };

    virtual ~SocialNetwork() = default;

    // Initialises the SDK; done(initialised).
    virtual void Init(std::function<void(bool)> done) = 0;
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    // A player is logged in (possibly kept from an earlier run).
    [[nodiscard]] virtual bool IsLoggedIn() const = 0;
    // The app-activation event.
    virtual void ActivateApp() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const LoginAnswer&)> done) = 0;
    // Refreshes the current access token; the answer says who is logged in.
    virtual void RefreshCurrentAccessToken(std::function<void(const LoginAnswer&)> done) = 0;
    virtual void LogOut() = 0;
    // A graph request GET on `path` that answers a picture.
    virtual void GetPicture(const std::string& path, std::function<void(const PictureAnswer&)> done) = 0;
};

}  // namespace online
