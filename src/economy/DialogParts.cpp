// DialogParts: element lookups of the dialogs.
#include "economy/DialogParts.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace economy {

// Resolves ids to widgets, buttons and labels for the dialogs. BindButton relies on FindButton,
// which relies on FindWidget, so a failed lookup is logged once, by the step that failed, and
// passed up as null or false.
ui::UIWidget* FindWidget(const ui::UIWindow& window, const std::string& id, const std::string& owner) {
    ui::UIWidget* widget = window.GetWidgetById(id);
    if (widget == nullptr) engine::Log::Error(owner + ": the window has no element '" + id + "'");
    return widget;
}

engine::Button* FindButton(const ui::UIWindow& window, const std::string& id, const std::string& owner) {
    ui::UIWidget* widget = FindWidget(window, id, owner);
    if (widget == nullptr) return nullptr;
    auto* button = widget->GetGameObject().GetComponent<engine::Button>();
    if (button == nullptr) engine::Log::Error(owner + ": the element '" + id + "' is not a button");
    return button;
}

// Labels come from the window's texts, not through FindWidget.
engine::TextLabel* FindLabel(const ui::UIWindow& window, const std::string& id, const std::string& owner) {
    engine::TextLabel* label = window.GetTextByName(id);
    if (label == nullptr) engine::Log::Error(owner + ": the window has no label '" + id + "'");
    return label;
}

bool BindButton(const ui::UIWindow& window, const std::string& id, std::function<void()> handler,
                const std::string& owner, bool replace) {
    engine::Button* button = FindButton(window, id, owner);
    if (button == nullptr) return false;
    // Runs only once the button is found. Without replace, binding again on each opening would
    // stack handlers, and one click would run them all.
    if (replace) button->RemoveAllListeners();
    button->AddListener(std::move(handler));
    return true;
}

}  // namespace economy
