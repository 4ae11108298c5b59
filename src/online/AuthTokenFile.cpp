// AuthTokenFile: owner-only, atomically replaced sign-in file.
#include "online/AuthTokenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"

namespace online {

namespace {

// The bound is 65536 bytes. Load compares with ">", so a file of exactly that size is still read.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

void LogFailure(const std::filesystem::path& path, const std::string& step, const std::string& cause) {
    engine::Log::Error("[AuthTokenFile] " + step + " " + path.string() + ": " + cause);
}

// One write may take fewer bytes than offered, so the loop goes on from `done` until the whole
// text is out. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted call has written nothing, so `done` stays and the same span is offered
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::filesystem::path AuthTokenFile::DefaultPath() { return engine::Application::PersistentDataPath() / kFileName; }

std::optional<AuthTokenFile::Stored> AuthTokenFile::Load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        LogFailure(path, "reading", ec ? ec.message() : "file too large");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        LogFailure(path, "reading", std::strerror(errno));
        return std::nullopt;
    }
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // check below rejects it too.
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    // Each contains() must come before its [] because reading a missing key of a const json is
    // undefined. An empty uid passes; an empty refresh token does not.
    if (!json.is_object() || !json.contains("uid") || !json["uid"].is_string() || !json.contains("refresh_token") ||
        !json["refresh_token"].is_string() || json["refresh_token"].get_ref<const std::string&>().empty()) {
        LogFailure(path, "reading", "not a stored sign-in");
        return std::nullopt;
    }
    return Stored{json["uid"].get<std::string>(), json["refresh_token"].get<std::string>()};
}

bool AuthTokenFile::Save(const std::filesystem::path& path, const Stored& stored) {
    const std::string text = nlohmann::json{{"uid", stored.uid}, {"refresh_token", stored.refreshToken}}.dump();
    // The temporary file sits beside the target ("auth.json.tmp") because rename cannot cross file
    // systems.
    const std::filesystem::path temp = path.string() + ".tmp";
    ::unlink(temp.c_str());
    // O_EXCL insists on a newly created file, so the unlink above must first clear what an
    // interrupted save left behind.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogFailure(temp, "creating", std::strerror(errno));
        return false;
    }
    // The mode given to open is masked by the umask; make it exact.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // Taken before close and unlink, which may overwrite errno.
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        LogFailure(temp, "writing", std::strerror(writeErrno));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        LogFailure(path, "replacing", std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable. The new file is already in place here,
    // so a failure is logged and the save still counts as done.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0) LogFailure(folder, "flushing folder", std::strerror(errno));
        ::close(dirFd);
    }
    return true;
}

void AuthTokenFile::Remove(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) LogFailure(path, "removing", ec.message());
}

}  // namespace online
