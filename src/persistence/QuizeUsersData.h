// QuizeUsersData: one participant of a match as the avatar and bonus views
// see it. The loaded picture is an opaque handle of the picture loader.
#pragma once

#include <cstdint>
#include <string>

namespace persistence {

struct QuizeUsersData {
    std::string ID;
    std::string FBPath;     // the participant's path in the cloud database
    std::string UserPhoto;  // picture address
    std::string _Texture2D; // handle of the loaded picture (empty: none)
    bool HasExtraTry = false;
    std::int32_t botAvatar = -1;  // -1: not a bot
    std::string CurrentFrame;
    bool useTicket = false;
    std::int32_t avatarIndex = 0;
};

}  // namespace persistence
