// FacebookController: the player's optional social-network account.
//
// A single instance (core::Singleton) and a load task (core::ILoadTask):
// start-up queues it after calling Init(). It supplies the profile picture
// and the public social id ("fb_id" of the public card) and switches the
// saved login kind (Facebook after a login or token refresh, Anonymously
// after a logout); it never changes the cloud user id.
//
// The network's SDK is a SocialNetwork provider (SetSocialNetwork); the
// default is UnavailableSocialNetwork. SDK start-up status
// (GetStatus()[0]): Start on Init, Complete when initialised, Fail on the
// first two failed initialisations and Complete on the third (so a queue
// waiting on it is not held up for ever), Clear after Complete().
//
// Main thread only: the provider answers there.
// Opponents' pictures are asked for by the avatar controller (LoadAvatars).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/SocialNetwork.h"
#include "core/ILoadTask.h"
#include "core/Singleton.h"

namespace online {

class FacebookController : public core::Singleton<FacebookController>, public core::ILoadTask {
public:
    FacebookController();

    // The provider of the network's SDK (null: back to the unavailable one).
    void SetSocialNetwork(std::shared_ptr<SocialNetwork> network);
    // The app access token of picture requests ("<app id>|<client token>"),
    // a setting; empty by default.
    void SetAppAccessToken(std::string token) { _appAccessToken = std::move(token); }
    // Called after a profile picture arrived or was dropped.
    void SetAvatarLoadedHook(std::function<void()> hook) { _avatarLoaded = std::move(hook); }

    [[nodiscard]] bool isInit() const { return _network->IsInitialized(); }
    // The network's SDK reports a logged-in player.
    [[nodiscard]] bool IsLoggedIn() const { return _network->IsLoggedIn(); }
    [[nodiscard]] const std::string& UserId() const { return userID; }
    [[nodiscard]] const std::string& UserPhotoPath() const { return user_photo; }
    [[nodiscard]] const std::optional<std::string>& UserPicture() const { return _userTexture2D; }
    [[nodiscard]] int ErrorCounter() const { return errorCounter; }

    void Init();
    // The social buttons: log in now, or once the SDK is initialised.
    void LogInFacebook();
    void LogIn();
    void LogOut();
    // Fetches the player's own picture when logged in and none is held.
    void SetUserPhoto();
    // An opponent's picture by its social path ("<id>/picture"): a graph
    // request with the picture size and the app access token. The picture's
    // bytes go to `complete`, then the avatar-loaded hook runs; an error
    // answer is logged and `error` runs.
    void LoadAvatars(const std::string& picturePath, std::function<void()> error,
                     std::function<void(const std::string& picture)> complete);

    // ILoadTask
    std::vector<core::TaskStatus> GetStatus() override { return {_taskStatus[0]}; }
    void Reload() override { Init(); }
    void Complete() override { _taskStatus[0] = core::TaskStatus::Clear; }

private:
    void OnInit(bool initialised);
    void OnLoginAnswer(const SocialNetwork::LoginAnswer& answer);
    // Sets the picture path and social id of `userId` and requests the picture.
    void RequestPicture(const std::string& userId, const char* logOnSuccess);
    void AvatarLoaded();

    std::shared_ptr<SocialNetwork> _network;
    std::string _appAccessToken;
    std::function<void()> _avatarLoaded;
    std::string userID;
    std::string user_photo;
    std::optional<std::string> _userTexture2D;
    bool activateLogin = false;
    std::array<core::TaskStatus, 1> _taskStatus{core::TaskStatus::NonStart};
    int errorCounter = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace online
