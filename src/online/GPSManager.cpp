// GPSManager: game-services activation and authentication (see the header).
#include "online/GPSManager.h"

#include "engine/Log.h"
#include "platform/AnalyticController.h"

namespace online {

GPSManager::GPSManager() : _services(std::make_shared<UnavailableGameServices>()) {}

void GPSManager::SetGameServices(std::shared_ptr<GameServices> services) {
    _services = services ? std::move(services) : std::make_shared<UnavailableGameServices>();
}

void GPSManager::Init() {
    _services->Activate();
    AuthenticateUser();
}

void GPSManager::AuthenticateUser() {
    _services->Authenticate([this, alive = std::weak_ptr<bool>(_alive)](const GameServices::Answer& answer) {
        if (alive.expired()) return;
        engine::Log::Info("[GPSManager] authentication: " + std::string(answer.success ? "success" : "failure") +
                          (answer.message.empty() ? "" : " (" + answer.message + ")"));
        if (!answer.success) return;
        authCode = answer.authCode;
        isLogin = true;
    });
}

void GPSManager::LoginFireBase() {
    // The code would become a credential of the sign-in service; no cloud
    // account is linked to the game services, so it is used no further.
}

void GPSManager::SetLink() {
    if (authCode.empty()) {
        engine::Log::Error("[GPSManager] SetLink: no server authorisation code");
        platform::AnalyticController::SendError("SetLink Google Play empty");
        return;
    }
    engine::Log::Info("start Link Google");
}

}  // namespace online
