// Anonymous sign-in over HTTP on the database's port, in the REST shape the
// JavaScript auth SDK uses against an emulator host
// (connectAuthEmulator(auth, "http://HOST:PORT")):
//
//   POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=K
//        {"returnSecureToken": true}
//     -> {"kind", "idToken", "refreshToken", "expiresIn": "3600", "localId"}
//   POST /identitytoolkit.googleapis.com/v1/accounts:lookup?key=K
//        {"idToken": T}
//     -> {"kind", "users": [{"localId", "createdAt", "lastLoginAt", "providerUserInfo": []}]}
//   POST /securetoken.googleapis.com/v1/token?key=K
//        grant_type=refresh_token&refresh_token=R   (form or JSON body)
//     -> {"access_token", "expires_in", "token_type", "refresh_token",
//         "id_token", "user_id", "project_id"}
//   OPTIONS on any of them: the CORS preflight of browsers (204).
//
// The API key is an app identifier, not a secret, and is not checked.
// Errors are answered as {"error": {"code": N, "message": "CODE", "status":
// ...}} with the matching HTTP status: malformed JSON or form text, unknown
// or mistyped fields, bodies above 16 KiB (413), wrong methods (405),
// unknown endpoints (404), INVALID_REFRESH_TOKEN, INVALID_ID_TOKEN,
// TOKEN_EXPIRED, USER_NOT_FOUND, and 429 TOO_MANY_ATTEMPTS_TRY_LATER for
// sign-ups above the per-address limit. Tokens never reach the log; failures are
// logged with the endpoint and the cause.
//
// verifyIdToken() is what the database calls for an "auth" request.
// Callers: HttpSession (handle), ClientSession (verifyIdToken). Thread: the
// server's io thread.
#pragma once

#include <boost/beast/http.hpp>
#include <map>
#include <string_view>

#include "cloud/server/ServerClock.h"
#include "cloud/server/ServerLog.h"
#include "cloud/server/auth/AccountBook.h"
#include "cloud/server/auth/IdTokenCodec.h"

namespace cloud::auth {

class SignInService {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    static constexpr std::size_t kMaxBodyBytes = 16 * 1024;

    // `signUpsPerMinute`: new accounts one address may create per minute
    // (0: no limit); more are refused with 429 TOO_MANY_ATTEMPTS_TRY_LATER.
    SignInService(AccountBook& accounts, const IdTokenCodec& tokens, const ServerClock& clock, ServerLog& log,
                  std::size_t signUpsPerMinute = 30);

    // True for the paths this service answers (everything under its two
    // API prefixes, so unknown endpoints there get a JSON 404).
    static bool handles(std::string_view path);
    // `peer` is the caller's address (the sign-up limit counts per address).
    Response handle(const Request& request, const std::string& peer = {});

    TokenCheck verifyIdToken(std::string_view token) const;

private:
    Response signUp(const Request& request, const std::string& peer);
    bool signUpAllowed(const std::string& peer);
    Response lookup(const Request& request);
    Response refresh(const Request& request);
    Response error(boost::beast::http::status status, std::string_view code, std::string_view endpoint,
                   std::string_view cause);
    Response jsonResponse(const nlohmann::json& body) const;

    AccountBook& _accounts;
    const IdTokenCodec& _tokens;
    const ServerClock& _clock;
    ServerLog& _log;
    std::size_t _signUpsPerMinute;
    std::int64_t _windowStartMs = 0;
    std::map<std::string, std::size_t> _signUpsInWindow;  // by address; cleared every minute
};

}  // namespace cloud::auth
