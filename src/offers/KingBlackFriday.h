// KingBlackFriday: the Black Friday king pack ("OfferKingBlackFriday"), a
// crown pack with a countdown to the end of its period (26 to 30 November
// of the server clock's year). Its saved end is OfferBlackFridaySaleEndTimer;
// Init sets it inside the period and clears it outside. Visible while the
// saved end lies ahead of the server clock. Main thread.
#pragma once

#include "offers/TimedKingOffer.h"

namespace offers {

class KingBlackFriday final : public TimedKingOffer {
public:
    explicit KingBlackFriday(persistence::ItemShop item);
    void Init() override;
    [[nodiscard]] OfferType GetOfferType() const override { return OfferType::King; }
    [[nodiscard]] bool Visible() const override { return Running(); }
};

}  // namespace offers
