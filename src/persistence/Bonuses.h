// bonuses: the kinds of reward. The numbers are stored in saved missions,
// duel tasks, the catalogue and administrator rewards, so they never change.
#pragma once

#include <cstdint>

namespace persistence {

enum class bonuses : std::int32_t {
    ExtraTry = 0,
    FiftyFifty = 1,
    Immunity = 2,
    Coins = 3,
    Stars = 4,
    None = 5,
    Key = 6,
    King = 7,
    Emoji = 8,
    Energy = 9,
    Frame = 10,
    Trophies = 11,
};

}  // namespace persistence
