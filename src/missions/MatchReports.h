// MatchReports: the messages a match sends to the missions, in the order
// the missions count them. The quiz screen and the finish dialog call these
// (quiz is above missions); each goes through MissionsController::UpdateValue,
// which saves the missions after every message.
//
//   match start         MatchStart(record)          (the screen's reset)
//   correct answer      CorrectAnswer(record, d)    (sets record.Cache = 1)
//   fifty-fifty used    FiftyFiftyUsed()
//   immunity used       ImmunityUsed()
//   match end           MatchEnd(record, stars, coins)   (the finish dialog)
//   streak bookkeeping  WinningStreak(record, streak)    (QuizHooks::winningStreak)
//
// Main thread. No state of its own.
#pragma once

#include "persistence/QuizCompleteData.h"

namespace missions {

class MatchReports {
public:
    MatchReports() = delete;

    // answersCorrect_comeback (0), then answersCorrect_fast (0).
    static void MatchStart(const persistence::QuizCompleteData& record);
    // QuickAnswer (1), answersCorrect_fast (1), the difficulty (1), then
    // answersCorrect_comeback (1). The match's first correct answer marks
    // the record (Cache = 1) before the comeback message.
    static void CorrectAnswer(persistence::QuizCompleteData& record, int difficulty);
    static void FiftyFiftyUsed();
    static void ImmunityUsed();
    // The fourteen end-of-match messages; `stars` and `coins` are what the
    // player won in the match.
    static void MatchEnd(const persistence::QuizCompleteData& record, int stars, int coins);
    // Winning_streak with the run's streak after a win, 0 after a loss that
    // ended a streak (the record needs only isWin).
    static void WinningStreak(const persistence::QuizCompleteData& record, int value);
};

}  // namespace missions
