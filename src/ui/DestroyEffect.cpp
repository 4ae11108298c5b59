#include "ui/DestroyEffect.h"

#include "engine/RoutineWaits.h"
#include "ui/PrefabPoolManager.h"

namespace ui {

void DestroyEffect::OnEnable() { StartRoutine(ReturnLater()); }

engine::Routine DestroyEffect::ReturnLater() {
    co_await engine::WaitForSeconds(_onDestroy);
    // Only an existing manager takes it back; none is created for this.
    if (PrefabPoolManager* manager = PrefabPoolManager::Existing()) manager->RemoveInstance(GetGameObject(), nullptr);
}

}  // namespace ui
