// Registration of the tutorial module's window behaviour ("WindowTutorial"),
// called by the game controller and the gallery before the registry builds
// windows.
#pragma once

#include "ui/TemplateBuilder.h"

namespace tutorial {

void RegisterBehaviours(ui::TemplateBuilder& builder);

}  // namespace tutorial
