// WindowBase: the small base of a dialog that closes on the back key.
//
// Sits on a window's object. When the engine starts it, Init runs once: it
// adds to the window's animation-ended slot a handler that, whenever an
// animation ends while the window is in "visible", makes ExitAction the
// back-button action. ExitAction plays "ClickDefault_1", shows "hidden" and
// forgets the back-button action. Dialogs override both (calling the base
// Init to keep the back-key rule). Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Ref.h"
#include "ui/UIWindow.h"

namespace ui {

class WindowBase : public engine::Component {
public:
    engine::Ref<UIWindow> _uiWindow;   // the window of the same object
    bool isInit = false;

    virtual void Init();
    virtual void ExitAction();

protected:
    void Awake() override;
    void Start() override;
};

}  // namespace ui
