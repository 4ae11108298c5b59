// The sign-in accounts: who exists and which refresh token belongs to whom.
//
// File format: <data-dir>/accounts.jsonl, mode 0600, one JSON object per
// line, appended and never rewritten:
//   {"uid":"<28 letters and digits>","created":<ms>,"refresh":"<sha256 hex>"}
// A refresh token is 32 random bytes (base64url, 43 characters) given to the
// client once; only its SHA-256 is stored, so the file gives no session
// away. Refresh tokens do not rotate: refreshing returns the same token,
// like the sign-in SDK expects of a long-lived session.
// Recovery: the file is read whole at open. A last line without its newline
// (a crash during an append) is cut off with a warning; any other unreadable
// line refuses the start (file and line in the error), so no account is
// silently lost. Each append is fsync'd before the sign-up is answered when
// `fsync` is set.
//
// Shared accounts: opened on a Redis (openShared, with --store redis) the
// book keeps every account there instead, so every gateway knows every
// account: "<prefix>account:<uid>" holds the record above and
// "<prefix>refresh:<sha256 hex>" the uid, both set at once (MSETNX) before
// the sign-up is answered. Lookups go to Redis (blocking, one short round
// trip on the io thread; sign-ups and refreshes are rare next to database
// traffic) and are remembered. How long an account survives depends on
// Redis's persistence (docs/cloud-scale.md, "Durability").
//
// Callers: SignInService. Thread: the server's io thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cloud/server/ServerLog.h"

namespace cloud::auth {

class AccountBook {
public:
    struct Account {
        std::string uid;
        std::int64_t createdMs = 0;
        std::int64_t lastLoginMs = 0;   // in memory only: sign-up or last refresh
    };
    struct NewAccount {
        Account account;
        std::string refreshToken;       // the only copy of the plain token
    };

    AccountBook(std::string path, bool fsync, ServerLog& log);
    ~AccountBook();
    AccountBook(const AccountBook&) = delete;
    AccountBook& operator=(const AccountBook&) = delete;

    // Reads the file (creating it when missing) and opens it for appending.
    bool open(std::string& error);
    // Keeps the accounts in the Redis at host:port under `prefix` instead
    // of the file (the path given to the constructor is not used).
    bool openShared(const std::string& host, std::uint16_t port, const std::string& prefix, std::string& error);

    // A new anonymous account, stored before it is returned; nothing on a
    // write failure (logged, `error` set).
    std::optional<NewAccount> createAnonymous(std::int64_t nowMs, std::string& error);
    // The account a refresh token belongs to, marked as logged in now.
    const Account* useRefreshToken(const std::string& refreshToken, std::int64_t nowMs);
    const Account* find(const std::string& uid) const;
    std::size_t size() const { return _accounts.size(); }

private:
    bool replay(const std::string& text, std::string& error);
    struct Shared;
    // The shared account of `uid` read from Redis into the map (nullptr: none).
    const Account* loadShared(const std::string& uid) const;
    bool storeShared(const std::string& uid, const std::string& record, const std::string& refreshHash,
                     std::string& error);
    bool append(const std::string& line, std::string& error);

    std::string _path;
    bool _fsync;
    ServerLog& _log;
    int _fd = -1;
    std::unique_ptr<Shared> _shared;
    mutable std::map<std::string, Account> _accounts;  // by uid (shared: those looked up so far)
    std::map<std::string, std::string> _refreshOwners; // token hash -> uid
};

}  // namespace cloud::auth
