// WindowQuizImmunity: "Window:QuizImmunity", the five seconds in which the
// local player, at its error limit, may spend immunities to cancel one
// error. The first use of a match costs 1, each further one twice the last.
//
// Opened by the quiz screen (Init) when seat 0 reaches its limit; the bar
// fills over GameConfig::ImmunityTime; when it is full the local player is
// removed ("Imunity Kick") and the match is lost. The use button spends
// the immunities through the match's mode (the model lowers the error
// count) and runs the screen's callback. Closed by a use, the time-out or
// the match's end (ForceHidden); Clear returns the cost to 1. Main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/Button.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWindow.h"

namespace quiz {

class QuizPlayingField;

class WindowQuizImmunity : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "WindowQuizImmunity";

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<engine::Button> ButtonUseImmunity;
    engine::Ref<engine::TextLabel> TextImmunityCounter;
    engine::Ref<engine::TextLabel> TextGameCost;
    float timer = 0.0f;
    bool Activate = false;
    bool isCache = false;
    int currentCost = 1;
    int CurrentQuestion = 0;
    std::function<void()> useImmunity;

    static void Register(ui::TemplateBuilder& builder);

    void SetScreen(QuizPlayingField* screen);
    void Init(int _currentQuestion, std::function<void()> _useImmunity);
    void Cache();
    void Clear() { currentCost = 1; }
    void ForceHidden();
    void OnUse();
    [[nodiscard]] bool isActivate() const { return Activate; }

protected:
    void Update(float deltaTime) override;

private:
    void Close();

    engine::Ref<QuizPlayingField> _screen;
};

}  // namespace quiz
