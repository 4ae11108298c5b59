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
    // True when `path` now holds `text`. On false, `error` (when given)
    // receives the failed step, the file name and the cause.
    static bool Replace(const std::filesystem::path& path, std::string_view text, std::string* error = nullptr);

    // The whole content of `path`. Throws std::runtime_error naming the file
    // and the cause when it cannot be opened or read, or is larger than
    // `maxBytes`.
    static std::string Read(const std::filesystem::path& path, std::size_t maxBytes);

    // Test only: while set, writes of files named `fileName` fail with an
    // I/O error after `afterBytes` bytes of the temporary file are written.
    static void FailWritesForTests(std::string fileName, std::size_t afterBytes);
    static void ClearWriteFaultsForTests();
};

}  // namespace persistence
