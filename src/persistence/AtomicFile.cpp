// AtomicFile: temp file, fsync, rename, folder fsync (POSIX).
#include "persistence/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/Log.h"

namespace persistence {
namespace {

// Replaces a file by way of a temporary one and reads a file back whole, on plain POSIX calls.
// Replace sends the text through WriteAll, flushes and closes the temporary file, renames it, then
// calls SyncFolder unless the caller defers that. Causes travel as errno values into Failure,
// which builds the text for the log and the caller, or for the exception Read throws. The map
// here, guarded by its mutex, is shared between the test calls that set faults and FaultLimit,
// which looks them up for a write.
struct WriteFault {
    std::mutex mutex;
    std::map<std::string, std::size_t> afterBytes;  // by file name
};

WriteFault& TheFault() {
    static WriteFault fault;
    return fault;
}

// Bytes of `fileName` that may be written before the test fault strikes.
std::optional<std::size_t> FaultLimit(const std::string& fileName) {
    WriteFault& f = TheFault();
    std::lock_guard lock(f.mutex);
    const auto it = f.afterBytes.find(fileName);
    if (it == f.afterBytes.end()) return std::nullopt;
    return it->second;
}

// Takes errno as a value, because the string building here could change errno before strerror
// reads it.
std::string Failure(std::string_view step, const std::filesystem::path& file, int err) {
    return "AtomicFile: " + std::string(step) + " " + file.string() + " failed: " + std::strerror(err);
}

// Closes a descriptor once; close errors are reported by Close().
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    bool Close() {
        const int fd = _fd;
        // Cleared before closing, so the destructor does not close the same number again; by then
        // another thread may have been given it for a different file.
        _fd = -1;
        return ::close(fd) == 0;
    }

private:
    int _fd;
};

bool WriteAll(int fd, std::string_view text, std::optional<std::size_t> faultAfter) {
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t chunk = text.size() - done;
        if (faultAfter) {
            if (done >= *faultAfter) {
                // The injected fault sets errno itself, so Replace reports it along the same path
                // as a failed write().
                errno = EIO;
                return false;
            }
            // Stops exactly at the limit: with 10 bytes of text and a limit of 4, the first pass
            // writes at most 4, and once 4 are written the next pass fails with EIO. A limit of 10
            // or more lets this text through.
            chunk = std::min(chunk, *faultAfter - done);
        }
        const ssize_t n = ::write(fd, text.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may accept fewer bytes than asked for; the loop goes on from the first unwritten
        // one.
        done += static_cast<std::size_t>(n);
    }
    if (faultAfter && done >= *faultAfter && *faultAfter < text.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

bool AtomicFile::SyncFolder(const std::filesystem::path& folder, std::string* error) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) {
        const std::string text = Failure("sync folder", folder, errno);
        engine::Log::Error(text);
        if (error) *error = text;
        return false;
    }
    return true;
}

bool AtomicFile::Replace(const std::filesystem::path& path, std::string_view text, std::string* error,
                         FolderSync folderSync) {
    // Sharing the folder keeps both names on one file system, which rename() needs to swap them in
    // one step.
    const std::filesystem::path temp = path.string() + ".tmp";
    // A bare name such as "State.json" has an empty parent path, which open() would reject.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    auto fail = [&](std::string_view step, int err) {
        const std::string message = Failure(step, temp, err);
        engine::Log::Error(message);
        if (error) *error = message;
        ::unlink(temp.c_str());
        return false;
    };

    // O_TRUNC discards what an interrupted earlier run may have left in the temporary file.
    Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return fail("create", errno);
    // Faults are looked up by the final file name, without ".tmp".
    if (!WriteAll(fd.get(), text, FaultLimit(path.filename().string()))) return fail("write", errno);
    // The data must reach the disk before the rename does; otherwise a power loss could leave the
    // new name on an empty or partial file.
    if (::fsync(fd.get()) != 0) return fail("sync", errno);
    if (!fd.Close()) return fail("close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Kept before the message is assembled, which could change errno. For "save/State.json"
        // the text reads "rename over State.json of save/State.json.tmp failed".
        const int err = errno;
        return fail("rename over " + path.filename().string() + " of", err);
    }
    // The new text is in place; a folder that cannot be flushed only risks
    // the rename itself after a power loss, so it is reported, not undone.
    return folderSync == FolderSync::Later || SyncFolder(folder, error);
}

std::string AtomicFile::Read(const std::filesystem::path& path, std::size_t maxBytes) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw std::runtime_error(Failure("open", path, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw std::runtime_error(Failure("stat", path, errno));
    // A directory can also be opened for reading and has a size, so the type is checked
    // explicitly.
    if (!S_ISREG(info.st_mode)) throw std::runtime_error("AtomicFile: " + path.string() + " is not a regular file");
    // Checked before the buffer is allocated; a file of exactly maxBytes is accepted.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        throw std::runtime_error("AtomicFile: " + path.string() + " is larger than " + std::to_string(maxBytes) +
                                 " bytes");
    std::string text;
    // The size is fixed here, so bytes appended to the file after fstat are not returned.
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(Failure("read", path, errno));
        if (n == 0) break;  // the file shrank while reading
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return text;
}

void AtomicFile::FailWritesForTests(std::string fileName, std::size_t afterBytes) {
    WriteFault& f = TheFault();
    std::lock_guard lock(f.mutex);
    // Setting a name again replaces its earlier limit.
    f.afterBytes[std::move(fileName)] = afterBytes;
}

void AtomicFile::ClearWriteFaultsForTests() {
    WriteFault& f = TheFault();
    std::lock_guard lock(f.mutex);
    f.afterBytes.clear();
}

}  // namespace persistence
