// QuizMissions: the counting rules of the match-result missions.
#include "missions/QuizMissions.h"

namespace missions {

// Turns one match message into the new progress: a message of another sub-kind leaves it as it is,
// Complete and Win add one, and the other kinds overwrite it, so a streak falls back to 0 on a
// match not won.
std::int32_t QuizMissions::Rule(QuizStatus type, const UpdateQuiz& message, std::int32_t current,
                                const std::vector<std::int32_t>& targets) {
    if (message._quizStatus != type) return current;
    // A message without match data counts as not won, which is why the cases below may read the
    // data once won is true.
    const bool won = message._quizCompleteData && message._quizCompleteData->isWin;
    switch (type) {
        case QuizStatus::Complete: return current + 1;
        case QuizStatus::Win: return won ? current + 1 : current;
        case QuizStatus::Winning_streak: return won ? message.Count : 0;
        case QuizStatus::quizVictory_clear:
            return (won && message._quizCompleteData->WrongAnswer == 0) ? 1 : 0;
        case QuizStatus::quizVictory_mistakes:
            // With targets {1, 3} a win gives 1 when message.Count is at least 3; without a second
            // target a win is enough.
            return (won && (targets.size() < 2 || message.Count >= targets[1])) ? 1 : 0;
    }
    return current;
}

}  // namespace missions
