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

namespace cloud::auth {
namespace {

using nlohmann::json;

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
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
    while (uid.size() < 28) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
        for (const unsigned char b : bytes) {
            if (b < 248 && uid.size() < 28) uid += alphabet[b % 62];
        }
    }
    return uid;
}

std::optional<std::string> randomRefreshToken() {
    std::string bytes(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    return base64UrlEncode(bytes);
}

bool isRecord(const json& record) {
    return record.is_object() && record.size() == 3 && record.contains("uid") && record["uid"].is_string() &&
           !record["uid"].get_ref<const std::string&>().empty() && record.contains("created") &&
           record["created"].is_number_integer() && record.contains("refresh") && record["refresh"].is_string() &&
           record["refresh"].get_ref<const std::string&>().size() == 64;
}

}  // namespace

AccountBook::AccountBook(std::string path, bool fsync, ServerLog& log)
    : _path(std::move(path)), _fsync(fsync), _log(log) {}

AccountBook::~AccountBook() {
    if (_fd >= 0) ::close(_fd);
}

bool AccountBook::open(std::string& error) {
    std::error_code ec;
    const auto parent = std::filesystem::path(_path).parent_path();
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
    const std::size_t keep = complete == std::string::npos ? 0 : complete + 1;
    if (keep < text.size()) {
        _log.warning("accounts_torn_record_dropped", {{"file", _path}, {"bytes", std::to_string(text.size() - keep)}});
        text.resize(keep);
        std::filesystem::resize_file(_path, keep, ec);
        if (ec) {
            error = "cannot cut the torn last record of " + _path + ": " + ec.message();
            return false;
        }
    }
    if (!replay(text, error)) return false;
    _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (_fd < 0) {
        error = "cannot open accounts file " + _path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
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
        _refreshOwners[record["refresh"].get<std::string>()] = account.uid;
        _accounts[account.uid] = std::move(account);
    }
    return true;
}

bool AccountBook::append(const std::string& line, std::string& error) {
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
    if (!append(json{{"uid", *uid}, {"created", nowMs}, {"refresh", hash}}.dump(), error)) return std::nullopt;
    Account account{*uid, nowMs, nowMs};
    _accounts[*uid] = account;
    _refreshOwners[hash] = *uid;
    return NewAccount{std::move(account), *token};
}

const AccountBook::Account* AccountBook::useRefreshToken(const std::string& refreshToken, std::int64_t nowMs) {
    const auto owner = _refreshOwners.find(sha256Hex(refreshToken));
    if (owner == _refreshOwners.end()) return nullptr;
    const auto account = _accounts.find(owner->second);
    if (account == _accounts.end()) return nullptr;
    account->second.lastLoginMs = nowMs;
    return &account->second;
}

const AccountBook::Account* AccountBook::find(const std::string& uid) const {
    const auto it = _accounts.find(uid);
    return it == _accounts.end() ? nullptr : &it->second;
}

}  // namespace cloud::auth
