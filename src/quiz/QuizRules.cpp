// QuizRules: the local player's place.
#include "quiz/QuizRules.h"

namespace quiz {

int QuizRules::UserPlace(const std::vector<OpponentSeat>& opponents) {
    // With no opponents the result stays 1.
    int place = 1;
    for (const OpponentSeat& seat : opponents) {
        if (seat.isKick) continue;
        // A disconnected seat is skipped at exactly 2 errors, or exactly 3 with an extra try.
        if (seat.networkLost && seat.errors == ErrorLimit(seat.extraTry) - 1) continue;
        ++place;
    }
    return place;
}

}  // namespace quiz
