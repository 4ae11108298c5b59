// AtomicFile: whole-file reads with a size cap, and whole-file replacement
// that never leaves a truncated or empty file behind.
//
// Replace(path, text) writes "<path>.tmp" in the same folder, flushes it to
// disk (fsync), renames it over `path` and flushes the folder, so after a
// crash or power loss `path` holds either the old or the new text. Every
// failed step is logged with the file name and the system's error text; on
// failure `path` is untouched and the temporary file is removed.
//
// Used by SaveController for the two save files. Not a general file API:
// no appends, no locking between processes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace persistence {

class AtomicFile {
public:
    // Whether Replace flushes the folder itself, or the caller flushes it
    // once after several replaces in the same folder (SyncFolder).
    enum class FolderSync { Now, Later };

    // True when `path` now holds `text`. On false, `error` (when given)
    // receives the failed step, the file name and the cause.
    static bool Replace(const std::filesystem::path& path, std::string_view text, std::string* error = nullptr,
                        FolderSync folderSync = FolderSync::Now);
    // Flushes the folder's entries (the renames) to disk.
    static bool SyncFolder(const std::filesystem::path& folder, std::string* error = nullptr);

    // The whole content of `path`. Throws std::runtime_error naming the file
    // and the cause when it cannot be opened or read, or is larger than
    // `maxBytes`.
    static std::string Read(const std::filesystem::path& path, std::size_t maxBytes);

    // Test only: until cleared, writes of files named `fileName` fail with an
    // I/O error after `afterBytes` bytes of the temporary file are written
    // (one fault per file name; several names may be set at once).
    static void FailWritesForTests(std::string fileName, std::size_t afterBytes);
    static void ClearWriteFaultsForTests();
};

}  // namespace persistence
