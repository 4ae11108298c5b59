// KingBlackFriday: the Black Friday king pack.
#include "offers/KingBlackFriday.h"

#include "economy/ServerTime.h"
#include "offers/OfferDates.h"
#include "persistence/SaveController.h"

namespace offers {

using persistence::SaveController;

// Binds the pack to its saved Black Friday end and refreshes that end on construction, so the
// offer is current once built.
KingBlackFriday::KingBlackFriday(persistence::ItemShop item)
    : TimedKingOffer(std::move(item), {[] { return SaveController::GetBlackFridayEndSale(); },
                                       [](std::int32_t end) { SaveController::GetBlackFridayEndSale(end); }}) {
    Init();
}

void KingBlackFriday::Init() {
    const std::int64_t now = economy::ServerTime::Now();
    // On 27 November a saved -1 becomes 30 November 23:59:59; on 1 December the end goes back to
    // -1.
    SetEnd(SeasonalEnd(now, End(), BlackFridayPeriod(UtcYear(now))));
}

}  // namespace offers
