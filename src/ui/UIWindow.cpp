/*
 * Looks up a window's widgets, tells whether its first child is active, and flushes a deferred
 * save before each show.
 */
#include "ui/UIWindow.h"

#include "engine/GameObject.h"
#include "persistence/SaveController.h"

namespace ui {

UIWidget* UIWindow::GetWidgetById(const std::string& id) const {
    for (const auto& widget : _widgets)
        if (UIWidget* w = widget.Get(); w != nullptr && w->_id == id) return w;
    return nullptr;
}

bool UIWindow::IsActivateWindow() const {
    const engine::GameObject& object = GetGameObject();
    // The count is tested first so that Child(0) is not requested from a childless window.
    return object.ChildCount() > 0 && object.Child(0).ActiveInHierarchy();
}

void UIWindow::BeforeShow() { persistence::SaveController::CheckSave(); }

}  // namespace ui
