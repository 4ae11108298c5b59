/*
 * Ties a dialog to the UIWindow on its object: once the "visible" state has finished its
 * animation, the back button is set to ExitAction, which hides the window and clears that input
 * again.
 */
#include "ui/WindowBase.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "core/CustomInputManager.h"

namespace ui {

void WindowBase::Awake() {
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<UIWindow>();
}

void WindowBase::Start() {
    if (isInit) return;
    // Set before Init, so a window missing at this point is logged once and not looked for again.
    isInit = true;
    Init();
}

void WindowBase::Init() {
    UIWindow* window = _uiWindow.Get();
    if (window == nullptr) {
        engine::Log::Error("WindowBase on '" + GetGameObject().Name() + "': no UIWindow on the object");
        return;
    }
    const engine::Ref<WindowBase> self(this);
    window->animationEnded += [self] {
        WindowBase* base = self.Get();
        // The event also follows other states, so the state is checked before taking the back
        // button.
        if (base == nullptr || !base->_uiWindow || base->_uiWindow->CurrentActiveState != "visible") return;
        if (auto* input = core::CustomInputManager::Instance())
            input->SetBackButtonAction([self] {
                if (WindowBase* dialog = self.Get()) dialog->ExitAction();
            });
    };
}

void WindowBase::ExitAction() {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    if (UIWindow* window = _uiWindow.Get()) window->Show("hidden", true);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

}  // namespace ui
