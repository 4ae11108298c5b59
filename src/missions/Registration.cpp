// The missions module's registration.
#include "missions/Registration.h"

#include <exception>

#include "engine/Log.h"
#include "missions/MissionItem.h"
#include "missions/MissionsController.h"
#include "missions/WindowDuelingClub.h"
#include "missions/WindowMissions.h"
#include "ui/WindowController.h"

namespace missions {

// Registers each behaviour unless the builder already has it, so a repeated call adds none twice,
// then hands the controller a callback that builds the missions window. Without a controller that
// last step is skipped.
void RegisterBehaviours(ui::TemplateBuilder& builder) {
    if (!builder.HasBehaviour(WindowMissions::kBehaviourName)) WindowMissions::Register(builder);
    if (!builder.HasBehaviour(MissionItem::kBehaviourName)) MissionItem::Register(builder);
    if (!builder.HasBehaviour(WindowDuelingClub::kBehaviourName)) WindowDuelingClub::Register(builder);
    if (MissionsController* controller = MissionsController::Instance())
        controller->SetCreateWindow([] {
            // A standard exception from the lookup or from Create ends here as a log line, so
            // whoever runs the callback carries on without the window.
            try {
                if (ui::UIWindow* window = ui::WindowController::Instance()->GetWindow(WindowMissions::kWindowId))
                    window->Create();
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("MissionsController: the missions window: ") + e.what());
            }
        });
}

}  // namespace missions
