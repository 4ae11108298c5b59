/*
 * Turns back presses into either the registered action or the steps towards leaving the app.
 * Update makes that choice each frame from two flags: wait, set by ArmQuit and cleared by its
 * routine, and startQuit, set by SendToBackground and cleared on resume.
 */
#include "core/CustomInputManager.h"

#include <exception>
#include <string>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/RoutineWaits.h"

namespace core {

void CustomInputManager::SetBackButtonAction(Action ac) { _compete = std::move(ac); }

void CustomInputManager::Clear() { _compete = nullptr; }

void CustomInputManager::Update(float) {
    if (startQuit || !IsLoad() || !engine::Engine::Current().GetInput().BackKeyDown()) return;
    if (ActivateQuit()) {
        engine::Log::Info("_activateQuit");
        if (wait) {
            SendToBackground();
            return;
        }
        ArmQuit();
    }
    RunBackAction();
}

void CustomInputManager::SendToBackground() {
    startQuit = true;
    // The window's routine is stopped and wait cleared below, so the first press after the app
    // returns arms a new window instead of leaving again.
    StopAllRoutines();
    _compete = nullptr;
    engine::Application::SendToBackground();
    wait = false;
}

void CustomInputManager::ArmQuit() {
    wait = true;
    // An earlier routine left running would clear wait before the new window's 2 seconds were
    // over.
    if (waiteCorounit.Valid()) StopRoutine(waiteCorounit);
    waiteCorounit = StartRoutine(ClearWaitLater());
}

engine::Routine CustomInputManager::ClearWaitLater() {
    co_await engine::WaitForSeconds(kQuitWindowSeconds);
    wait = false;
}

void CustomInputManager::RunBackAction() {
    // The action is forgotten before it runs, so an action that registers
    // a follow-up action (a page that returns to the previous page) keeps it.
    Action action = std::move(_compete);
    _compete = nullptr;
    if (action) action();
}

void CustomInputManager::OnApplicationResume() {
    try {
        ResetAfterResume();
    } catch (const std::exception& e) {
        // The reporter replaces the log when one is installed; a failure never gets both.
        if (_errorReporter) _errorReporter("OnApplicationPause CustomInputManager", e.what());
        else engine::Log::Error(std::string("OnApplicationPause CustomInputManager: ") + e.what());
    }
}

void CustomInputManager::ResetAfterResume() {
    startQuit = false;
    StopAllRoutines();
}

}  // namespace core
