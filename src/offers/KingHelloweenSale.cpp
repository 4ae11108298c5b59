// KingHelloweenSale: the Halloween sale.
#include "offers/KingHelloweenSale.h"

#include "economy/ServerTime.h"
#include "offers/OfferDates.h"
#include "persistence/SaveController.h"

namespace offers {

using persistence::SaveController;

// Runs the sale's own countdown of item hours inside the Halloween season, checked on construction
// and at each later Init.
KingHelloweenSale::KingHelloweenSale(persistence::ItemShop item)
    : TimedKingOffer(std::move(item), {[] { return SaveController::GetHelloweenEndSale(); },
                                       [](std::int32_t end) { SaveController::GetHelloweenEndSale(end); }}) {
    Init();
}

void KingHelloweenSale::Init() {
    const std::int64_t now = economy::ServerTime::Now();
    // With Timer 24, a first Init on 25 October at noon saves 26 October at noon; another Init
    // that evening keeps it.
    SetEnd(SeasonalSaleEnd(now, End(), HalloweenPeriod(UtcYear(now)), _item.Timer));
}

}  // namespace offers
