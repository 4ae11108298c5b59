// TimedKingOffer: what the three king offer variants with a timer share
// (the king sale, the Halloween sale, Black Friday): the saved end they
// read and write, and their KingOffer countdown, subscribed to
// economy::TimerManager while the king dialog shows the variant.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "offers/KingOffer.h"
#include "offers/KingOfferBase.h"

namespace offers {

class TimedKingOffer : public KingOfferBase {
public:
    struct SavedEnd {
        std::function<std::int32_t()> read;
        std::function<void(std::int32_t)> write;
    };
    TimedKingOffer(persistence::ItemShop item, SavedEnd savedEnd);
    ~TimedKingOffer() override;

    [[nodiscard]] bool HasTimer() const override { return true; }
    void Subscribe() override;
    void UnSubscribe() override;
    [[nodiscard]] KingOffer* Counter() override { return &_counter; }

    [[nodiscard]] std::int32_t End() const { return _savedEnd.read(); }
    void SetEnd(std::int32_t end) const { _savedEnd.write(end); }

protected:
    // The saved end is still ahead of the server clock.
    [[nodiscard]] bool Running() const;

private:
    SavedEnd _savedEnd;
    KingOffer _counter;
};

}  // namespace offers
