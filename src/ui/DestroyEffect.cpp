#include "ui/DestroyEffect.h"

#include "engine/Engine.h"
#include "engine/RoutineWaits.h"
#include "ui/PrefabPoolManager.h"

namespace ui {

void DestroyEffect::OnEnable() { StartRoutine(ReturnLater()); }

engine::Routine DestroyEffect::ReturnLater() {
    co_await engine::WaitForSeconds(_onDestroy);
    // Only an existing manager takes it back; none is created for this.
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (engine == nullptr || engine->FindObjectOfType<PrefabPoolManager>(true) == nullptr) co_return;
    if (PrefabPoolManager* manager = PrefabPoolManager::Instance()) manager->RemoveInstance(GetGameObject(), nullptr);
}

}  // namespace ui
