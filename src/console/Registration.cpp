// Registration of the console's behaviour and its screen.
#include "console/Registration.h"

#include <exception>

#include "console/CustomMobileConsole.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

namespace console {

void RegisterBehaviours(ui::TemplateBuilder& builder) {
    // The check makes a second call with the same builder do nothing.
    if (!builder.HasBehaviour(CustomMobileConsole::kBehaviourName))
        builder.RegisterBehaviour(CustomMobileConsole::kBehaviourName,
                                  [](engine::GameObject& o) { o.AddComponent<CustomMobileConsole>(); });
}

bool CreateDeveloperConsole() {
    ui::WindowController* windows = ui::WindowController::Instance();
    // A missing controller or a null screen just answers false; only an exception is logged here.
    if (windows == nullptr) return false;
    try {
        // Asking for the screen is what builds it. Exceptions are turned into false so that a
        // broken console does not stop the caller.
        ui::UIWindow* screen = windows->GetScreen("developerConsole");
        return screen != nullptr;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CreateDeveloperConsole: ") + e.what());
        return false;
    }
}

}  // namespace console
