// KingOffer: the countdown of a timed king offer.
#include "offers/KingOffer.h"

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "offers/OfferDates.h"

namespace offers {

// Counts a saved end down tick by tick: Reload sets the remainder, then UpdateTime lowers it,
// informs the listeners and reports the end.
void KingOffer::UpdateTime() {
    if (economy::TimerManager* timers = economy::TimerManager::Instance()) _remaining -= timers->TickSeconds();
    timer = static_cast<float>(_remaining);
    if (Result) Result(ShownSeconds(timer));
    // Exactly 0 keeps running; `ended` fires only below it, after the listeners.
    if (_remaining >= 0.0) return;
    if (ended) ended();
}

void KingOffer::Reload() {
    _remaining = static_cast<double>(static_cast<std::int64_t>(_savedEnd()) - economy::ServerTime::Now());
    timer = static_cast<float>(_remaining);
}

}  // namespace offers
