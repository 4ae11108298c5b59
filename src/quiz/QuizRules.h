// QuizRules: the seat rules of the quiz screen that depend only on numbers:
// the error limit (3, or 4 with an active extra try), the clamp of a shown
// error count, and the local player's place at the end of a match.
//
// Called by the quiz screen (QuizPlayingField) and the bots. Pure functions.
#pragma once

#include <vector>

namespace quiz {

class QuizRules {
public:
    QuizRules() = delete;

    static constexpr int MaxErrors = 3;           // the error limit
    static constexpr int MaxErrorsExtraTry = 4;   // with an active extra try

    // The error limit of a seat.
    static constexpr int ErrorLimit(bool extraTry) { return extraTry ? MaxErrorsExtraTry : MaxErrors; }
    // The count a seat shows: with an extra try above 3 becomes 4, otherwise
    // 3 or more becomes 3.
    static constexpr int ClampErrors(int errors, bool extraTry) {
        if (extraTry) return errors > MaxErrors ? MaxErrorsExtraTry : errors;
        return errors >= MaxErrors ? MaxErrors : errors;
    }
    // The seat has reached its limit.
    static constexpr bool AtLimit(int errors, bool extraTry) { return errors >= ErrorLimit(extraTry); }
    // A removed opponent whose count is back under the limit returns:
    // error < 3, or error <= 3 with an extra try.
    static constexpr bool UnderLimit(int errors, bool extraTry) {
        return errors < MaxErrors || (extraTry && errors <= MaxErrors);
    }

    // What the place needs to know of one opponent seat.
    struct OpponentSeat {
        bool isKick = false;       // removed
        int errors = 0;            // currentErrors
        bool extraTry = false;     // extra try active
        bool networkLost = false;  // its extra badge shows "network:lost"
    };
    // 1 for the local player, plus 1 for each opponent still in, except one
    // that is one error from its limit while its connection is lost.
    static int UserPlace(const std::vector<OpponentSeat>& opponents);
};

}  // namespace quiz
