// WindowAd: the game's own rewarded advertisement ("Window:Ad"), the
// presenter of InGameAdProvider.
//
// Shown full screen in "visible" with one of the game's features (title and
// text translated from the ad's keys) and a countdown of the ad's seconds;
// the close button ("Button:Ad:Close") is there from the start. Closing
// after the countdown has run out earns the reward; closing earlier does
// not. The back key closes it as the button does. InstallPresenter makes
// this window the presenter of the in-game ads (start-up wiring). Main
// thread.
#pragma once

#include <functional>

#include "platform/InGameAdProvider.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace dialogs {

class WindowAd : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:Ad";
    static constexpr const char* kBehaviourName = "WindowAd";

    static void Register(ui::TemplateBuilder& builder);
    // The in-game ads are drawn by "Window:Ad" from now on.
    static void InstallPresenter();

    void Init() override;
    void ExitAction() override { CloseAd(); }
    void Update(float deltaTime) override;

    void Present(const platform::InGameAd& ad, std::function<void(bool rewarded)> finished);
    void CloseAd();
    [[nodiscard]] bool IsRunning() const { return static_cast<bool>(_finished); }
    [[nodiscard]] double Remaining() const { return _remaining; }

private:
    bool _bound = false;
    void ShowCountdown();

    std::function<void(bool)> _finished;
    double _remaining = 0;
    int _shownSeconds = -1;
};

}  // namespace dialogs
