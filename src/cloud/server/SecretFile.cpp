// Secret files with owner-only permissions (see SecretFile.h).
#include "cloud/server/SecretFile.h"
#include "cloud/server/RandomHex.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {
// Gets a secret from the first line of a file, making the file first if there is none.
// loadOrCreate ends in load whether or not it has just written the file, so a fresh value passes
// through the same trimming and length check as one that was already there.
bool SecretFile::load(const std::string& path, std::string& secret, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read secret file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::getline(in, secret);
    while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
    // The length is taken after trailing spaces and carriage returns are gone, so an empty file or
    // a line of blanks fails here too.
    if (secret.size() < 16) {
        secret.clear();
        error = "secret file " + path + " holds no secret of at least 16 characters";
        return false;
    }
    return true;
}

bool SecretFile::loadOrCreate(const std::string& path, std::string& secret, std::string& error, ServerLog* log) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        const std::string value = randomHex(32);
        if (value.empty()) {
            error = "no random bytes for a new secret";
            return false;
        }
        // O_EXCL makes this fail rather than overwrite a file that appeared since the exists
        // check, and passing 0600 at creation leaves no moment with wider permissions.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot create secret file " + path + ": " + std::strerror(errno);
            return false;
        }
        const std::string line = value + "\n";
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            error = "cannot write secret file " + path;
            return false;
        }
        if (log) log->info("secret_created", {{"file", path}});
    }
    struct stat st{};
    // One group or other bit is enough: 0640 & 077 gives 040 and warns, 0600 gives 0.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && log) {
        log->warning("secret_file_readable_by_others", {{"file", path}});
    }
    return load(path, secret, error);
}

}  // namespace cloud
