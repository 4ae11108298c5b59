// KingHelloween: the Halloween king pack ("OfferHelloween"), offered from
// 20 October to 1 November of the server clock's year, without a countdown
// of its own. Its saved end is OfferHelloweenEndTimer; Init sets it inside
// the period and clears it outside. Visible while the saved end lies ahead
// of the server clock. Main thread.
#pragma once

#include "offers/KingOfferBase.h"

namespace offers {

class KingHelloween final : public KingOfferBase {
public:
    explicit KingHelloween(persistence::ItemShop item);
    void Init() override;
    [[nodiscard]] OfferType GetOfferType() const override { return OfferType::Helloween; }
    [[nodiscard]] bool Visible() const override;
};

}  // namespace offers
