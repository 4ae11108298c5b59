// WindowQuizReward: "Window:QuizReward", after the finish dialog: the coins
// (kept only on a win) and stars of the match, the energy ticket's outcome,
// a hint where to go next, and three ways on: back to the map (Quit), a new
// match through the inventory (NewGame) or the missions window (Missions).
//
// Opened by WindowQuizFinish (SetValue) with the services of the quiz
// screen. Which next step it suggests follows the match counter, the
// missions tutorial, the king offer, complete missions and the map's
// stars; the device back key takes the suggested way. Each action acts once
// per opening. Main thread.
#pragma once

#include <functional>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/QuizCompleteData.h"
#include "quiz/QuizScreenServices.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace quiz {

class WindowQuizReward : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "WindowQuizReward";

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<ui::UIWidget> WNewGame;
    engine::Ref<ui::UIWidget> StarsNotification;
    engine::Ref<ui::UIWidget> EnergyReward;
    engine::Ref<engine::Button> QuitButton;
    engine::Ref<engine::Button> MissionButton;
    engine::Ref<engine::Button> NewGameButton;
    engine::Ref<engine::TextLabel> _starText;
    engine::Ref<engine::TextLabel> _coinsText;
    bool _Init = false;
    bool isActivate = false;
    bool IsWin = false;

    static void Register(ui::TemplateBuilder& builder);

    void SetServices(QuizScreenServices services) { _services = std::move(services); }
    void Init();
    void SetValue(int currentStar, int currentBank, bool isHasEnergyBonus, bool isWin,
                  const persistence::QuizCompleteData& quizCompleteData);
    void NewGame();
    void Quit();
    void Missions();

private:
    void ChooseNextStep(const persistence::QuizCompleteData& data);
    void KingOfferStep();
    void BindBackKey();
    [[nodiscard]] bool MissionsTutorialDue() const;
    // The action may run: once per opening; hides the window first.
    bool BeginAction();
    static bool Ask(const std::function<bool()>& question) { return question && question(); }

    QuizScreenServices _services;
};

}  // namespace quiz
