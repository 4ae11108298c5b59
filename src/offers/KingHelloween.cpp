// KingHelloween: the Halloween king pack.
#include "offers/KingHelloween.h"

#include "economy/ServerTime.h"
#include "offers/OfferDates.h"
#include "persistence/SaveController.h"

namespace offers {

using persistence::SaveController;

// Keeps the Halloween pack's saved end in step with the season and derives its visibility from it.
KingHelloween::KingHelloween(persistence::ItemShop item) : KingOfferBase(std::move(item)) { Init(); }

void KingHelloween::Init() {
    const std::int64_t now = economy::ServerTime::Now();
    // Called with a value, GetHelloweenEnd stores it; without one it reads.
    SaveController::GetHelloweenEnd(SeasonalEnd(now, SaveController::GetHelloweenEnd(), HalloweenPeriod(UtcYear(now))));
}

bool KingHelloween::Visible() const {
    // An unset end of -1 counts as past, which hides the pack.
    return static_cast<std::int64_t>(SaveController::GetHelloweenEnd()) - economy::ServerTime::Now() > 0;
}

}  // namespace offers
