// DataFolderLock: one running game per data folder.
//
// An advisory lock (flock) on <data folder>/quizmap.lock, taken by main
// before anything in the folder is opened (log, save files, sign-in, the
// embedded service's data) and held for the life of the process; the
// kernel drops it however the process ends. A second copy started on the
// same folder gets no lock, says so and exits without touching anything.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace app {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "quizmap.lock";

    // The lock of `folder` (created when missing), or null with `error`
    // naming the folder (held by another process, or not writable).
    static std::unique_ptr<DataFolderLock> Acquire(const std::filesystem::path& folder, std::string& error);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(int fd) : _fd(fd) {}
    int _fd;
};

}  // namespace app
