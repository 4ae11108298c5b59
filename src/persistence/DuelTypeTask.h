// DuelTypeTask: the kinds of dueling-club task (stored by number).
#pragma once

#include <cstdint>

namespace persistence {

enum class DuelTypeTask : std::int32_t {
    CorrectAnswer = 0,
    Stars = 1,
    Winners = 2,
    Coins = 3,
    GamesCount = 4,
};

}  // namespace persistence
