// MissionKinds: the sub-kinds of the four mission kinds (saved by number in
// the mission record) and the names their values go to analytics under
// ("Type_" + name). Used by the mission classes, the match reports and the
// missions controller.
#pragma once

#include <cstdint>
#include <string>

namespace missions {

enum class CollectType : std::int32_t { Coins = 0, Stars = 1, CoinsOneGame = 2, StarsOneGame = 3 };

enum class CorrectType : std::int32_t {
    None = 0,
    One = 1,
    Two = 2,
    three = 3,
    Four = 4,
    Five = 5,
    QuestionsCount = 6,
    Victory_questions = 7,
    answersCorrect_difficulty5_once = 8,
    answersCorrect_comeback = 9,
    answersCorrect_fast = 10,
    QuickAnswer = 11,
};

enum class QuizStatus : std::int32_t {
    Complete = 0,
    Win = 1,
    Winning_streak = 2,
    quizVictory_clear = 3,
    quizVictory_mistakes = 4,
};

enum class MissionsBonus : std::int32_t { Ticket = 0, FiftyFifty = 1, Immunity = 2, Energy = 3, All = 4 };

// The value's own name ("Stars", "answersCorrect_fast", ...); the number as
// text for a value outside the enumeration.
std::string Name(CollectType v);
std::string Name(CorrectType v);
std::string Name(QuizStatus v);
std::string Name(MissionsBonus v);

}  // namespace missions
