// UiRefresh: how the sign-in wrappers ask for a HUD refresh.
//
// The game controller owns the refresh flag (ForceUpdateUI) and installs
// its setter here at start; the online wrappers call Raise() after a
// sign-in, a social login or a picture changed. Without a setter Raise()
// does nothing. Main thread.
#pragma once

#include <functional>

namespace online {

class UiRefresh {
public:
    static void Set(std::function<void()> raise) { _raise = std::move(raise); }
    [[nodiscard]] static bool IsSet() { return static_cast<bool>(_raise); }
    static void Raise() {
        if (_raise) _raise();
    }

private:
    static inline std::function<void()> _raise;
};

}  // namespace online
