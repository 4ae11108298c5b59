// CustomConsole: the registered actions of the developer console.
#include "console/CustomConsole.h"

#include "console/CustomMobileConsole.h"

namespace console {

void CustomConsole::RegisterAction(std::string text, std::function<void()> action) {
    for (ConsoleAction& known : _actions)
        if (known.text == text) {
            // Replacing the stored action is enough: an existing button holds only the text and
            // looks the action up through Run when pressed.
            known.action = std::move(action);
            return;
        }
    _actions.push_back({text, action});
    if (_customMobile != nullptr) _customMobile->CreateButtonAction(text, [this, text] { Run(text); });
}

bool CustomConsole::Run(const std::string& text) const {
    for (const ConsoleAction& a : _actions)
        if (a.text == text) {
            // An entry with an empty function does nothing but still counts as found.
            if (a.action) a.action();
            return true;
        }
    return false;
}

void CustomConsole::SetMobileConsole(CustomMobileConsole* console) {
    _customMobile = console;
    if (console == nullptr) return;
    // Makes buttons for actions registered before the console existed, in their original order.
    // Later ones get theirs directly in RegisterAction.
    for (const ConsoleAction& a : _actions) {
        const std::string text = a.text;
        console->CreateButtonAction(text, [this, text] { Run(text); });
    }
}

bool CustomConsole::IsActivateConsole() const { return _customMobile != nullptr && _customMobile->IsActivateConsole(); }

}  // namespace console
