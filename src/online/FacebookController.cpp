// FacebookController: SDK start, login, logout and the player's picture.
#include "online/FacebookController.h"

#include "engine/Log.h"
#include "online/UiRefresh.h"
#include "online/UnavailableSocialNetwork.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"

namespace online {

using core::TaskStatus;
using persistence::LoginType;
using persistence::SaveController;

namespace {
// How many failed initialisations end the wait of the load queue.
constexpr int kFailuresBeforeComplete = 2;
// The graph service named in the log line of a failed picture request.
constexpr const char* kGraphAddress = "https://graph.facebook.com";
}  // namespace

// `_network` is never null, here or after SetSocialNetwork, so the other methods use it unchecked.
FacebookController::FacebookController() : _network(std::make_shared<UnavailableSocialNetwork>()) {}

void FacebookController::SetSocialNetwork(std::shared_ptr<SocialNetwork> network) {
    _network = network ? std::move(network) : std::make_shared<UnavailableSocialNetwork>();
}

void FacebookController::Init() {
    // An SDK that is already up gets no Init call, so OnInit does not run and the load task
    // completes at once.
    if (_network->IsInitialized()) {
        _taskStatus[0] = TaskStatus::Complete;
        _network->ActivateApp();
        return;
    }
    _taskStatus[0] = TaskStatus::Start;
    // The provider may answer after this controller is gone. The weak pointer does not prolong its
    // life, and `this` is touched only once it proves alive.
    _network->Init([this, alive = std::weak_ptr<bool>(_alive)](bool initialised) {
        if (!alive.expired()) OnInit(initialised);
    });
}

void FacebookController::OnInit(bool initialised) {
    if (!initialised) {
        // The counter is read before it goes up: at 0 and 1 the status is Fail, at 2 it is
        // Complete.
        _taskStatus[0] = errorCounter == kFailuresBeforeComplete ? TaskStatus::Complete : TaskStatus::Fail;
        ++errorCounter;
        engine::Log::Info("Failed to Initialize the Facebook SDK");
        return;
    }
    _taskStatus[0] = TaskStatus::Complete;
    _network->ActivateApp();
    // Either LogInFacebook was waiting for the SDK, or the network still has a session, in which
    // case LogIn only refreshes its token.
    if (activateLogin || _network->IsLoggedIn()) LogIn();
}

void FacebookController::LogInFacebook() {
    if (_network->IsInitialized()) {
        LogIn();
        return;
    }
    // Set before Init, since the provider might answer within the call. A failed start leaves it
    // set, so a later successful one, for example through Reload, still logs in.
    activateLogin = true;
    Init();
}

void FacebookController::LogIn() {
    // The request is used up here; otherwise the next SDK start would log in again.
    activateLogin = false;
    auto alive = std::weak_ptr<bool>(_alive);
    if (_network->IsLoggedIn()) {
        _network->RefreshCurrentAccessToken([this, alive](const SocialNetwork::LoginAnswer& answer) {
            if (alive.expired()) return;
            // The session is checked again because the player may have logged out while the
            // refresh was under way.
            if (answer.error.empty() && answer.loggedIn && _network->IsLoggedIn())
                RequestPicture(answer.userId, "LoadUserPhoto");
        });
        // Saved without waiting for the refresh answer, which decides only whether the picture is
        // requested.
        SaveController::UpdateLogin(LoginType::Facebook);
        return;
    }
    _network->LogInWithReadPermissions({"public_profile", "email"},
                                       [this, alive](const SocialNetwork::LoginAnswer& answer) {
                                           if (!alive.expired()) OnLoginAnswer(answer);
                                       });
}

// All three outcomes end in a UI refresh. The picture comes later and raises its own.
void FacebookController::OnLoginAnswer(const SocialNetwork::LoginAnswer& answer) {
    if (!answer.error.empty()) {
        engine::Log::Error("Facebook Auth Error: " + answer.error);
    } else if (answer.loggedIn) {
        RequestPicture(answer.userId, "load user Photo");
        SaveController::UpdateLogin(LoginType::Facebook);
    } else {
        engine::Log::Error("User cancelled login");
    }
    UiRefresh::Raise();
}

// `logOnSuccess` is kept as a bare pointer until the answer arrives, so pass string literals, as
// the callers do.
void FacebookController::RequestPicture(const std::string& userId, const char* logOnSuccess) {
    // For user "42" this gives "42/picture?height=200&width=200&access_token=" and the token. It
    // is stored so that SetUserPhoto can repeat the request.
    user_photo = userId + "/picture?height=200&width=200&access_token=" + _appAccessToken;
    userID = userId;
    _network->GetPicture(user_photo, [this, alive = std::weak_ptr<bool>(_alive),
                                      logOnSuccess](const SocialNetwork::PictureAnswer& answer) {
        if (alive.expired()) return;
        if (!answer.error.empty()) {
            _userTexture2D.reset();
            return;
        }
        engine::Log::Info(logOnSuccess);
        _userTexture2D = answer.picture;
        AvatarLoaded();
        UiRefresh::Raise();
    });
}

void FacebookController::LogOut() {
    // Without a session the saved login kind stays as it is.
    if (!_network->IsLoggedIn()) return;
    _network->LogOut();
    SaveController::UpdateLogin(LoginType::Anonymously);
    UiRefresh::Raise();
    _userTexture2D.reset();
}

// Without a login, or with a picture already held, the hook runs at once and nothing is fetched.
void FacebookController::SetUserPhoto() {
    if (!_network->IsLoggedIn()) {
        AvatarLoaded();
        return;
    }
    if (_userTexture2D) {
        engine::Log::Info("photo = " + user_photo);
        AvatarLoaded();
        return;
    }
    // Only RequestPicture fills the path, so it is empty until a login or token refresh has
    // succeeded.
    if (user_photo.empty()) {
        platform::AnalyticController::SendError("user photo is null");
        return;
    }
    _network->GetPicture(user_photo, [this, alive = std::weak_ptr<bool>(_alive)](const SocialNetwork::PictureAnswer& answer) {
        if (alive.expired()) return;
        if (!answer.error.empty()) {
            engine::Log::Error("[FacebookController] SetUserPhoto: " + answer.error);
            _userTexture2D.reset();
        } else {
            engine::Log::Info("load user Photo");
            _userTexture2D = answer.picture;
        }
        // Runs after a failure too, once the held picture has been dropped.
        AvatarLoaded();
    });
}

void FacebookController::LoadAvatars(const std::string& picturePath, std::function<void()> error,
                                     std::function<void(const std::string& picture)> complete) {
    // "42/picture" becomes "42/picture?height=200&width=200&access_token=" and the token, so
    // `picturePath` must not carry a query of its own. The player's own picture and id are left
    // alone.
    const std::string request = picturePath + "?height=200&width=200&access_token=" + _appAccessToken;
    _network->GetPicture(request, [this, alive = std::weak_ptr<bool>(_alive), error = std::move(error),
                                   complete = std::move(complete)](const SocialNetwork::PictureAnswer& answer) {
        if (alive.expired()) return;
        if (!answer.error.empty()) {
            engine::Log::Error(std::string(kGraphAddress) + "\t" + answer.error);
            if (error) error();
            return;
        }
        // The caller gets the picture before the hook runs, so the hook can already count on it.
        // Either callback may be empty.
        if (complete) complete(answer.picture);
        AvatarLoaded();
    });
}

void FacebookController::AvatarLoaded() {
    // The hook is optional, and calling an empty std::function would throw.
    if (_avatarLoaded) _avatarLoaded();
}

}  // namespace online
