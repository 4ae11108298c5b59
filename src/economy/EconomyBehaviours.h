// RegisterEconomyBehaviours: makes the economy's view behaviours known to the
// template builder, so templates can name them ("behaviours": ["RewardItem"]).
//
// Called once by the game controller at start-up, before any window or pool
// builds a template that uses them. Registers: RewardItem, and the shortage dialogs and shops (WindowNoStars,
// WindowNoCoins, WindowNoEnergy, WIndowBonusShop, WindowCoinShop).
#pragma once

#include "ui/TemplateBuilder.h"

namespace economy {

void RegisterEconomyBehaviours(ui::TemplateBuilder& builder);

}  // namespace economy
