// KingOffer: the countdown of a king offer variant with a timer (the king
// sale, the Halloween sale, Black Friday), driven by economy::TimerManager
// while subscribed.
//
// Reload sets the remaining time to the saved end minus the server now;
// each tick subtracts the tick's server seconds and sends the remaining
// seconds, rounded half to even, to its listeners (Result, chained with
// economy::AddCounterListener). Below 0 it calls `ended`, which belongs to
// the owner (OfferController: unsubscribe, saved end -1, HUD, king dialog).
// The count is kept in double precision: a Black Friday countdown is days
// long, and a float of some 400000 s cannot take a 1/60 s step (its steps
// there are 1/32 s, so it would run almost twice as fast).
// Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "core/TimeCounter.h"

namespace offers {

class KingOffer final : public core::TimeCounter {
public:
    // `savedEnd` reads the variant's saved end (server clock, -1 unset).
    explicit KingOffer(std::function<std::int32_t()> savedEnd) : _savedEnd(std::move(savedEnd)) {}

    void UpdateTime() override;
    void Reload() override;

    std::function<void()> ended;

private:
    std::function<std::int32_t()> _savedEnd;
    double _remaining = 0.0;
};

}  // namespace offers
