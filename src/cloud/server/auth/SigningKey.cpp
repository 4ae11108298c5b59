// Ed25519 key file and signatures through OpenSSL's EVP interface
// (see SigningKey.h).
#include "cloud/server/auth/SigningKey.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud::auth {
namespace {

// Lets a unique_ptr own a C stream, so that every return closes it. unique_ptr does not call the
// deleter for null, which matters because fclose must not be given a null stream.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Frees the digest context on every return path of sign() and verify().
struct MdContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

// Takes the earliest queued error, which is usually closest to the cause, and then empties the
// queue so that later entries are not blamed on the next failure. Call it right after the failing
// OpenSSL call.
std::string opensslError() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

// Writes two digits per byte, high half first: 0x3f gives 3 and 15, so "3f".
std::string hexOf(const unsigned char* bytes, std::size_t size) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

bool writeNewKeyFile(const std::string& path, EVP_PKEY* key, std::string& error) {
    const auto parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // The error code is not examined, because a folder that could not be created makes the open()
    // below fail, and that failure is reported.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create signing key file " + path + ": " + std::strerror(errno);
        return false;
    }
    // From here the stream owns the descriptor and closes it. If fdopen fails, nothing owns it
    // yet, so it has to be closed by hand.
    File file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        error = "cannot open signing key file " + path + ": " + std::strerror(errno);
        return false;
    }
    // The order matters: fflush moves the stream's buffer to the system, and only then can fsync
    // push it to the disk. The null cipher and passphrase mean the PEM text is not encrypted, so
    // the file's mode is what protects it.
    const bool written = PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                         std::fflush(file.get()) == 0 && ::fsync(fd) == 0;
    if (!written) {
        error = "cannot write signing key file " + path;
        return false;
    }
    return true;
}

}  // namespace

// Takes ownership of `key`. The id is made from the first 8 digest bytes, giving 16 hex digits,
// and depends on the public key alone, so the same file gives the same id after a restart. If the
// public key cannot be read, the id stays empty.
SigningKey::SigningKey(EVP_PKEY* key) : _key(key) {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (EVP_PKEY_get_raw_public_key(_key.get(), raw, &size) == 1) {
        SHA256(raw, size, digest);
        _keyId = hexOf(digest, 8);
    }
}

// On failure the OpenSSL error is left in the queue for loadOrCreate() to report. The constructor
// is private, so make_unique cannot be used.
std::unique_ptr<SigningKey> SigningKey::generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) return nullptr;
    return std::unique_ptr<SigningKey>(new SigningKey(key));
}

std::unique_ptr<SigningKey> SigningKey::loadOrCreate(const std::string& path, std::string& error, ServerLog* log) {
    std::error_code ec;
    // The overload with an error code does not throw. If the check itself fails, the path counts
    // as missing, and the exclusive create in writeNewKeyFile() still refuses to replace an
    // existing file.
    if (!std::filesystem::exists(path, ec)) {
        auto fresh = generate();
        if (!fresh) {
            error = "cannot generate a signing key: " + opensslError();
            return nullptr;
        }
        // The key is handed out only once it is stored; otherwise tokens signed with it would stop
        // verifying after a restart.
        if (!writeNewKeyFile(path, fresh->_key.get(), error)) return nullptr;
        if (log) log->info("signing_key_created", {{"file", path}});
        return fresh;
    }
    struct stat st{};
    // The mask 077 selects the group and other bits: mode 0640 leaves 040 and warns, mode 0600
    // leaves 0. `log` may be null, in which case the warning is skipped.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && log) {
        log->warning("signing_key_readable_by_others", {{"file", path}});
    }
    File file(std::fopen(path.c_str(), "r"));
    if (!file) {
        error = "cannot read signing key file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr);
    if (!key) {
        error = "signing key file " + path + " holds no readable private key: " + opensslError();
        return nullptr;
    }
    // PEM files can hold other key types, which sign() and verify() are not written for. No smart
    // pointer owns the key yet, so it must be freed before returning.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        error = "signing key file " + path + " holds a key that is not Ed25519";
        return nullptr;
    }
    return std::unique_ptr<SigningKey>(new SigningKey(key));
}

// Returns an empty string on failure, so callers have to test for that before using the result.
std::string SigningKey::sign(std::string_view message) const {
    MdContext ctx(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // Ed25519 hashes internally, so no digest is named and the whole message is signed in one
    // call. `size` goes in as the buffer's room and comes back as the length written.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, _key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        ERR_clear_error();
        return {};
    }
    signature.resize(size);
    return signature;
}

bool SigningKey::verify(std::string_view message, std::string_view signature) const {
    // An Ed25519 signature is exactly 64 bytes, so any other length is refused without asking
    // OpenSSL.
    if (signature.size() != 64) return false;
    MdContext ctx(EVP_MD_CTX_new());
    // Compared with 1 because OpenSSL returns 0 for a mismatch and may return negative values for
    // errors; both must count as a failed check.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, _key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                     signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size()) == 1;
    // A failed check can leave entries in the thread's error queue, which opensslError() would
    // later report as the cause of something unrelated.
    ERR_clear_error();
    return ok;
}

}  // namespace cloud::auth
