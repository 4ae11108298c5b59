// WindowQuizImmunity: the immunity dialog at the error limit.
#include "quiz/WindowQuizImmunity.h"

#include <algorithm>

#include "core/GameConfig.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"
#include "quiz/QuizController.h"
#include "quiz/QuizPlayingField.h"
#include "ui/UIWidget.h"

namespace quiz {
namespace {

using persistence::SaveController;

}  // namespace

void WindowQuizImmunity::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowQuizImmunity>(); });
}

void WindowQuizImmunity::SetScreen(QuizPlayingField* screen) { _screen = screen; }

void WindowQuizImmunity::Cache() {
    // The flag is set before the lookups, so they run once even when the window or a widget is
    // absent. The Refs then stay empty, and their users test them.
    if (isCache) return;
    isCache = true;
    // Set here on the first opening only. Later openings keep the doubled cost until Clear puts it
    // back to 1.
    currentCost = 1;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowQuizImmunity: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    _uiWindow->Init();
    if (ui::UIWidget* use = _uiWindow->GetWidgetById("Button:QuizImmunity:UseImmunity")) {
        ButtonUseImmunity = use->GetGameObject().GetComponent<engine::Button>();
        const engine::Ref<WindowQuizImmunity> self(this);
        if (ButtonUseImmunity) ButtonUseImmunity->AddListener([self] {
            if (WindowQuizImmunity* dialog = self.Get()) dialog->OnUse();
        });
    } else {
        engine::Log::Error("WindowQuizImmunity: no element 'Button:QuizImmunity:UseImmunity'");
    }
    TextImmunityCounter = _uiWindow->GetTextByName("Text:QuizImmunity:ImmunityCounter");
    TextGameCost = _uiWindow->GetTextByName("Text:QuizImmunity:GameCost");
}

// Starts the countdown before it looks at the window. With no UIWindow nothing is shown, but
// Activate stays true and Update still removes the player when the time is up.
void WindowQuizImmunity::Init(int _currentQuestion, std::function<void()> _useImmunity) {
    // 1
    timer = 0.0f;
    Activate = true;
    Cache();
    // Switched off first; only the branch with enough immunities switches it on again, so the
    // locked and "notEnough" states leave it off.
    if (ButtonUseImmunity) ButtonUseImmunity->SetInteractable(false);
    useImmunity = std::move(_useImmunity);
    CurrentQuestion = _currentQuestion;
    if (!_uiWindow) return;
    // 2
    if (SaveController::ImunityOpen()) {
        // Owning exactly the cost is enough: at a cost of 4, a stock of 3 shows "notEnough" and a
        // stock of 4 enables the button.
        if (SaveController::GetImunity() < currentCost) {
            _uiWindow->Show("visible:notEnough");
        } else {
            _uiWindow->Show("visible");
            if (ButtonUseImmunity) ButtonUseImmunity->SetInteractable(true);
        }
    } else {
        _uiWindow->Show("visible:lock");
    }
    // 3
    if (TextImmunityCounter) TextImmunityCounter->text = std::to_string(SaveController::GetImunity());
    if (TextGameCost) TextGameCost->text = engine::Localization::TextFormat("buttonTitle:play:immunity", {currentCost});
    // Empties the bar at once, so the fill of an earlier opening does not show until the next
    // Update.
    if (ui::UIProgressBar* bar = _uiWindow->GetProgressBar()) bar->SetValue(0.0f);
}

void WindowQuizImmunity::Update(float deltaTime) {
    if (!Activate) return;
    // 4
    timer += deltaTime;
    if (_uiWindow)
        if (ui::UIProgressBar* bar = _uiWindow->GetProgressBar())
            bar->SetValue(std::clamp(timer / core::GameConfig::ImmunityTime, 0.0f, 1.0f));
    if (timer < core::GameConfig::ImmunityTime) return;
    engine::Log::Info("Imunity Kick");
    // Cleared before the kick, so if ending the match leads back to ForceHidden, that call returns
    // at its first test.
    Activate = false;
    // Seat 0 is the local player; the test for an empty list keeps the index valid.
    if (QuizPlayingField* screen = _screen.Get(); screen != nullptr && !screen->playerSettings.empty())
        screen->Kick(screen->playerSettings[0].ID);
    Close();
}

// Does not compare the stock with the cost again: it relies on Init enabling the button only when
// the stock covers currentCost.
void WindowQuizImmunity::OnUse() {
    // 5
    if (!Activate) return;
    Activate = false;
    Close();
    // The current cost is taken before it doubles, so three uses in one match cost 1, 2 and 4,
    // together 7.
    SaveController::UpdateImunity(SaveController::GetImunity() - currentCost);
    currentCost *= 2;
    engine::SoundManager::PlayEffect("ClickDefault_1");
    QuizController* model = QuizController::Instance();
    if (model != nullptr && model->CurrentMode) model->CurrentMode->UseImmunity(CurrentQuestion);
    // Runs after the mode has been told of the use, so the callback comes second to the model's
    // own handling.
    if (useImmunity) useImmunity();
    if (QuizPlayingField* screen = _screen.Get())
        if (screen->Services().missionUpdate)
            screen->Services().missionUpdate(MissionUpdate::BonusUse, "Immunity", screen->_quizCompleteData, 1);
}

// Hides the window without spending, kicking or running the callback, and does nothing when no
// countdown is active. The cost is left as it is.
void WindowQuizImmunity::ForceHidden() {
    // 6
    if (!Activate) return;
    Activate = false;
    Close();
}

void WindowQuizImmunity::Close() {
    if (_uiWindow) _uiWindow->Show("hidden");
}

}  // namespace quiz
