// AuthService: the game's client of the cloud sign-in service.
//
// Stands where a platform's authentication SDK would: one process-wide
// default instance (DefaultInstance) with the current user, an
// auth-state-changed event and anonymous sign-in. It talks to the sign-in
// service over HTTP (HttpClient):
//   POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=K
//        {"returnSecureToken": true} -> {idToken, refreshToken, expiresIn, localId}
//   POST /securetoken.googleapis.com/v1/token?key=K
//        grant_type=refresh_token&refresh_token=... -> {id_token, refresh_token, expires_in, user_id}
// The sign-in it keeps on the device is the refresh token (AuthTokenFile).
// When the default instance is first fetched it restores that sign-in by
// refreshing the token; success makes that user current and raises the
// event. The kept sign-in is forgotten (file removed) only when the service
// refuses it for good: an invalid or revoked refresh token, an unknown or
// disabled user. Any other outcome (no answer, a time-out, a 5xx, a
// malformed answer) keeps it and the restore is tried again. While a kept
// sign-in waits to be restored, an anonymous sign-in asked for meanwhile
// (the start-up's fallback) waits for the restore instead of creating a new
// account, so the player's account is never replaced. A device with no file
// gets no current user.
//
// Back-off: after a request that the service refused or did not answer
// (sign-up, the restore, a renewal), the next one waits (RequestBackoff:
// from 1 s, doubling, up to 30 s, with jitter); asking again meanwhile joins
// the wait instead of sending. Poll(), called every frame by the session,
// sends what has become due.
//
// Threads: main thread. HTTP answers are handed over through the engine's
// MainThreadDispatcher; the event and every completion run there. A
// listener added after the restore has finished is told once (posted) so
// that a late subscriber sees the kept user too.
//
// Renewal: an id token is valid for the lifetime the service names
// (expiresIn); Poll refreshes it five minutes before that on the device
// clock (half way for lifetimes under ten minutes), and again after a
// back-off when a renewal fails. Each new id token counts up
// TokenGeneration so that the connection can take it over.
//
// Secrets: tokens are never logged; the file is owner-only.
// Not here: linking accounts to other providers, signing out of the
// service.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "online/HttpClient.h"
#include "online/RequestBackoff.h"

namespace online {

class AuthService {
public:
    struct User {
        std::string UserId;
        std::string DisplayName;  // empty for anonymous users
        bool IsAnonymous = true;
    };
    using UserPtr = std::shared_ptr<const User>;

    enum class Outcome { Succeeded, Failed, Cancelled };
    struct SignInResult {
        Outcome outcome = Outcome::Failed;
        std::string error;  // Failed: the cause
        UserPtr user;       // Succeeded
    };
    using ListenerId = std::uint64_t;

    // [SECTION] settings (process-wide; before the first DefaultInstance)
    struct Endpoint {
        std::string host = "127.0.0.1";
        std::string port = "9000";
        std::string apiKey = "quizmap-local";
        std::chrono::milliseconds timeout{std::chrono::seconds(10)};
    };
    static Endpoint GetEndpoint();
    static void SetEndpoint(Endpoint endpoint);

    // The process-wide instance, created (and its kept sign-in restored) on
    // first use with the file AuthTokenFile::DefaultPath().
    static AuthService& DefaultInstance();
    // Tests: drops the instance and its pending work (files stay).
    static void ResetForTests();

    // The signed-in user, or null; the same object until the user changes.
    [[nodiscard]] UserPtr CurrentUser() const { return _current; }
    // The current user's id token for the database ("" when none).
    [[nodiscard]] const std::string& IdToken() const { return _idToken; }
    // Counts up with every new id token.
    [[nodiscard]] std::uint64_t TokenGeneration() const { return _tokenGeneration; }
    // Sends what is due: a retry of the kept sign-in's restore, a waiting
    // sign-up whose back-off has passed, the id token's renewal.
    void Poll();
    // Refreshes the id token when it is due (see the header comment).
    void RenewIfDue();
    // A kept sign-in is waiting to be restored.
    [[nodiscard]] bool RestorePending() const { return !_keptRefreshToken.empty(); }
    // The kept sign-in's restore has finished (either way).
    [[nodiscard]] bool RestoreFinished() const { return _restoreFinished; }
    // A request (the restore, a sign-up, a renewal) is out and not answered
    // yet; false while the next one waits out its back-off.
    [[nodiscard]] bool RequestInFlight() const { return _restoring || _signingUp || _renewing; }

    ListenerId AddStateChangedListener(std::function<void()> listener);
    void RemoveStateChangedListener(ListenerId id);

    // Signs in anonymously; an anonymous user already signed in is kept.
    // `done` runs on the main thread.
    void SignInAnonymously(std::function<void(const SignInResult&)> done);

    ~AuthService();
    AuthService(const AuthService&) = delete;
    AuthService& operator=(const AuthService&) = delete;

private:
    AuthService(Endpoint endpoint, std::filesystem::path tokenFile);

    struct Tokens {
        std::string uid;
        std::string idToken;
        std::string refreshToken;
        std::int64_t lifetimeSeconds = 3600;
    };
    static std::optional<Tokens> ParseTokens(const std::string& body, bool refreshForm);

    void RestoreKeptSignIn();
    void SendRestore();
    void OnRestoreAnswer(const HttpResponse& answer);
    void SendSignUp();
    // Answers every waiting SignInAnonymously.
    void FinishWaiting(const SignInResult& result);
    // The service refused a refresh token for good.
    static bool IsDefiniteRefusal(const HttpResponse& answer);
    void OnRenewAnswer(const HttpResponse& answer);
    void SendRefresh(const std::string& refreshToken, std::function<void(const HttpResponse&)> onAnswer);
    void OnSignUpAnswer(const HttpResponse& answer);
    // Makes `tokens` the current sign-in, keeps it on the device, raises the event.
    void Adopt(const Tokens& tokens);
    void RaiseStateChanged();
    HttpRequest PostTo(const std::string& path, std::string contentType, std::string body) const;
    // Runs `work` on the main thread while this instance lives.
    void Post(std::function<void()> work) const;
    void Send(HttpRequest request, std::function<void(const HttpResponse&)> onMainThread);

    Endpoint _endpoint;
    std::filesystem::path _tokenFile;
    HttpClient _http;
    UserPtr _current;
    std::string _idToken;
    std::string _refreshToken;
    std::int64_t _renewAtMs = 0;  // device clock
    bool _renewing = false;
    std::string _keptRefreshToken;  // the kept sign-in, until restored or refused for good
    bool _restoring = false;
    bool _signingUp = false;
    std::vector<std::function<void(const SignInResult&)>> _waitingSignIns;
    RequestBackoff _signInBackoff;
    RequestBackoff _renewBackoff;
    std::uint64_t _tokenGeneration = 0;
    bool _restoreFinished = false;
    std::map<ListenerId, std::function<void()>> _listeners;
    ListenerId _nextListener = 1;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace online
