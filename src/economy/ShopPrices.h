// ShopPrices: the price texts of the packs sold for money (the coin packs
// of the coin shop and the no-coins dialog, their sale packs, the bonus
// packs, the offer packs). The game has no store of its own: a pack's price is shown, and
// taking the pack grants it. Prices are authored here by pack name; an
// unknown pack shows the lowest price. The old price of a discounted pack is
// the price before `sale` percent off. Called by the shop windows.
#pragma once

#include <string>

namespace economy {

// The price in hundredths of the currency unit.
[[nodiscard]] int PackPriceCents(const std::string& name);
// "$4.99" for 499.
[[nodiscard]] std::string PriceText(int cents);
[[nodiscard]] std::string PackPriceText(const std::string& name);
// The price before `sale` percent off, rounded to the next .99.
[[nodiscard]] std::string PackOldPriceText(const std::string& name, int sale);

}  // namespace economy
