// CustomConsole: the developer console's actions (single instance).
//
// The console sits above nothing that it acts on: the modules with the
// actions (the economy, the dialogs, the offers…) reach it only through the
// shell, which registers each action here at start-up (ServiceWiring) with
// the text of its button, in the order the buttons appear. The console
// object (CustomMobileConsole) registers itself and turns every action into
// a button of its panel. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Singleton.h"

namespace console {

class CustomMobileConsole;

struct ConsoleAction {
    std::string text;
    std::function<void()> action;
};

class CustomConsole : public core::Singleton<CustomConsole> {
public:
    int count = 1;

    // Adds an action (buttons are made in the order of registration); a
    // text registered again keeps its button and gets the new action.
    void RegisterAction(std::string text, std::function<void()> action);
    [[nodiscard]] const std::vector<ConsoleAction>& Actions() const { return _actions; }
    // Runs the action with this button text; answers whether one exists.
    bool Run(const std::string& text) const;

    void SetMobileConsole(CustomMobileConsole* console);
    [[nodiscard]] CustomMobileConsole* MobileConsole() const { return _customMobile; }
    [[nodiscard]] bool IsActivateConsole() const;

private:
    std::vector<ConsoleAction> _actions;
    CustomMobileConsole* _customMobile = nullptr;
};

}  // namespace console
