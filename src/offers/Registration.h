// Registration: the template behaviour names of the offers' dialogs
// ("WindowOfferKing", "WindowOfferExplorer"). Called by the shell's wiring
// and the window gallery before the registry builds those windows.
#pragma once

#include "ui/TemplateBuilder.h"

namespace offers {

void RegisterBehaviours(ui::TemplateBuilder& builder);

}  // namespace offers
