// TimedKingOffer: the saved end and countdown of a timed king offer.
#include "offers/TimedKingOffer.h"

#include "economy/ServerTime.h"
#include "economy/TimerManager.h"
#include "engine/Engine.h"

namespace offers {

TimedKingOffer::TimedKingOffer(persistence::ItemShop item, SavedEnd savedEnd)
    : KingOfferBase(std::move(item)), _savedEnd(std::move(savedEnd)), _counter(_savedEnd.read) {}

TimedKingOffer::~TimedKingOffer() {
    // The driver does not own its countdowns: leave it before going away.
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (engine == nullptr || engine->IsQuitting()) return;
    if (economy::TimerManager* timers = economy::TimerManager::Instance())
        if (timers->HasSubscribe(_counter)) timers->UnSubscribe(_counter);
}

void TimedKingOffer::Subscribe() {
    if (economy::TimerManager* timers = economy::TimerManager::Instance()) timers->Subscribe(_counter);
}

void TimedKingOffer::UnSubscribe() {
    if (economy::TimerManager* timers = economy::TimerManager::Instance()) timers->UnSubscribe(_counter);
}

bool TimedKingOffer::Running() const {
    return static_cast<std::int64_t>(End()) - economy::ServerTime::Now() > 0;
}

}  // namespace offers
