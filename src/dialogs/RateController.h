// RateController: when the game asks the player for a rating (single
// instance).
//
// After a won match, once both tutorials are done, the prompt
// ("Window:Rate", WindowRate) is shown when enough time has passed since
// the last postponement (the saved RateDate): never postponed — any other
// day of the month than that of RateDate (so the same day of a later month
// does not count); after one postponement 7 whole days; after more, 14.
// Rating ends the prompts for good (RateComplete); within one run the
// prompt shows at most once (isShow) unless the settings' Rate button
// (ShowStore) clears it. Called by the game controller on the way back to
// the map (ShowRateWindow), the match reward window (CheckRate), the
// settings window (ShowStore), the developer console (Show); the offers
// wait while ISShowRate. The fade comes through Hooks. Main thread.
#pragma once

#include <functional>

#include "core/Singleton.h"

namespace dialogs {

class RateController : public core::Singleton<RateController> {
public:
    static constexpr const char* kWindowId = "Window:Rate";

    struct Hooks {
        std::function<void(bool)> enableFade;
    };

    void SetHooks(Hooks hooks) { _hooks = std::move(hooks); }
    void EnableFade(bool on) const {
        if (_hooks.enableFade) _hooks.enableFade(on);
    }

    void Init();
    [[nodiscard]] bool CheckRate(bool isWin);
    void ShowRateWindow(bool isWin);
    void Show();
    void ShowStore();
    [[nodiscard]] bool ISShowRate() const { return isShow; }

    bool _checkData = false;
    bool isShow = false;

private:
    Hooks _hooks;
};

}  // namespace dialogs
