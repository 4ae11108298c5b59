// KingOffer: the countdown of a timed king offer.
#include "offers/KingOffer.h"

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "offers/OfferDates.h"

namespace offers {

void KingOffer::UpdateTime() {
    if (economy::TimerManager* timers = economy::TimerManager::Instance()) timer -= timers->TickSeconds();
    if (Result) Result(ShownSeconds(timer));
    if (timer >= 0.0f) return;
    if (ended) ended();
}

void KingOffer::Reload() {
    timer = static_cast<float>(static_cast<std::int64_t>(_savedEnd()) - economy::ServerTime::Now());
}

}  // namespace offers
