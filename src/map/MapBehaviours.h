// RegisterMapBehaviours: makes the map's behaviours known to the template
// builder: Location, CellBase, CloudController and the four map dialogs
// (WindowMapCellReward, WindowMapChest, WindowMapGate, WindowMapGateReward).
// Called once by the game controller at start-up, before the registry
// creates the map dialogs. Main thread.
#pragma once

#include "ui/TemplateBuilder.h"

namespace map {

void RegisterMapBehaviours(ui::TemplateBuilder& builder);

}  // namespace map
