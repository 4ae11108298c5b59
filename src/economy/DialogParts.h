// DialogParts: the small lookups every dialog of the economy and the map
// does on its window: a button by widget id (bound to a handler, either
// added or replacing the earlier handlers), a label by id, a widget by id.
// A missing element is logged with the dialog's name and answered null, so
// a template mistake shows in the log, not as a crash. Main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/Button.h"
#include "engine/TextLabel.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace economy {

// Widget `id` of `window`; logged ("<owner>: the window has no element ...") when missing.
ui::UIWidget* FindWidget(const ui::UIWindow& window, const std::string& id, const std::string& owner);
// The button on widget `id`; logged when missing.
engine::Button* FindButton(const ui::UIWindow& window, const std::string& id, const std::string& owner);
// Label `id` (a window text); logged when missing.
engine::TextLabel* FindLabel(const ui::UIWindow& window, const std::string& id, const std::string& owner);
// Adds `handler` to button `id` (after removing its earlier handlers when
// `replace`). Answers whether the button was found.
bool BindButton(const ui::UIWindow& window, const std::string& id, std::function<void()> handler,
                const std::string& owner, bool replace = false);
// Writes `text` into a label when it is there.
inline void SetText(engine::TextLabel* label, const std::string& text) {
    if (label != nullptr) label->text = text;
}
// Shows `state` on a widget when it is there.
inline void ShowWidget(ui::UIWidget* widget, const std::string& state) {
    if (widget != nullptr) widget->Show(state);
}

}  // namespace economy
