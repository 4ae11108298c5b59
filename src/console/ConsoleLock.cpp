// ConsoleLock: typing the unlock code within its time.
#include "console/ConsoleLock.h"

namespace console {

bool ConsoleLock::SetText(int digit) {
    if (!IsActivateForCheat() || digit < 0 || digit > 9 || isActivateConsole) return false;
    activateCheat = true;
    pass += static_cast<char>('0' + digit);
    DebugPassword = pass;
    // With a four-digit code, a wrong fourth digit stays in the buffer; a fifth clears everything
    // and is itself dropped, not kept as the start of a new entry.
    if (pass.size() > password.size()) {
        ClearPass();
        return false;
    }
    if (!password.empty() && pass == password) {
        isActivateConsole = true;
        ClearPass();
        return true;
    }
    return false;
}

void ConsoleLock::Tick(float deltaTime) {
    if (isActivateConsole || !activateCheat) return;
    // Counts from the first digit; later digits do not restart it.
    timer += deltaTime;
    if (timer >= MaxPasswordTimer) ClearPass();
}

void ConsoleLock::ClearPass() {
    pass.clear();
    timer = 0;
    activateCheat = false;
}

}  // namespace console
