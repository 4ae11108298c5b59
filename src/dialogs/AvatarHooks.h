// AvatarHooks: what the avatar code asks of the parts above the dialogs
// module: the quiz screen's seat pictures (the player's seat 0 and an
// opponent's seat by id) and the download of a picture address. The shell
// fills the table at start-up (ServiceWiring); an empty slot is skipped, and
// a missing download counts as a failed one (the default avatar is shown).
//
// Pictures are sprite names: the art's own (avatar_00, bot_00 …) or the name
// a downloaded or social picture was kept under (AvatarAdapter::KeepPicture).
// Main thread.
#pragma once

#include <functional>
#include <string>

namespace dialogs {

struct AvatarHooks {
    // QuizPlayingField::SetPlayerIcon(sprite, frame).
    std::function<void(const std::string& sprite, const std::string& frame)> setPlayerIcon;
    // QuizPlayingField::SetUserIcon(id, sprite, frame); an empty sprite: no picture yet.
    std::function<void(const std::string& id, const std::string& sprite, const std::string& frame)> setUserIcon;
    // Downloads a picture address; done(error, bytes): error empty on success.
    using PictureDone = std::function<void(const std::string& error, const std::string& bytes)>;
    std::function<void(const std::string& address, PictureDone done)> downloadPicture;
};

}  // namespace dialogs
