// GPSManager: sign-in to the platform's game services at start-up.
//
// A single instance (core::Singleton), reached through LoginAdapter. Init
// activates the services and authenticates the local player; on success
// the server authorisation code is kept in authCode and isLogin is set.
// The code is never turned into a cloud sign-in: LoginFireBase and SetLink
// only check it and log. The provider is a GameServices
// (UnavailableGameServices by default). Main thread.
#pragma once

#include <memory>
#include <string>

#include "online/GameServices.h"
#include "core/Singleton.h"

namespace online {

class GPSManager : public core::Singleton<GPSManager> {
public:
    GPSManager();

    void SetGameServices(std::shared_ptr<GameServices> services);

    void Init();
    void AuthenticateUser();
    [[nodiscard]] bool IsLogin() const { return isLogin; }
    [[nodiscard]] const std::string& AuthCode() const { return authCode; }
    void LoginFireBase();
    void SetLink();

private:
    std::shared_ptr<GameServices> _services;
    bool isLogin = false;
    std::string authCode;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace online
