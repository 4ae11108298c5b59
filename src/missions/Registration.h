// The missions module's registration: adds its behaviours (WindowMissions,
// MissionItem) to the template builder, and lets MissionsController::Init
// create the missions window. Called once by the game controller before the
// first window is built.
#pragma once

#include "ui/TemplateBuilder.h"

namespace missions {

void RegisterBehaviours(ui::TemplateBuilder& builder);

}  // namespace missions
