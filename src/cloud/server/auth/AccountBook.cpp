// Accounts file and refresh-token hashes (see AccountBook.h).
#include "cloud/server/auth/AccountBook.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "cloud/server/auth/Base64Url.h"

#include <hiredis/hiredis.h>

namespace cloud::auth {
namespace {

using nlohmann::json;

// Keeps anonymous accounts in memory and stores each new one in either an append-only file or
// Redis. The owner calls open() or openShared() once before use; a set _shared then sends storing
// and missed lookups to Redis. Signing up draws a uid and a token, stores the record and only then
// fills the two maps. A refresh goes from the token's hash to a uid and from there to the account,
// so both maps have to agree.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // High half first: the byte 0xAF becomes "af". 32 digest bytes give the 64 characters that
    // isRecord() expects.
    for (const unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// 28 characters of [A-Za-z0-9], uniformly (rejection sampling).
std::optional<std::string> randomUid() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string uid;
    // One batch of 32 bytes is enough unless more than four are rejected; then another is drawn.
    while (uid.size() < 28) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
        for (const unsigned char b : bytes) {
            // 248 is 4 * 62, so each character has exactly four byte values. Taking 248 to 255 as
            // well would make the first eight letters more likely.
            if (b < 248 && uid.size() < 28) uid += alphabet[b % 62];
        }
    }
    return uid;
}

// Gives nothing when the random source fails, so no token is ever made from the zero-filled
// buffer.
std::optional<std::string> randomRefreshToken() {
    std::string bytes(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    return base64UrlEncode(bytes);
}

// The order of the tests matters: reading a missing key of a const json is undefined, and get_ref
// throws on another type. A failed parse yields a discarded value, which is no object and so is
// refused here too.
bool isRecord(const json& record) {
    return record.is_object() && record.size() == 3 && record.contains("uid") && record["uid"].is_string() &&
           !record["uid"].get_ref<const std::string&>().empty() && record.contains("created") &&
           record["created"].is_number_integer() && record.contains("refresh") && record["refresh"].is_string() &&
           record["refresh"].get_ref<const std::string&>().size() == 64;
}

struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

}  // namespace

// A blocking connection to the Redis of the shared accounts, made again
// when it broke.
struct AccountBook::Shared {
    std::string host;
    std::uint16_t port = 0;
    std::string prefix;
    // Owned; null until the first connect and after a failed one.
    redisContext* context = nullptr;

    ~Shared() {
        if (context) redisFree(context);
    }
    // hiredis marks a broken context in err and it cannot be used again, so it is replaced here.
    // The command that met the break is not repeated; the next run() connects anew.
    bool connect(std::string& error) {
        if (context && !context->err) return true;
        if (context) redisFree(context);
        // Two seconds, for connecting and, through redisSetTimeout, for each later command, which
        // limits how long the calling thread blocks.
        const timeval timeout{2, 0};
        context = redisConnectWithTimeout(host.c_str(), port, timeout);
        if (!context || context->err) {
            // The message is built before redisFree because errstr lives inside the context.
            error = "cannot connect to redis at " + host + ":" + std::to_string(port) + ": " +
                    (context ? context->errstr : "out of memory");
            if (context) redisFree(context);
            // Cleared so that neither the destructor nor the next connect frees it again.
            context = nullptr;
            return false;
        }
        redisSetTimeout(context, timeout);
        return true;
    }
    // Pointers and lengths go out separately, so spaces or zero bytes in an argument stay data.
    // `args` must outlive the call, as argv points into it.
    Reply run(const std::vector<std::string>& args, std::string& error) {
        if (!connect(error)) return nullptr;
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const auto& arg : args) {
            argv.push_back(arg.data());
            lengths.push_back(arg.size());
        }
        Reply reply(static_cast<redisReply*>(
            redisCommandArgv(context, static_cast<int>(args.size()), argv.data(), lengths.data())));
        // No reply means the connection failed; an error reply is still returned, so callers check
        // its type. A nil reply leaves `error` empty, which is how they tell "not there" from
        // "failed".
        if (!reply) error = std::string("redis: ") + context->errstr;
        else if (reply->type == REDIS_REPLY_ERROR) error = std::string("redis: ") + reply->str;
        return reply;
    }
};

AccountBook::AccountBook(std::string path, bool fsync, ServerLog& log)
    : _path(std::move(path)), _fsync(fsync), _log(log) {}

AccountBook::~AccountBook() {
    if (_fd >= 0) ::close(_fd);
}

bool AccountBook::openShared(const std::string& host, std::uint16_t port, const std::string& prefix,
                             std::string& error) {
    _shared = std::make_unique<Shared>();
    _shared->host = host;
    _shared->port = port;
    _shared->prefix = prefix;
    // Tries the connection at once, so an unreachable Redis is reported here and not at the first
    // sign-up.
    const Reply reply = _shared->run({"PING"}, error);
    if (!reply || reply->type == REDIS_REPLY_ERROR) return false;
    _log.info("accounts_shared", {{"redis", host + ":" + std::to_string(port)}, {"prefix", prefix}});
    return true;
}

const AccountBook::Account* AccountBook::loadShared(const std::string& uid) const {
    std::string error;
    const Reply reply = _shared->run({"GET", _shared->prefix + "account:" + uid}, error);
    // An unknown uid brings a nil reply without an error and is not logged.
    if (!reply || reply->type != REDIS_REPLY_STRING) {
        if (!error.empty()) _log.error("accounts_read_failed", {{"cause", error}});
        return nullptr;
    }
    const json record = json::parse(std::string(reply->str, reply->len), nullptr, false);
    if (!isRecord(record)) {
        _log.error("accounts_record_unreadable", {{"uid", uid}});
        return nullptr;
    }
    // The last login is not part of the record, so it starts as the creation time.
    Account account{uid, record["created"].get<std::int64_t>(), record["created"].get<std::int64_t>()};
    // Map nodes do not move, so the pointer stays valid while other accounts are added.
    return &(_accounts[uid] = std::move(account));
}

bool AccountBook::storeShared(const std::string& uid, const std::string& record, const std::string& refreshHash,
                              std::string& error) {
    // Sets both keys or neither: 1 when stored, 0 when one of them already exists. This also
    // catches a uid that another gateway took and this map does not know.
    const Reply reply = _shared->run(
        {"MSETNX", _shared->prefix + "account:" + uid, record, _shared->prefix + "refresh:" + refreshHash, uid}, error);
    if (!reply || reply->type != REDIS_REPLY_INTEGER || reply->integer != 1) {
        if (error.empty()) error = "the new account's id is taken";
        _log.error("accounts_write_failed", {{"cause", error}});
        return false;
    }
    return true;
}

bool AccountBook::open(std::string& error) {
    std::error_code ec;
    const auto parent = std::filesystem::path(_path).parent_path();
    // A failure here is not checked; it surfaces when the file is opened below.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::string text;
    if (std::filesystem::exists(_path, ec)) {
        std::ifstream in(_path, std::ios::binary);
        if (!in) {
            error = "cannot read accounts file " + _path + ": " + std::strerror(errno);
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const auto complete = text.rfind('\n');
    // Keeps everything up to the last newline. For "A\nB\npart" that newline is at 3, so 4 bytes
    // stay and 4 are dropped; with no newline at all, nothing stays.
    const std::size_t keep = complete == std::string::npos ? 0 : complete + 1;
    if (keep < text.size()) {
        _log.warning("accounts_torn_record_dropped", {{"file", _path}, {"bytes", std::to_string(text.size() - keep)}});
        text.resize(keep);
        // The file has to be cut as well as the text, or the next append would join the torn piece
        // into one unreadable line.
        std::filesystem::resize_file(_path, keep, ec);
        if (ec) {
            error = "cannot cut the torn last record of " + _path + ": " + ec.message();
            return false;
        }
    }
    if (!replay(text, error)) return false;
    // Opened after the cut and the replay, so appends start behind the last complete record. The
    // mode counts only when the file is created, hence the check of an existing one below.
    _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (_fd < 0) {
        error = "cannot open accounts file " + _path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    // 077 covers all group and other bits: mode 0640 leaves 040 and warns, 0600 leaves 0.
    if (::fstat(_fd, &st) == 0 && (st.st_mode & 077) != 0) {
        _log.warning("accounts_file_readable_by_others", {{"file", _path}});
    }
    _log.info("accounts_loaded", {{"file", _path}, {"accounts", std::to_string(_accounts.size())}});
    return true;
}

bool AccountBook::replay(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const json record = json::parse(line, nullptr, false);
        if (!isRecord(record)) {
            error = "accounts file " + _path + " line " + std::to_string(number) + " is not an account record";
            return false;
        }
        Account account{record["uid"].get<std::string>(), record["created"].get<std::int64_t>(),
                        record["created"].get<std::int64_t>()};
        // Reads account.uid before the next statement moves the account away.
        _refreshOwners[record["refresh"].get<std::string>()] = account.uid;
        _accounts[account.uid] = std::move(account);
    }
    return true;
}

bool AccountBook::append(const std::string& line, std::string& error) {
    // The newline goes out last in the same write, and open() takes it as the sign of a complete
    // record.
    const std::string text = line + "\n";
    const ssize_t written = _fd < 0 ? -1 : ::write(_fd, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()) || (_fsync && ::fsync(_fd) != 0)) {
        error = "cannot append to accounts file " + _path + ": " + std::strerror(errno);
        _log.error("accounts_write_failed", {{"file", _path}, {"cause", std::strerror(errno)}});
        return false;
    }
    return true;
}

std::optional<AccountBook::NewAccount> AccountBook::createAnonymous(std::int64_t nowMs, std::string& error) {
    std::optional<std::string> uid = randomUid();
    while (uid && _accounts.count(*uid)) uid = randomUid();
    const auto token = randomRefreshToken();
    if (!uid || !token) {
        error = "no random bytes for a new account";
        return std::nullopt;
    }
    const std::string hash = sha256Hex(*token);
    const std::string record = json{{"uid", *uid}, {"created", nowMs}, {"refresh", hash}}.dump();
    // Stored first, remembered second: when storing fails, no account exists in memory that a
    // restart would lose.
    if (_shared ? !storeShared(*uid, record, hash, error) : !append(record, error)) return std::nullopt;
    Account account{*uid, nowMs, nowMs};
    _accounts[*uid] = account;
    _refreshOwners[hash] = *uid;
    return NewAccount{std::move(account), *token};
}

const AccountBook::Account* AccountBook::useRefreshToken(const std::string& refreshToken, std::int64_t nowMs) {
    const std::string hash = sha256Hex(refreshToken);
    auto owner = _refreshOwners.find(hash);
    if (owner == _refreshOwners.end() && _shared) {
        std::string error;
        const Reply reply = _shared->run({"GET", _shared->prefix + "refresh:" + hash}, error);
        if (reply && reply->type == REDIS_REPLY_STRING) {
            const std::string uid(reply->str, reply->len);
            // The hash is remembered only once its account is in the map. Later uses of the token
            // are then answered from memory without asking Redis.
            if (_accounts.count(uid) || loadShared(uid)) owner = _refreshOwners.emplace(hash, uid).first;
        } else if (!error.empty()) {
            _log.error("accounts_read_failed", {{"cause", error}});
        }
    }
    if (owner == _refreshOwners.end()) return nullptr;
    const auto account = _accounts.find(owner->second);
    if (account == _accounts.end()) return nullptr;
    // Changes memory only; nothing is written to the file or to Redis.
    account->second.lastLoginMs = nowMs;
    return &account->second;
}

const AccountBook::Account* AccountBook::find(const std::string& uid) const {
    const auto it = _accounts.find(uid);
    // A miss is not remembered, so an unknown uid asks Redis each time.
    if (it == _accounts.end() && _shared) return loadShared(uid);
    return it == _accounts.end() ? nullptr : &it->second;
}

}  // namespace cloud::auth
