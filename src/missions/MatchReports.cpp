// MatchReports: the match's messages to the missions.
#include "missions/MatchReports.h"

#include <algorithm>
#include <optional>

#include "missions/MissionsController.h"
#include "missions/UpdateMissionData.h"

namespace missions {
namespace {

void Send(const UpdateMissionData& message) {
    if (MissionsController* controller = MissionsController::Instance()) controller->UpdateValue(message);
}

// The enumeration value named `name`, among 0..last.
template <typename Enum>
std::optional<Enum> Named(std::string_view name, int last) {
    for (int i = 0; i <= last; ++i)
        if (Name(static_cast<Enum>(i)) == name) return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace

void MatchReports::MatchStart(const persistence::QuizCompleteData& record) {
    Send(UpdateCorrect(CorrectType::answersCorrect_comeback, record, 0));
    Send(UpdateCorrect(CorrectType::answersCorrect_fast, record, 0));
}

void MatchReports::CorrectAnswer(persistence::QuizCompleteData& record, int difficulty) {
    Send(UpdateCorrect(CorrectType::QuickAnswer, record, 1));
    Send(UpdateCorrect(CorrectType::answersCorrect_fast, record, 1));
    Send(UpdateCorrect(static_cast<CorrectType>(std::clamp(difficulty, 0, 5)), record, 1));
    record.Cache = 1;
    Send(UpdateCorrect(CorrectType::answersCorrect_comeback, record, 1));
}

void MatchReports::FiftyFiftyUsed() { Send(UpdateUseBonuses(MissionsBonus::FiftyFifty, std::nullopt, 1)); }

void MatchReports::ImmunityUsed() { Send(UpdateUseBonuses(MissionsBonus::Immunity, std::nullopt, 1)); }

void MatchReports::MatchEnd(const persistence::QuizCompleteData& record, int stars, int coins) {
    Send(UpdateUseBonuses(MissionsBonus::All, record, 1));
    Send(UpdateCorrect(CorrectType::answersCorrect_difficulty5_once, record, record.CorrectFiveDifficulty));
    Send(UpdateQuiz(QuizStatus::quizVictory_clear, record, 1));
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

bool MatchReports::SendNamed(persistence::MissionType kind, std::string_view subKind,
                             const persistence::QuizCompleteData& record, int value) {
    using persistence::MissionType;
    switch (kind) {
        case MissionType::CorrectAnswer:
            if (auto type = Named<CorrectType>(subKind, static_cast<int>(CorrectType::QuickAnswer))) {
                Send(UpdateCorrect(*type, record, value));
                return true;
            }
            return false;
        case MissionType::UseBonusses:
            if (auto type = Named<MissionsBonus>(subKind, static_cast<int>(MissionsBonus::All))) {
                Send(UpdateUseBonuses(*type, record, value));
                return true;
            }
            return false;
        case MissionType::Collect:
            if (auto type = Named<CollectType>(subKind, static_cast<int>(CollectType::StarsOneGame))) {
                Send(UpdateCollect(*type, record, value));
                return true;
            }
            return false;
        case MissionType::QuizStatus:
            if (auto type = Named<QuizStatus>(subKind, static_cast<int>(QuizStatus::quizVictory_mistakes))) {
                Send(UpdateQuiz(*type, record, value));
                return true;
            }
            return false;
        default:
            return false;
    }
}

void MatchReports::WinningStreak(const persistence::QuizCompleteData& record, int value) {
    Send(UpdateQuiz(QuizStatus::Winning_streak, record, value));
}

}  // namespace missions
