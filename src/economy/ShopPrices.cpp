// ShopPrices: authored pack prices.
#include "economy/ShopPrices.h"

#include <cstdio>
#include <map>

namespace economy {

// Looks a pack's price up by name in a fixed table of cents, formats cents as dollar text, and
// works a sale's old price back from the current one.
int PackPriceCents(const std::string& name) {
    static const std::map<std::string, int> kPrices = {
        {"CoinsPack_1", 99},      {"CoinsPack_2", 499},     {"CoinsPack_3", 1499},    {"CoinsPack_4", 2999},
        {"CoinsPackSale_1", 99},  {"CoinsPackSale_2", 299}, {"CoinsPackSale_3", 799}, {"CoinsPackSale_4", 1499},
        {"FiftyFifty", 199},      {"Immunity", 199},        {"ExtraTry", 199},
        {"OfferKing", 499},       {"OfferKingSale", 299},   {"OfferKingBlackFriday", 199},
        {"OfferHelloween", 499},  {"OfferHelloweenSale", 299}, {"OfferExplorer", 399},
    };
    const auto it = kPrices.find(name);
    return it == kPrices.end() ? 99 : it->second;
}

std::string PriceText(int cents) {
    char text[32];
    // The two-digit padding keeps the zero in 1505 cents, giving $15.05.
    std::snprintf(text, sizeof text, "$%d.%02d", cents / 100, cents % 100);
    return text;
}

std::string PackPriceText(const std::string& name) { return PriceText(PackPriceCents(name)); }

std::string PackOldPriceText(const std::string& name, int sale) {
    const int cents = PackPriceCents(name);
    // A sale of 100 would divide by zero below, so percentages outside 1 to 99 show the current
    // price.
    if (sale <= 0 || sale >= 100) return PriceText(cents);
    const int before = cents * 100 / (100 - sale);
    // For 299 cents at 40 percent off, before is 29900 / 60 = 498; dropping its cents and adding
    // 99 gives 499, shown as $4.99.
    return PriceText(before / 100 * 100 + 99);
}

}  // namespace economy
