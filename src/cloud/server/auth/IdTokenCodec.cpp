// Minting and checking id tokens (see IdTokenCodec.h).
#include "cloud/server/auth/IdTokenCodec.h"

#include <vector>

#include "cloud/server/auth/Base64Url.h"

namespace cloud::auth {
namespace {

using nlohmann::json;

// Mints signed id tokens and checks them again with the same key and options. A token is header,
// claims and signature, each base64url and joined by dots, and the signature covers the encoded
// first two parts. verify() goes from cheap to costly: size, shape, header, signature, and only
// then are the claims decoded and handed to checkClaims(). The first failed test ends the check
// with its reason.
TokenCheck refuse(std::string reason, TokenCheck::Result result = TokenCheck::Result::Invalid) {
    TokenCheck check;
    check.result = result;
    check.reason = std::move(reason);
    return check;
}

std::vector<std::string_view> splitParts(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Stops at four parts, enough to see that there are too many, so a token full of dots costs no
    // more. The views point into the token and must not outlive it.
    while (parts.size() < 4) {
        const auto dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Bad base64 and bad JSON both come back as a discarded value, which fails the callers'
// is_object() test.
json decodeJsonPart(std::string_view part) {
    const auto bytes = base64UrlDecode(part);
    if (!bytes) return json(json::value_t::discarded);
    return json::parse(*bytes, nullptr, false);
}

// The tests run left to right, so the number is read only when it is there and is an integer.
bool isSeconds(const json& claims, const char* name) {
    return claims.contains(name) && claims[name].is_number_integer() && claims[name].get<std::int64_t>() > 0;
}

}  // namespace

IdTokenCodec::IdTokenCodec(const SigningKey& key, IdTokenOptions options) : _key(key), _options(std::move(options)) {}

std::string IdTokenCodec::mint(const std::string& uid, std::int64_t nowSeconds, std::int64_t authTimeSeconds) const {
    const json header = {{"alg", "EdDSA"}, {"typ", "JWT"}, {"kid", _key.keyId()}};
    const json claims = {{"iss", _options.issuer},
                         {"aud", _options.audience},
                         {"sub", uid},
                         {"user_id", uid},
                         {"auth_time", authTimeSeconds},
                         {"iat", nowSeconds},
                         {"exp", nowSeconds + _options.lifetimeSeconds},
                         {"provider_id", "anonymous"},
                         {"firebase", {{"identities", json::object()}, {"sign_in_provider", "anonymous"}}}};
    const std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
    const std::string signature = _key.sign(signingInput);
    // An empty string tells the caller that signing failed; no unsigned token is returned.
    if (signature.empty()) return {};
    return signingInput + "." + base64UrlEncode(signature);
}

TokenCheck IdTokenCodec::verify(std::string_view token, std::int64_t nowSeconds) const {
    if (token.size() > _options.maxTokenBytes) return refuse("token too large");
    const auto parts = splitParts(token);
    if (parts.size() != 3) return refuse("not three token parts");
    const json header = decodeJsonPart(parts[0]);
    if (!header.is_object()) return refuse("token header is not base64url JSON");
    // The algorithm is fixed here, so a token cannot choose how it is checked.
    if (header.value("alg", json()) != "EdDSA") return refuse("token algorithm is not EdDSA");
    // A missing key id is accepted; the signature check then decides alone.
    if (header.contains("kid") && header["kid"] != _key.keyId()) return refuse("token signed by another key");
    const auto signature = base64UrlDecode(parts[2]);
    if (!signature) return refuse("token signature is not base64url");
    // Taken from the received text, not encoded again, as the signature covers exactly these
    // characters. Parts of 5 and 7 characters give the first 13, dot included.
    const std::string_view signingInput = token.substr(0, parts[0].size() + 1 + parts[1].size());
    if (!_key.verify(signingInput, *signature)) return refuse("token signature does not match");
    const json claims = decodeJsonPart(parts[1]);
    if (!claims.is_object()) return refuse("token claims are not base64url JSON");
    return checkClaims(claims, nowSeconds);
}

TokenCheck IdTokenCodec::checkClaims(const json& claims, std::int64_t nowSeconds) const {
    // A missing claim reads as null, which matches no issuer, so it is refused without an
    // exception. value() needs an object, which verify() has made sure of.
    if (claims.value("iss", json()) != _options.issuer) return refuse("token issuer is wrong");
    if (claims.value("aud", json()) != _options.audience) return refuse("token audience is wrong");
    const json sub = claims.value("sub", json());
    if (!sub.is_string() || sub.get_ref<const std::string&>().empty()) return refuse("token has no subject");
    if (claims.contains("user_id") && claims["user_id"] != sub) return refuse("token user_id differs from subject");
    if (!isSeconds(claims, "iat") || !isSeconds(claims, "exp")) return refuse("token has no iat or exp");
    const std::int64_t iat = claims["iat"].get<std::int64_t>();
    const std::int64_t exp = claims["exp"].get<std::int64_t>();
    // The skew helps only the issue time. With now 1000 and a skew of 60, iat 1060 passes and 1061
    // does not, while exp 1001 passes and 1000 has expired.
    if (iat > nowSeconds + _options.allowedSkewSeconds) return refuse("token issued in the future");
    // Has its own result, so callers can tell an outdated token from an invalid one.
    if (exp <= nowSeconds) return refuse("token expired", TokenCheck::Result::Expired);
    TokenCheck check;
    check.result = TokenCheck::Result::Valid;
    check.uid = sub.get<std::string>();
    check.expiresAt = exp;
    check.claims = claims;
    return check;
}

}  // namespace cloud::auth
