// CustomInputManager: the back key (the Escape key of a desktop front end).
//
// Dialogs register their closing action when they open
// (SetBackButtonAction) and forget it when they close (Clear). Each frame,
// once the saved game is loaded, a back press runs the registered action;
// when quitting is allowed (no window but the HUD open, no match search),
// the first press also arms a 2-second window, and a second press inside
// it sends the app to the background (it is never terminated) instead of
// running an action. After that, presses are ignored until the app resumes.
// On resume the 2-second routine is stopped, so an armed quit stays armed.
//
// Whether quitting is allowed and whether the save is loaded are asked of
// providers that the game controller installs (the window registry and the
// save controller live above this library); both answer false until then.
// A failure of the resume reset goes to the error reporter (the game
// controller points it at analytics) with the text
// "OnApplicationPause CustomInputManager". Main thread.
#pragma once

#include <functional>
#include <string_view>

#include "engine/Routine.h"
#include "core/Singleton.h"

namespace core {

class CustomInputManager : public Singleton<CustomInputManager> {
public:
    using Action = std::function<void()>;
    using Provider = std::function<bool()>;
    using ErrorReporter = std::function<void(std::string_view report, std::string_view cause)>;

    static constexpr double kQuitWindowSeconds = 2.0;

    // Registers `ac` as the back action, replacing an earlier one.
    void SetBackButtonAction(Action ac);
    // Forgets the back action.
    void Clear();

    void SetActivateQuitProvider(Provider provider) { _activateQuitProvider = std::move(provider); }
    void SetIsLoadProvider(Provider provider) { _isLoadProvider = std::move(provider); }
    void SetErrorReporter(ErrorReporter reporter) { _errorReporter = std::move(reporter); }

    [[nodiscard]] bool HasBackButtonAction() const { return static_cast<bool>(_compete); }
    [[nodiscard]] bool IsQuitArmed() const { return wait; }
    [[nodiscard]] bool IsQuitStarted() const { return startQuit; }

protected:
    void Update(float deltaTime) override;
    void OnApplicationResume() override;

private:
    [[nodiscard]] bool ActivateQuit() const { return _activateQuitProvider && _activateQuitProvider(); }
    [[nodiscard]] bool IsLoad() const { return _isLoadProvider && _isLoadProvider(); }
    void SendToBackground();
    void ArmQuit();
    void RunBackAction();
    void ResetAfterResume();
    engine::Routine ClearWaitLater();

    Action _compete;
    bool wait = false;
    engine::RoutineHandle waiteCorounit;
    bool startQuit = false;
    Provider _activateQuitProvider;
    Provider _isLoadProvider;
    ErrorReporter _errorReporter;
};

}  // namespace core
