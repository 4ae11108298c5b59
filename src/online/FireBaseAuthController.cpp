// FireBaseAuthController: the two sign-in paths and their completions.
#include "online/FireBaseAuthController.h"

#include "engine/Log.h"
#include "online/UiRefresh.h"
#include "platform/AnalyticController.h"

namespace online {

using core::TaskStatus;

// Signs the player in silently through the authentication service and keeps the resulting user, id
// and status in static fields. Two paths lead in: InitializeFirebase registers a listener that
// reacts when the service's user changes, and AnoymousLogin asks for an anonymous user. Both end
// in AnonimusLoginComplete, which stores the user and sets Complete. The service is fetched on the
// first call of this accessor; the plain readers test the pointer for null instead of creating the
// service.
AuthService& FireBaseAuthController::Auth() {
    if (auth == nullptr) auth = &AuthService::DefaultInstance();
    return *auth;
}

std::string FireBaseAuthController::IdToken() {
    if (_tokenForTests) return *_tokenForTests;
    return auth != nullptr && user ? auth->IdToken() : std::string(); }

std::uint64_t FireBaseAuthController::TokenGeneration() {
    // The sum moves when either part does, so SignInForTests makes FireBaseController::Update
    // apply its token just as a renewal would.
    return _testGeneration + (auth != nullptr ? auth->TokenGeneration() : 0);
}

void FireBaseAuthController::RenewTokenIfDue() {
    if (auth != nullptr) auth->Poll();
}

bool FireBaseAuthController::SingedInFirebase() {
    return user != nullptr && auth != nullptr && user == auth->CurrentUser();
}

bool FireBaseAuthController::RequestInFlight() { return auth != nullptr && auth->RequestInFlight(); }

void FireBaseAuthController::InitializeFirebase() {
    AuthService& service = Auth();
    if (_listener == 0) _listener = service.AddStateChangedListener([] { AuthStateChanged(); });
    _InitStatus = TaskStatus::Start;
}

void FireBaseAuthController::AuthStateChanged() {
    const AuthService::UserPtr current = Auth().CurrentUser();
    if (current == user) return;
    // Here user is still the old one and differs from the current one, so a switch from one user
    // to another also passes through Fail before the new sign-in sets Complete.
    if (!SingedInFirebase() && user) {
        engine::Log::Info("Signed out " + user->UserId);
        _InitStatus = TaskStatus::Fail;
    }
    user = current;
    if (SingedInFirebase()) {
        engine::Log::Info("AuthState Signed in " + user->UserId);
        AnonimusLoginComplete(user);
    }
}

void FireBaseAuthController::AnoymousLogin() {
    // Creates the service if InitializeFirebase has not, since auth is dereferenced directly
    // below.
    Auth();
    _InitStatus = TaskStatus::Start;
    auth->SignInAnonymously([](const AuthService::SignInResult& result) {
        switch (result.outcome) {
        case AuthService::Outcome::Cancelled:
            engine::Log::Error("SignInAnonymouslyAsync was canceled.");
            break;
        case AuthService::Outcome::Failed:
            engine::Log::Error("SignInAnonymouslyAsync encountered an error: " + result.error);
            break;
        case AuthService::Outcome::Succeeded:
            AnonimusLoginComplete(result.user);
            // Returns past the shared tail, which would turn the status into Fail.
            return;
        }
        UiRefresh::Raise();
        _InitStatus = TaskStatus::Fail;
    });
}

void FireBaseAuthController::Init(const std::function<void()>&) { AnoymousLogin(); }

void FireBaseAuthController::AnonimusLoginComplete(const AuthService::UserPtr& signedIn) {
    if (!signedIn) return;
    user = signedIn;
    _id = signedIn->UserId;
    platform::AnalyticController::SetUserId(_id);
    UiRefresh::Raise();
    _InitStatus = TaskStatus::Complete;
    engine::Log::Info("User signed in successfully: " + signedIn->DisplayName + " (" + signedIn->UserId + ")");
}

void FireBaseAuthController::SignInForTests(std::string uid, std::string idToken) {
    _id = std::move(uid);
    _tokenForTests = std::move(idToken);
    ++_testGeneration;
    _InitStatus = TaskStatus::Complete;
}

void FireBaseAuthController::ResetForTests() {
    _tokenForTests.reset();
    AuthService::ResetForTests();
    _id.clear();
    auth = nullptr;
    user.reset();
    isLink = false;
    _InitStatus = TaskStatus::NonStart;
    // Zero makes the next InitializeFirebase register its listener with the new service instance.
    _listener = 0;
}

}  // namespace online
