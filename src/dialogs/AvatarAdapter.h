// AvatarAdapter: the local player's picture (static).
//
// The player is shown with the social network's profile picture while the
// network reports a logged-in player and the picture is held
// (online::FacebookController), otherwise with the default avatar the
// player picked in the avatar dialog (the saved index into the
// "GetDefaultIcons" list of economy::CollectionController). The frame is the
// saved current frame.
//
// LoadAvatar is the avatar-loaded hook: the social controller runs it when
// the player's picture arrived or was dropped (the shell connects it), and
// every subscriber runs in order (the avatar dialog closes itself on it).
// Pictures that arrive as bytes are kept as PNG files in the data folder's
// "pictures" folder under a name made of their content (KeepPicture), so the
// renderer finds them by name like the art's own pictures.
//
// Called by the quiz screen's avatar loading (AvatarController), the
// inventory's Play (SetUserPhoto), the avatar dialog. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "dialogs/AvatarHooks.h"

namespace dialogs {

class AvatarAdapter {
public:
    AvatarAdapter() = delete;

    // The seat pictures and downloads of the layers above (ServiceWiring).
    static void SetHooks(AvatarHooks hooks);
    [[nodiscard]] static const AvatarHooks& Hooks();

    // Puts the player's picture and frame on the quiz screen's seat 0: the
    // social picture refresh when logged in, the default avatar otherwise.
    static void SetUserPhoto();
    // The player's picture: the held social picture when logged in,
    // otherwise the default avatar at the saved index.
    [[nodiscard]] static std::string GetAvatar();
    // The address published as "user_photo" of the public card (empty:
    // nothing in the game sets it).
    [[nodiscard]] static const std::string& GetPhotoUrl() { return _url; }

    // The avatar-loaded hook: subscribers by token.
    static int SubscribeLoadAvatar(std::function<void()> handler);
    static void UnsubscribeLoadAvatar(int token);
    // Runs every subscriber (a copy: a subscriber may unsubscribe) and puts
    // the player's picture on seat 0 when a social picture is held.
    static void LoadAvatar();

    // Keeps a picture's bytes (PNG or JPEG) in the pictures folder and
    // answers its sprite name; empty (logged) when the bytes are empty or
    // cannot be written.
    [[nodiscard]] static std::string KeepPicture(const std::string& bytes);
    // Where kept pictures go: <data folder>/pictures.
    [[nodiscard]] static std::filesystem::path PicturesFolder();

    // Tests: forget hooks and subscribers.
    static void ResetForTests();

private:
    static inline std::string _url;
    static inline AvatarHooks _hooks;
    static inline std::map<int, std::function<void()>> _loadAvatar;
    static inline int _nextToken = 1;
};

}  // namespace dialogs
