// The server's Ed25519 key for id tokens (JWT "alg":"EdDSA").
//
// The private key lives in one PEM file (PKCS #8) in the data folder, by
// default <data-dir>/signing-key.pem. A missing file is created on first
// start from the system's CSPRNG with mode 0600 (created with O_EXCL, so two
// servers never overwrite each other's key); a file others may read is used
// but warned about. The key is never logged and never built into the code.
// Replacing the file (and restarting) invalidates every id token issued so
// far; refresh tokens stay valid, so clients simply fetch new id tokens.
//
// Callers: CloudServer at start (loadOrCreate), IdTokenCodec (sign,
// verify). A value type over an OpenSSL key; thread-safe for sign/verify.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "cloud/server/ServerLog.h"

namespace cloud::auth {

class SigningKey {
public:
    // Reads the key at `path`, creating it when missing. On failure returns
    // nothing with `error` set (the file name and the cause).
    static std::unique_ptr<SigningKey> loadOrCreate(const std::string& path, std::string& error, ServerLog* log);
    // A fresh key that lives in memory only (tests).
    static std::unique_ptr<SigningKey> generate();

    // The 64-byte Ed25519 signature of `message`, or "" if OpenSSL fails.
    std::string sign(std::string_view message) const;
    bool verify(std::string_view message, std::string_view signature) const;
    // A short public id of the key (hex of its public key's SHA-256), sent
    // as the token's "kid".
    const std::string& keyId() const { return _keyId; }

private:
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    explicit SigningKey(EVP_PKEY* key);

    std::unique_ptr<EVP_PKEY, Free> _key;
    std::string _keyId;
};

}  // namespace cloud::auth
