// KingOfferSale: the king sale.
#include "offers/KingOfferSale.h"

#include "economy/ServerTime.h"
#include "offers/OfferDates.h"
#include "persistence/SaveController.h"

namespace offers {

using persistence::SaveController;

// Holds the king sale's saved end and starts it on request: unlike the seasonal variants,
// construction does not call Init, so building the pack starts no sale.
KingOfferSale::KingOfferSale(persistence::ItemShop item)
    : TimedKingOffer(std::move(item), {[] { return SaveController::OfferKingTimer(); },
                                       [](std::int32_t end) { SaveController::SetOfferKingTimer(end); }}) {}

void KingOfferSale::Init() {
    const std::int32_t end = SaleEnd(economy::ServerTime::Now(), End(), _item.Timer);
    // Writes only when a sale was just started; an end already saved stays.
    if (end != End()) SetEnd(end);
}

}  // namespace offers
