// ConsoleLock: the digit code that unlocks the developer console.
//
// The hidden digit buttons type digits (SetText) only while cheat input is
// allowed (the settings window open, or the loading menu shown: the
// isActivateForCheat hook). The first digit starts an entry; the entry must
// reach the code within MaxPasswordTimer seconds of frame time (Tick) or it
// is cleared. A buffer that grows longer than the code is cleared; one equal
// to the code unlocks the console for the rest of the run (until
// CloseConsole). The code itself is a setting (ConsoleSettings). Owned by
// CustomMobileConsole. Main thread.
#pragma once

#include <functional>
#include <string>

namespace console {

class ConsoleLock {
public:
    static constexpr float kMaxPasswordTimer = 6.0f;

    explicit ConsoleLock(std::string password = {}) : password(std::move(password)) {}

    void SetActivateForCheat(std::function<bool()> allowed) { _allowed = std::move(allowed); }
    [[nodiscard]] bool IsActivateForCheat() const { return _allowed && _allowed(); }

    // Digit button `digit` (0 to 9) pressed; answers whether it unlocked.
    bool SetText(int digit);
    // Frame time while locked.
    void Tick(float deltaTime);
    void ClearPass();
    // Locks again.
    void CloseConsole() { isActivateConsole = false; ClearPass(); }

    std::string password;
    float MaxPasswordTimer = kMaxPasswordTimer;
    float timer = 0;
    std::string pass;
    bool activateCheat = false;
    std::string DebugPassword;
    bool isActivateConsole = false;

private:
    std::function<bool()> _allowed;
};

}  // namespace console
