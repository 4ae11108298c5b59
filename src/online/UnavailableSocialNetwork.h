// UnavailableSocialNetwork: the social network of a device without one.
//
// The default provider of FacebookController on this platform: Init
// answers "not initialised", nobody is ever logged in, logins and picture
// requests fail with "social network unavailable". Answers are posted to
// the main thread (MainThreadDispatcher) like a real SDK's callbacks.
#pragma once

#include "online/SocialNetwork.h"

namespace online {

class UnavailableSocialNetwork final : public SocialNetwork {
public:
    static constexpr const char* kUnavailable = "social network unavailable";

    void Init(std::function<void(bool)> done) override;
    [[nodiscard]] bool IsInitialized() const override { return false; }
    [[nodiscard]] bool IsLoggedIn() const override { return false; }
    void ActivateApp() override {}
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginAnswer&)> done) override;
    void RefreshCurrentAccessToken(std::function<void(const LoginAnswer&)> done) override;
    void LogOut() override {}
    void GetPicture(const std::string& path, std::function<void(const PictureAnswer&)> done) override;
};

}  // namespace online
