// KingOfferSale: the king sale ("OfferKingSale"), started after the
// player's fourth match (and after won matches against a framed opponent)
// with a countdown of the item's Timer hours. Its saved end is
// OfferKingTimer; Init only starts it (when no end is saved). Visible while
// an end is saved: the countdown clears it when it runs out. Main thread.
#pragma once

#include "offers/TimedKingOffer.h"

namespace offers {

class KingOfferSale final : public TimedKingOffer {
public:
    explicit KingOfferSale(persistence::ItemShop item);
    void Init() override;
    [[nodiscard]] OfferType GetOfferType() const override { return OfferType::King; }
    [[nodiscard]] bool Visible() const override { return End() > 0; }
};

}  // namespace offers
