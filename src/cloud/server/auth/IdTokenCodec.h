// Id tokens: JSON Web Tokens signed with the server's Ed25519 key.
//
// Header {"alg":"EdDSA","typ":"JWT","kid":<key id>}. Claims, in the shape
// the JavaScript auth SDK decodes on the client: "iss" and "aud" (settings),
// "sub" and "user_id" (the account id), "iat", "exp" (iat + lifetime, one
// hour by default) and "auth_time" in seconds since 1970, and
// "firebase": {"sign_in_provider": "anonymous", "identities": {}}.
//
// verify() refuses, with a reason for the log: tokens above maxTokenBytes
// (checked before anything is decoded), anything but three base64url parts,
// a header that is not JSON or names another algorithm ("none", HS256, …:
// the algorithm is fixed by the server, never taken from the token), a bad
// signature, claims that are not JSON, a wrong issuer or audience, a missing
// or mismatched subject, missing times, a token issued in the future (more
// than the allowed skew) and an expired one (Expired, so the database can
// answer "expired_token"). Times come from the caller (the server clock).
//
// Callers: SignInService (mint, lookup), ClientSession through
// SignInService (the database's auth request). Thread: any; no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/server/auth/SigningKey.h"

namespace cloud::auth {

struct IdTokenOptions {
    std::string issuer = "quizmap-cloud";
    std::string audience = "quizmap";
    std::int64_t lifetimeSeconds = 3600;
    std::int64_t allowedSkewSeconds = 300;
    std::size_t maxTokenBytes = 4096;
};

struct TokenCheck {
    enum class Result { Valid, Invalid, Expired };
    Result result = Result::Invalid;
    std::string reason;            // why not valid (for the log; never the token)
    std::string uid;
    std::int64_t expiresAt = 0;    // seconds since 1970
    nlohmann::json claims;

    bool valid() const { return result == Result::Valid; }
};

class IdTokenCodec {
public:
    IdTokenCodec(const SigningKey& key, IdTokenOptions options);

    std::string mint(const std::string& uid, std::int64_t nowSeconds, std::int64_t authTimeSeconds) const;
    TokenCheck verify(std::string_view token, std::int64_t nowSeconds) const;

    const IdTokenOptions& options() const { return _options; }

private:
    TokenCheck checkClaims(const nlohmann::json& claims, std::int64_t nowSeconds) const;

    const SigningKey& _key;
    IdTokenOptions _options;
};

}  // namespace cloud::auth
