// QuizCompleteData: the result of one match. The quiz screen creates it at
// the start of each match and fills it as the match runs; the missions, the
// dueling club and the result dialogs read it. A plain record, no behaviour.
#pragma once

#include <cstdint>

namespace persistence {

struct QuizCompleteData {
    bool isWin = false;                      // finished first
    std::int32_t currentPlace = 0;           // 1 for a win
    std::int32_t currentQuestion = 0;        // question reached when the match ended
    bool isHasEnergyBonus = false;           // held the energy ticket at the start
    bool IsActivateStarcatcherTimer = false; // star multiplier running at the start
    std::int32_t UseFiftyFifty = 0;
    std::int32_t UseImmunity = 0;
    bool isHasExtra = false;
    std::int32_t correctAnswer = 0;
    std::int32_t WrongAnswer = 0;
    std::int32_t CorrectFiveDifficulty = 0;  // correct answers to difficulty-5 questions
    std::int32_t QuickAnswerContract = 0;    // nothing sets it
    std::int32_t Cache = 0;                  // 1 once a correct answer has updated the missions
    std::int32_t QuickAnswer = 0;            // nothing sets it
    bool IsAnwerForMissions = false;         // answered first among those still in
    bool HasKing = false;                    // a frame was shown for some player
};

}  // namespace persistence
