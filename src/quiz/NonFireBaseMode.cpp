// NonFireBaseMode: the offline match: start time, bots, the local seat and
// the match's 14 questions from the local file.
#include "quiz/NonFireBaseMode.h"

#include "core/GameConfig.h"
#include "dialogs/LocalizeAdapter.h"
#include "engine/Log.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "quiz/BotController.h"
#include "quiz/QuestionParse.h"
#include "quiz/QuizController.h"

namespace quiz {
namespace {

// Runs a match without the cloud. Init sets the start time, creates the bots and seats the local
// player; UpdateData later turns one block of records from the local file into field questions,
// and the player's answers go straight into the match model. Question texts follow the localizer's
// language, or en_US when there is no localizer. The quiz controller is dereferenced without a
// test, so it must exist before a match is driven through here.
std::string LanguageCode() {
    auto* localize = dialogs::LocalizeAdapter::Instance();
    return localize != nullptr ? localize->GetLanguageCode() : std::string("en_US");
}

}  // namespace

void NonFireBaseMode::Init() {
    auto& quiz = *QuizController::Instance();
    quiz.SetStartTimer(quiz.GetSetverTimer() + core::GameConfig::StartGameOffset);
    if (auto* bots = BotController::Instance()) bots->CreateBots();
    const std::string id = QuizController::LocalPlayerId();
    if (IQuizField* field = quiz.Field()) {
        field->SetUsers(id);
        field->SetEmoji(id, "");
        field->SetExtraTry(id, persistence::SaveController::ExtraTryTimer() > 0,
                           persistence::SaveController::IsHasEnergyBonus());
    }
    // The returned list is not used here; UpdateData asks for it again with the language code of
    // that moment.
    persistence::Misc::GetNonFirebaseQuestion(LanguageCode());
}

void NonFireBaseMode::Disconect(bool isWin) {
    auto& quiz = *QuizController::Instance();
    // Sent before Clear, so the report is made while the match is still in place.
    quiz.SendAnalytic(isWin);
    quiz.Clear();
}

void NonFireBaseMode::UseImmunity(int currentQuestion) {
    QuizController::Instance()->UseImmunity(QuizController::LocalPlayerId(), currentQuestion);
}

void NonFireBaseMode::ResetUserAnswer() {
    _isAnswerPlayer = false;
    const auto& hooks = QuizController::Instance()->Hooks();
    if (hooks.resetCloudAnswer) hooks.resetCloudAnswer();
}

void NonFireBaseMode::TimeOver() { QuizController::Instance()->TimeOver(); }

void NonFireBaseMode::SetPlayerAnswer(int currentQuestion, bool isTrue, int checkQuestionCount) {
    (void)checkQuestionCount;
    auto& quiz = *QuizController::Instance();
    quiz.SetUser(QuizController::LocalPlayerId(), quiz.GetSetverTimer(), currentQuestion, isTrue, true);
    PlayerAnswer = isTrue;
    _isAnswerPlayer = true;
    // The answer fields are already set at this point, so a hook that asks this mode sees the new
    // answer.
    if (quiz.Hooks().duelCorrectAnswer) quiz.Hooks().duelCorrectAnswer(isTrue);
}

void NonFireBaseMode::UpdateData(const std::string& key, const Snapshot& child) {
    (void)key;
    (void)child;
    auto& quiz = *QuizController::Instance();
    const std::string code = LanguageCode();
    const auto questions = persistence::Misc::GetNonFirebaseQuestion(code);
    const int counter = persistence::SaveController::GetQuizCounter();
    for (int i = 0; i < QuestionsPerMatch; ++i) {
        // Match 2, question 3 gives 2 * 14 + 3 = 31. The index is unsigned, so a negative counter
        // gets its own test below.
        const std::size_t index = static_cast<std::size_t>(counter) * QuestionsPerMatch + i;
        if (counter < 0 || index >= questions->Question.size()) {
            // An incomplete file: the match gets the questions found; the
            // screen ends it when they run out.
            engine::Log::Error("NonFireBaseMode: the offline questions \"Question_" + code + "\" have no entry " +
                               std::to_string(index) + " for match " + std::to_string(counter));
            break;
        }
        const auto& record = questions->Question[index];
        // The record's first answer is the right one, and that order is kept: nothing on this path
        // shuffles.
        std::vector<QuestionParse::AnswerButton> answers{
            {record.answer1, true}, {record.answer2, false}, {record.answer3, false}, {record.answer4, false}};
        const std::string tag = record.usedata == 1 ? std::string(core::GameConfig::TagPicture) : std::string();
        auto question = QuestionParse::CreateQuestion(tag, record.difficulty, std::move(answers), record.question);
        question.Id = record.id;
        // Stored under i, the place within the match (0 to 13), not under the index in the file.
        if (IQuizField* field = quiz.Field()) field->AddQuestion(i, question);
    }
    // Reached after the early break too, so the hook can fire with fewer than 14 questions or
    // none.
    if (quiz.Hooks().questionsReady) quiz.Hooks().questionsReady();
}

}  // namespace quiz
