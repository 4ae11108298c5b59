// DataFolderLock: flock on the data folder's lock file (see the header).
#include "DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace app {

// Creates the folder if needed, opens its lock file and takes an exclusive flock whose descriptor
// the returned object owns; each failure gives null and a filled error, and closing the descriptor
// in the destructor releases the lock.
std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the data folder " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    const std::filesystem::path file = folder / kFileName;
    // O_CLOEXEC keeps a program launched by the game from inheriting the descriptor, which would
    // hold the lock after the game ended.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the lock file " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int cause = errno;
        ::close(fd);
        error = cause == EWOULDBLOCK ? "the data folder " + folder.string() +
                                           " is in use by another running copy of the game (" + file.string() +
                                           " is locked); close that copy or start with another --data-dir"
                                     : "cannot lock " + file.string() + ": " + std::strerror(cause);
        return nullptr;
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() { ::close(_fd); }

}  // namespace app
