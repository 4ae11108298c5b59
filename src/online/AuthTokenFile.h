// AuthTokenFile: the sign-in kept on the device, in "auth.json" of the
// persistent data folder: {"uid": ..., "refresh_token": ...}.
//
// The refresh token is a secret: the file is created with owner-only
// permissions (0600) and replaced atomically (temporary file, fsync,
// rename, folder fsync), and no function here logs its content. Used by
// AuthService only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace online {

class AuthTokenFile {
public:
    struct Stored {
        std::string uid;
        std::string refreshToken;
    };

    static constexpr const char* kFileName = "auth.json";

    // "<persistent data folder>/auth.json".
    static std::filesystem::path DefaultPath();
    // The stored sign-in; none when there is no file. A file that cannot be
    // read or parsed is logged (by name and cause) and counts as none.
    static std::optional<Stored> Load(const std::filesystem::path& path);
    // Replaces the file; false (logged with the step and cause) on failure,
    // with the old file left as it was.
    static bool Save(const std::filesystem::path& path, const Stored& stored);
    // Removes the file; a missing file is not an error.
    static void Remove(const std::filesystem::path& path);
};

}  // namespace online
