// MissionKinds: value names of the mission sub-kinds.
#include "missions/MissionKinds.h"

#include <array>

namespace missions {
namespace {

// The enumerator's number is the array position, so each table must list its names in the numeric
// order of its enum: CollectType 2 gives "CoinsOneGame".
template <std::size_t N, class E>
std::string Lookup(const std::array<const char*, N>& names, E v) {
    const auto i = static_cast<std::int32_t>(v);
    // A number with no name comes back as digits, "7" or "-1", instead of reading outside the
    // array.
    if (i < 0 || static_cast<std::size_t>(i) >= N) return std::to_string(i);
    return names[static_cast<std::size_t>(i)];
}

}  // namespace

std::string Name(CollectType v) {
    static constexpr std::array<const char*, 4> names{"Coins", "Stars", "CoinsOneGame", "StarsOneGame"};
    return Lookup(names, v);
}

std::string Name(CorrectType v) {
    // The size must match the count of names: a larger one would leave null pointers at the end,
    // and building a std::string from null is undefined.
    static constexpr std::array<const char*, 12> names{
        "None", "One", "Two", "three", "Four", "Five", "QuestionsCount", "Victory_questions",
        "answersCorrect_difficulty5_once", "answersCorrect_comeback", "answersCorrect_fast", "QuickAnswer"};
    return Lookup(names, v);
}

std::string Name(QuizStatus v) {
    static constexpr std::array<const char*, 5> names{"Complete", "Win", "Winning_streak", "quizVictory_clear",
                                                      "quizVictory_mistakes"};
    return Lookup(names, v);
}

std::string Name(MissionsBonus v) {
    static constexpr std::array<const char*, 5> names{"Ticket", "FiftyFifty", "Immunity", "Energy", "All"};
    return Lookup(names, v);
}

}  // namespace missions
