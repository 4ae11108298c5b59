// FireBaseAuthController: the player's silent sign-in to the cloud.
//
// Static. The start-up routine calls InitializeFirebase (a returning device
// is recognised by the sign-in the authentication service keeps; see
// AuthService) and, when the status stays Start past its time limit,
// AnoymousLogin. Once a user is signed in, ID() is the player's key in the
// cloud database, the id under which the player takes part in matches and
// the user id of error reports; IdToken() goes to the database connection.
//
// Status (GetStatus): NonStart -> Start (either path begins) -> Complete (a
// user is signed in) or Fail (anonymous sign-in failed or cancelled, or a
// signed-in user vanished). ID() keeps the last signed-in id for the run.
//
// Main thread only: every completion of the service arrives there.
// No cloud account is ever linked to the social network or a store: the
// linking calls exist and do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "online/AuthService.h"
#include "core/TaskStatus.h"

namespace online {

class FireBaseAuthController {
public:
    FireBaseAuthController() = delete;

    [[nodiscard]] static const std::string& ID() { return _id; }
    [[nodiscard]] static core::TaskStatus GetStatus() { return _InitStatus; }
    [[nodiscard]] static bool IsLink() { return isLink; }
    // The current user's id token for the database ("" when none).
    [[nodiscard]] static std::string IdToken();
    // Counts up with every new id token (renewals included).
    [[nodiscard]] static std::uint64_t TokenGeneration();
    // Sends the sign-in requests that are due (a retry after a back-off, the
    // kept sign-in's restore, the id token's renewal); the session calls it
    // every frame.
    static void RenewTokenIfDue();
    // A user is set and is the very user the service reports as current.
    [[nodiscard]] static bool SingedInFirebase();
    // The sign-in service has a request out (AuthService::RequestInFlight).
    [[nodiscard]] static bool RequestInFlight();

    // The first sign-in path of start-up.
    static void InitializeFirebase();
    // The fallback path: anonymous sign-in.
    static void AnoymousLogin();
    static void Init(const std::function<void()>& complete);
    // Handler of the service's auth-state-changed event.
    static void AuthStateChanged();
    static void AnonimusLoginComplete(const AuthService::UserPtr& user);

    // Linking: no account is linked; these do nothing.
    static void CheckLink() {}
    static void FBLogOut() {}
    static void MergeError(int) {}

    // Tests that need a signed-in player but not the sign-in service: the
    // player is `uid` with the database token `idToken`, status Complete.
    static void SignInForTests(std::string uid, std::string idToken);
    // Tests: back to the state of a fresh start; the service's instance is
    // dropped too (its kept file stays).
    static void ResetForTests();

private:
    static AuthService& Auth();

    static inline std::string _id;
    static inline AuthService* auth = nullptr;
    static inline AuthService::UserPtr user;
    static inline bool isLink = false;
    static inline core::TaskStatus _InitStatus = core::TaskStatus::NonStart;
    static inline AuthService::ListenerId _listener = 0;
    static inline std::optional<std::string> _tokenForTests;
    static inline std::uint64_t _testGeneration = 0;
};

}  // namespace online
