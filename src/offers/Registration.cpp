// Registration: the offers' template behaviours.
#include "offers/Registration.h"

#include "offers/WindowOfferExplorer.h"
#include "offers/WindowOfferKing.h"

namespace offers {

void RegisterBehaviours(ui::TemplateBuilder& builder) {
    WindowOfferKing::Register(builder);
    WindowOfferExplorer::Register(builder);
}

}  // namespace offers
