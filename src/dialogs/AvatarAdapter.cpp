// AvatarAdapter: the local player's picture, the avatar-loaded hook and the
// kept pictures.
#include "dialogs/AvatarAdapter.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "economy/CollectionController.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "online/FacebookController.h"
#include "persistence/SaveController.h"

namespace dialogs {
namespace {

// Callers use Instance() without a null check of their own once this has answered true.
bool PlayerSocialLoggedIn() {
    const online::FacebookController* social = online::FacebookController::Instance();
    return social != nullptr && social->IsLoggedIn();
}

std::string SavedDefaultAvatar() {
    const economy::CollectionController* collections = economy::CollectionController::Instance();
    // Before the catalogue is read (the settings refresh early) nothing.
    return collections != nullptr && collections->GetDefaultIconsCount() > 0 ? collections->GetDefaultIcon()
                                                                             : std::string();
}

// FNV-1a over the bytes: the same picture keeps the same name.
std::uint64_t PictureFingerprint(const std::string& bytes) {
    // Names of pictures already on disk depend on this number; changing it would store the same
    // bytes again under a new name.
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : bytes) {
        // Without the cast a negative char would be sign-extended and flip the upper bits too,
        // making names depend on the platform's char type.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

void AvatarAdapter::SetHooks(AvatarHooks hooks) { _hooks = std::move(hooks); }

const AvatarHooks& AvatarAdapter::Hooks() { return _hooks; }

void AvatarAdapter::SetUserPhoto() {
    if (PlayerSocialLoggedIn()) {
        // The refresh answers through the avatar-loaded hook (LoadAvatar),
        // which puts the picture on.
        online::FacebookController::Instance()->SetUserPhoto();
        return;
    }
    // Reached only when not logged in; without a hook nothing happens.
    if (_hooks.setPlayerIcon) _hooks.setPlayerIcon(SavedDefaultAvatar(), persistence::SaveController::GetCurrentFrame());
}

// Answers the name of a kept picture, or the saved default icon when the player is logged out, no
// picture has arrived or keeping it failed. Despite being a getter it may write a file, through
// KeepPicture.
std::string AvatarAdapter::GetAvatar() {
    if (PlayerSocialLoggedIn()) {
        const std::optional<std::string>& picture = online::FacebookController::Instance()->UserPicture();
        if (picture) {
            std::string kept = KeepPicture(*picture);
            if (!kept.empty()) return kept;
        }
    }
    return SavedDefaultAvatar();
}

int AvatarAdapter::SubscribeLoadAvatar(std::function<void()> handler) {
    // An empty handler still uses up a token; unsubscribing that token later simply finds nothing
    // to erase.
    const int token = _nextToken++;
    if (handler) _loadAvatar.emplace(token, std::move(handler));
    return token;
}

void AvatarAdapter::UnsubscribeLoadAvatar(int token) { _loadAvatar.erase(token); }

void AvatarAdapter::LoadAvatar() {
    if (_hooks.setPlayerIcon) _hooks.setPlayerIcon(GetAvatar(), persistence::SaveController::GetCurrentFrame());
    // Handlers run from a copy, so one may subscribe or unsubscribe during the loop. A handler
    // removed by an earlier one is still called this round.
    const auto handlers = _loadAvatar;
    for (const auto& [token, handler] : handlers) handler();
}

std::filesystem::path AvatarAdapter::PicturesFolder() {
    return engine::Application::KeptPicturesPath();
}

// Stores the bytes as a PNG-named file and answers its name without folder or extension, or an
// empty string on failure, which GetAvatar takes as the cue for the default icon.
std::string AvatarAdapter::KeepPicture(const std::string& bytes) {
    if (bytes.empty()) {
        engine::Log::Warning("AvatarAdapter: an empty picture is not kept");
        return {};
    }
    char name[32];
    // "photo_" and 16 zero-padded hex digits make 22 characters, which fits the buffer with its
    // terminator.
    std::snprintf(name, sizeof name, "photo_%016llx", static_cast<unsigned long long>(PictureFingerprint(bytes)));
    const std::filesystem::path folder = PicturesFolder();
    const std::filesystem::path file = folder / (std::string(name) + ".png");
    std::error_code ec;
    // The name comes from the content, so an existing file is taken as this very picture and not
    // written again.
    if (std::filesystem::exists(file, ec)) return name;
    std::filesystem::create_directories(folder, ec);
    // The bytes go to a temporary name first, so an interrupted write does not leave a partial
    // file under the final name, which the check above would accept from then on.
    const std::filesystem::path temp = folder / (std::string(name) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            engine::Log::Error("AvatarAdapter: cannot write " + temp.string());
            std::filesystem::remove(temp, ec);
            return {};
        }
    }
    // The stream was closed at the end of the block above, so the file is flushed before it gets
    // its final name.
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        engine::Log::Error("AvatarAdapter: cannot keep " + file.string() + ": " + ec.message());
        std::filesystem::remove(temp, ec);
        return {};
    }
    return name;
}

void AvatarAdapter::ResetForTests() {
    // The token counter is not reset, so a token from before cannot remove a handler added later.
    _hooks = {};
    _loadAvatar.clear();
    _url.clear();
}

}  // namespace dialogs
