// LoginAdapter: static facade of the game services for start-up and the
// loading screen.
//
// IsLogin() is always true: the loading screen never waits on the game
// services. IOSATT stands for a platform consent prompt; here it is a
// routine that waits one frame and ends (start-up waits on it).
#pragma once

#include <string>

#include "engine/Routine.h"

namespace online {

class LoginAdapter {
public:
    LoginAdapter() = delete;

    static void Init();
    [[nodiscard]] static bool IsLogin() { return true; }
    static void LoginFireBase();
    static void SetLink();
    [[nodiscard]] static std::string GetStoreName() { return {}; }
    static engine::Routine IOSATT();
};

}  // namespace online
