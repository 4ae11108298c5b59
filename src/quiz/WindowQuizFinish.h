// WindowQuizFinish: "Window:QuizFinish", the end of a match: the local
// player's place ("visible:1" … "visible:5") and Continue.
//
// Opened by the quiz screen's ExitGame (SetValue): reports the match to the
// dueling club and the missions, closes the match's transport
// (IMode::Disconect: match statistics, the winning series, the match
// counter) and sends the result analytics. While it is open the quiz screen
// does not advance (IsOpen). Continue (once per opening) clears the screen,
// switches to the map's music and opens the reward dialog. A flag row
// ("Button:GameFinish:Report") reports the match's last question. Main thread.
#pragma once

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "persistence/QuizCompleteData.h"
#include "quiz/QuestionReportFlag.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWindow.h"

namespace quiz {

class QuizPlayingField;
class WindowQuizReward;

class WindowQuizFinish : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "WindowQuizFinish";

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<ui::UIWindow> QuizReward;
    engine::Ref<WindowQuizReward> _windowQuizReward;
    engine::Ref<engine::Button> _fadeButton;
    int currentStar = 0;
    int currentBank = 0;
    int CurrentPlace = 0;
    bool isActivate = false;
    bool IsHasEnergyBonus = false;
    persistence::QuizCompleteData _completeData;

    static void Register(ui::TemplateBuilder& builder);

    void SetScreen(QuizPlayingField* screen) { _screen = screen; }
    void SetValue(int Star, int Bank, const persistence::QuizCompleteData& _quizCompleteData);
    void OnContinue();
    [[nodiscard]] bool IsOpen() const { return _isOpen; }

private:
    void SetUp();
    void ReportToMissions() const;

    engine::Ref<QuizPlayingField> _screen;
    bool _isOpen = false;
    bool _isSetUp = false;
    QuestionReportFlag _reportFlag;  // the last question of the match
};

}  // namespace quiz
