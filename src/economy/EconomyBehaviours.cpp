// RegisterEconomyBehaviours: the economy's view behaviours.
#include "economy/EconomyBehaviours.h"

#include "economy/RewardItem.h"
#include "engine/GameObject.h"

namespace economy {

void RegisterEconomyBehaviours(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("RewardItem", [](engine::GameObject& object) { object.AddComponent<RewardItem>(); });
}

}  // namespace economy
