// The dialogs module's registration: adds its window behaviours
// (WindowLoadingScreen, WindowSystemMessage, WindowSettings, WindowRate, WindowAd) to the template builder, so
// templates that list them get them. Called once by the game controller
// before the first window is built.
#pragma once

#include "ui/TemplateBuilder.h"

namespace dialogs {

void RegisterBehaviours(ui::TemplateBuilder& builder);

}  // namespace dialogs
