// RegisterEconomyBehaviours: the economy's view behaviours.
#include "economy/EconomyBehaviours.h"

#include "economy/RewardItem.h"
#include "economy/WIndowBonusShop.h"
#include "economy/WindowCoinShop.h"
#include "economy/WindowNoCoins.h"
#include "economy/WindowNoEnergy.h"
#include "economy/WindowNoStars.h"
#include "engine/GameObject.h"

namespace economy {

// Gives the template builder the economy's behaviours: RewardItem through a lambda that adds the
// component to the object it receives, the windows through their own static Register. A new
// behaviour must be added here before templates can name it.
void RegisterEconomyBehaviours(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("RewardItem", [](engine::GameObject& object) { object.AddComponent<RewardItem>(); });
    // The shortage dialogs and the shops.
    WindowNoStars::Register(builder);
    WindowNoCoins::Register(builder);
    WindowNoEnergy::Register(builder);
    WIndowBonusShop::Register(builder);
    WindowCoinShop::Register(builder);
}

}  // namespace economy
