// WindowQuizFinish: the place of the local player at the end of a match.
#include "quiz/WindowQuizFinish.h"

#include <exception>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "platform/AnalyticController.h"
#include "platform/AnalyticEvents.h"
#include "quiz/QuizController.h"
#include "quiz/QuizPlayingField.h"
#include "quiz/WindowQuizReward.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace quiz {
namespace {

using persistence::DuelTypeTask;

}  // namespace

void WindowQuizFinish::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowQuizFinish>(); });
    // The reward window's behaviour is registered here as well, because SetUp looks for it on
    // "Window:QuizReward".
    WindowQuizReward::Register(builder);
}

void WindowQuizFinish::SetUp() {
    // One pass only, so Continue gets a single listener however many matches end in this window.
    if (_isSetUp) return;
    _isSetUp = true;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (_uiWindow) {
        _uiWindow->Init();
        if (ui::UIWidget* button = _uiWindow->GetWidgetById("Button:GameFinish:Continue"))
            _fadeButton = button->GetGameObject().GetComponent<engine::Button>();
    }
    if (!_fadeButton) engine::Log::Error("WindowQuizFinish: no element 'Button:GameFinish:Continue'");
    if (_uiWindow) _reportFlag.Bind(_uiWindow->GetWidgetById("Button:GameFinish:Report"), "Button:GameFinish:Report");
    const engine::Ref<WindowQuizFinish> self(this);
    if (_fadeButton) _fadeButton->AddListener([self] {
        if (WindowQuizFinish* dialog = self.Get()) dialog->OnContinue();
    });
    // The reward window is created before Continue can be pressed, so OnContinue only has to test
    // the Ref. If the lookup throws, the error is logged and this dialog still works; Continue
    // then closes it without opening a reward.
    try {
        QuizReward = ui::WindowController::Instance()->GetWindow("Window:QuizReward");
        QuizReward->Create();
        _windowQuizReward = QuizReward->GetGameObject().GetComponent<WindowQuizReward>();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowQuizFinish: reward window: ") + e.what());
    }
    if (!_windowQuizReward) engine::Log::Error("WindowQuizFinish: no WindowQuizReward on \"Window:QuizReward\"");
}

// Reads currentStar, currentBank and _completeData, so SetValue must fill them first. No key is
// held back on a loss: the record goes along with each call and carries isWin. The last argument
// is the amount, 1 for a plain event or a count taken from the match.
void WindowQuizFinish::ReportToMissions() const {
    QuizPlayingField* screen = _screen.Get();
    if (screen == nullptr || !screen->Services().missionUpdate) return;
    const auto& update = screen->Services().missionUpdate;
    const persistence::QuizCompleteData& r = _completeData;
    update(MissionUpdate::BonusUse, "All", r, 1);
    update(MissionUpdate::CorrectAnswer, "answersCorrect_difficulty5_once", r, r.CorrectFiveDifficulty);
    update(MissionUpdate::Quiz, "quizVictory_clear", r, 1);
    update(MissionUpdate::Quiz, "quizVictory_mistakes", r, r.WrongAnswer);
    update(MissionUpdate::Quiz, "Win", r, 1);
    update(MissionUpdate::Quiz, "Complete", r, 1);
    // The same amount goes out under two keys: a match with 4 stars passes 4 for "Stars" and 4 for
    // "StarsOneGame". The coins below work the same way.
    update(MissionUpdate::Collect, "Stars", r, currentStar);
    update(MissionUpdate::Collect, "StarsOneGame", r, currentStar);
    update(MissionUpdate::Collect, "Coins", r, currentBank);
    update(MissionUpdate::Collect, "CoinsOneGame", r, currentBank);
    update(MissionUpdate::BonusUse, "Ticket", r, 1);
    update(MissionUpdate::CorrectAnswer, "QuestionsCount", r, r.currentQuestion);
    update(MissionUpdate::BonusUse, "Energy", r, 1);
    update(MissionUpdate::CorrectAnswer, "Victory_questions", r, r.correctAnswer);
}

void WindowQuizFinish::SetValue(int Star, int Bank, const persistence::QuizCompleteData& _quizCompleteData) {
    SetUp();
    QuizPlayingField* screen = _screen.Get();
    // Passes a club task on only when there is a screen and its duelTask service is set; otherwise
    // the call does nothing.
    const auto duel = [screen](DuelTypeTask task, int value) {
        if (screen != nullptr && screen->Services().duelTask) screen->Services().duelTask(task, value);
    };
    // 1
    currentStar = Star;
    currentBank = Bank;
    // The record is copied because OnContinue hands it to the reward dialog later, after the quiz
    // screen has been cleared.
    _completeData = _quizCompleteData;
    isActivate = true;
    CurrentPlace = _completeData.currentPlace;
    // 2
    duel(DuelTypeTask::Stars, Star);
    // 3
    ReportToMissions();
    // 4
    IsHasEnergyBonus = _completeData.isHasEnergyBonus;
    // Coins and the win count only on a victory, while stars and the game count go out on either
    // result. A lost match with 3 stars and 50 coins sends Stars 3 and GamesCount 1, and no Coins.
    if (_completeData.isWin) {
        duel(DuelTypeTask::Coins, Bank);
        duel(DuelTypeTask::Winners, 1);
    }
    if (IsHasEnergyBonus) platform::AnalyticEvents::EnergyBonusResult(_completeData.isWin);
    // 5
    duel(DuelTypeTask::GamesCount, 1);
    // 6
    QuizController* model = QuizController::Instance();
    if (model != nullptr && model->CurrentMode) model->CurrentMode->Disconect(_completeData.isWin);
    // 7
    if (_uiWindow) _uiWindow->Show("visible:" + std::to_string(CurrentPlace));
    // The question is taken from the quiz screen's own flag now, before OnContinue clears that
    // screen.
    _reportFlag.SetQuestion(screen != nullptr ? screen->ReportFlag().Question() : std::string());
    _isOpen = true;
    platform::AnalyticController::QuizWinParam(_completeData.isWin, Star, Bank, _completeData.currentQuestion,
                                               _completeData.IsActivateStarcatcherTimer);
}

void WindowQuizFinish::OnContinue() {
    // 3 (continue)
    if (!isActivate) return;
    // Two flags with different lifetimes: isActivate falls at once, so a second press is ignored,
    // while _isOpen stays true until the reward dialog has been filled. IsOpen() therefore still
    // answers true during Clear and SetValue.
    isActivate = false;
    engine::SoundManager::PlayEffect("ClickDefault_1");
    if (_uiWindow) _uiWindow->Show("hidden");
    if (QuizPlayingField* screen = _screen.Get()) screen->Clear();
    engine::SoundManager::PlayMusic("MobileScene");
    if (_windowQuizReward) {
        // The services must arrive before SetValue, which already calls several of them while it
        // fills the dialog.
        if (QuizPlayingField* screen = _screen.Get()) _windowQuizReward->SetServices(screen->Services());
        // The win flag comes from the place: place 1 passes true, place 2 passes false. The record
        // travels beside it with its own isWin, which the reward dialog reads for the king offer.
        _windowQuizReward->SetValue(currentStar, currentBank, IsHasEnergyBonus, CurrentPlace == 1, _completeData);
    }
    _isOpen = false;
}

}  // namespace quiz
