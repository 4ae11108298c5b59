// TypeOffer: the catalogue section an item belongs to (stored by number).
#pragma once

#include <cstdint>

namespace persistence {

enum class TypeOffer : std::int32_t {
    None = 0,          // not listed anywhere
    ShopItem = 1,      // coin packs
    SpecialOffer = 2,  // offer packs, found by name
    EnergyOffer = 3,   // energy packs
};

}  // namespace persistence
