// MatchReports: the match's messages to the missions.
#include "missions/MatchReports.h"

#include <algorithm>

#include "missions/MissionsController.h"
#include "missions/UpdateMissionData.h"

namespace missions {
namespace {

// Translates the events of a match into mission messages, each carrying a sub-kind, an amount and,
// where one is at hand, the match record. Every message goes through Send, which drops it when
// there is no missions controller. The missions then filter by kind and apply their own rule, so
// one event may send several messages, and their order is part of the behaviour.
void Send(const UpdateMissionData& message) {
    if (MissionsController* controller = MissionsController::Instance()) controller->UpdateValue(message);
}

}  // namespace

// Sends an amount of 0 to the same two sub-kinds that receive 1 for a correct answer.
void MatchReports::MatchStart(const persistence::QuizCompleteData& record) {
    Send(UpdateCorrect(CorrectType::answersCorrect_comeback, record, 0));
    Send(UpdateCorrect(CorrectType::answersCorrect_fast, record, 0));
}

void MatchReports::CorrectAnswer(persistence::QuizCompleteData& record, int difficulty) {
    Send(UpdateCorrect(CorrectType::QuickAnswer, record, 1));
    Send(UpdateCorrect(CorrectType::answersCorrect_fast, record, 1));
    // The difficulty doubles as the sub-kind's number, so it is held within 0..5: a 7 is sent as 5
    // and a -2 as 0.
    Send(UpdateCorrect(static_cast<CorrectType>(std::clamp(difficulty, 0, 5)), record, 1));
    // The three messages above have already gone out by now, so the mark is set for the comeback
    // message and those after it.
    record.Cache = 1;
    Send(UpdateCorrect(CorrectType::answersCorrect_comeback, record, 1));
}

// No match record is passed in here, so the message carries none.
void MatchReports::FiftyFiftyUsed() { Send(UpdateUseBonuses(MissionsBonus::FiftyFifty, std::nullopt, 1)); }

void MatchReports::ImmunityUsed() { Send(UpdateUseBonuses(MissionsBonus::Immunity, std::nullopt, 1)); }

void MatchReports::MatchEnd(const persistence::QuizCompleteData& record, int stars, int coins) {
    Send(UpdateUseBonuses(MissionsBonus::All, record, 1));
    Send(UpdateCorrect(CorrectType::answersCorrect_difficulty5_once, record, record.CorrectFiveDifficulty));
    Send(UpdateQuiz(QuizStatus::quizVictory_clear, record, 1));
    // Here the amount is the number of wrong answers, not a count of one.
    Send(UpdateQuiz(QuizStatus::quizVictory_mistakes, record, record.WrongAnswer));
    Send(UpdateQuiz(QuizStatus::Win, record, 1));
    Send(UpdateQuiz(QuizStatus::Complete, record, 1));
    Send(UpdateCollect(CollectType::Stars, record, stars));
    Send(UpdateCollect(CollectType::StarsOneGame, record, stars));
    Send(UpdateCollect(CollectType::Coins, record, coins));
    Send(UpdateCollect(CollectType::CoinsOneGame, record, coins));
    Send(UpdateUseBonuses(MissionsBonus::Ticket, record, 1));
    Send(UpdateCorrect(CorrectType::QuestionsCount, record, record.currentQuestion));
    Send(UpdateUseBonuses(MissionsBonus::Energy, record, 1));
    Send(UpdateCorrect(CorrectType::Victory_questions, record, record.correctAnswer));
}

void MatchReports::WinningStreak(const persistence::QuizCompleteData& record, int value) {
    Send(UpdateQuiz(QuizStatus::Winning_streak, record, value));
}

}  // namespace missions
