// The server's two secrets on disk: the development token and the service
// credential. A missing file is created with a fresh random value
// (32 bytes from the system's CSPRNG, hex) and mode 0600; an existing file is
// read and its first line used. A file others may read is used but warned
// about. Values are never logged.
//
// Callers: CloudServer at start, the admin command.
#pragma once

#include <string>

#include "cloud/server/ServerLog.h"

namespace cloud {

class SecretFile {
public:
    // Reads or creates the secret at `path`; on failure returns false with
    // `error` set and leaves `secret` empty.
    static bool loadOrCreate(const std::string& path, std::string& secret, std::string& error, ServerLog* log);
    // Reads an existing secret only.
    static bool load(const std::string& path, std::string& secret, std::string& error);
};

}  // namespace cloud
