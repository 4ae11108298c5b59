// KingHelloweenSale: the Halloween sale ("OfferHelloweenSale"): inside the
// Halloween period, a countdown of the item's Timer hours that may end
// before the period does; the next Init inside the period after it ended
// starts a new one. Its saved end is OfferHelloweenSaleEndTimer, cleared
// outside the period. Visible while the saved end lies ahead of the server
// clock. Main thread.
#pragma once

#include "offers/TimedKingOffer.h"

namespace offers {

class KingHelloweenSale final : public TimedKingOffer {
public:
    explicit KingHelloweenSale(persistence::ItemShop item);
    void Init() override;
    [[nodiscard]] OfferType GetOfferType() const override { return OfferType::Helloween; }
    [[nodiscard]] bool Visible() const override { return Running(); }
};

}  // namespace offers
