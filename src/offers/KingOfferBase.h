// KingOfferBase: one variant of the king pack (the plain pack's seasonal and
// sale variants derive from it): a copy of its catalogue item and its name.
//
// The operations in their fixed order: Init (refresh the saved end; nothing
// here), GetOfferType, HasTimer, Subscribe and UnSubscribe (of the
// variant's countdown; nothing here), Visible (false here), then GetItem.
// Variants with a timer own a KingOffer countdown (Counter()).
// Built and held by OfferController; main thread.
#pragma once

#include <string>

#include "persistence/ItemShop.h"

namespace core {
class TimeCounter;
}

namespace offers {

class KingOffer;

enum class OfferType { None = 0, King = 1, Helloween = 2 };

class KingOfferBase {
public:
    explicit KingOfferBase(persistence::ItemShop item) : ID(item.Name), _item(std::move(item)) {}
    virtual ~KingOfferBase() = default;
    KingOfferBase(const KingOfferBase&) = delete;
    KingOfferBase& operator=(const KingOfferBase&) = delete;

    virtual void Init() {}
    [[nodiscard]] virtual OfferType GetOfferType() const { return OfferType::None; }
    [[nodiscard]] virtual bool HasTimer() const { return false; }
    virtual void Subscribe() {}
    virtual void UnSubscribe() {}
    [[nodiscard]] virtual bool Visible() const { return false; }
    [[nodiscard]] const persistence::ItemShop& GetItem() const { return _item; }
    // The countdown of a variant with a timer; null otherwise.
    [[nodiscard]] virtual KingOffer* Counter() { return nullptr; }

    const std::string ID;

protected:
    persistence::ItemShop _item;
};

}  // namespace offers
