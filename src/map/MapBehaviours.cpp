// RegisterMapBehaviours: the map's template behaviours.
#include "map/MapBehaviours.h"

#include "map/CellBase.h"
#include "map/CloudController.h"
#include "map/Location.h"
#include "map/WindowMapCellReward.h"
#include "map/WindowMapChest.h"
#include "map/WindowMapGate.h"
#include "map/WindowMapGateReward.h"

namespace map {

// Hands the same builder to each map class in turn, so that class can register its own behaviour;
// a further map behaviour that templates should be able to use needs a call here.
void RegisterMapBehaviours(ui::TemplateBuilder& builder) {
    Location::Register(builder);
    CellBase::Register(builder);
    CloudController::Register(builder);
    WindowMapCellReward::Register(builder);
    WindowMapChest::Register(builder);
    WindowMapGate::Register(builder);
    WindowMapGateReward::Register(builder);
}

}  // namespace map
