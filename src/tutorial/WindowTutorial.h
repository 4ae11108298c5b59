// WindowTutorial: the behaviour of "Window:Tutorial", the card over the
// dimmed map that shows a tutorial step's message and the one button that
// goes on, with a sound switch and the language list.
//
// States: "visible:step:<n>" for the steps 1 to 5 (each shows its own
// button), "visible:languages" (the list of the eight languages with its
// back panel), "hidden". The message is the translation of
// "tutorial:step:<n>"; a language button switches the game's language and
// translates the message again at once.
//
// TutorialController creates the window at start-up, shows the steps
// (SetTutorialStep) and installs the step buttons' actions (Play, the two
// cell buttons, Missions); sound and language are the window's own. Every
// button plays "ClickDefault_1" first. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace tutorial {

class WindowTutorial : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "WindowTutorial";
    static constexpr const char* kLanguagesState = "visible:languages";

    // What the step buttons do (the controller's flow); an empty one does
    // nothing but its click sound.
    struct Actions {
        std::function<void()> play;
        std::function<void(int cell)> openCell;
        std::function<void()> missions;
    };

    static void Register(ui::TemplateBuilder& builder);
    // "visible:step:<step>" and "tutorial:step:<step>".
    [[nodiscard]] static std::string StepState(int step);
    [[nodiscard]] static std::string StepMessageKey(int step);

    void SetActions(Actions actions) { _actions = std::move(actions); }

    // Once: looks up the elements, attaches the handlers, shows the saved
    // sound switch and marks the current language.
    void Init();
    // Init if needed; shows the step's state and message.
    void SetTutorialStep(int step);
    // The sound widget; saves music and effects as `isOn` and mutes both
    // when off.
    void SetSoundSetting(bool isOn);
    // Every language button "disabled".
    void ClearSelection();

    [[nodiscard]] bool IsInit() const { return isInit; }
    [[nodiscard]] int CurrentStep() const { return currentStep; }

    bool isInit = false;
    int currentStep = 0;
    std::string currentState;   // the state the language list returns to

private:
    struct LanguageButton {
        std::string code;
        std::string name;
        engine::Ref<ui::UIWidget> widget;
    };

    ui::UIWidget* Widget(const std::string& id) const;
    void OnClick(const std::string& widgetId, std::function<void()> handler);
    void ShowMessage();
    void MarkLanguage();
    void OpenLanguages();
    void CloseLanguages();
    void SelectLanguage(const std::string& code, const std::string& name);
    static void ShowWidget(const engine::Ref<ui::UIWidget>& widget, const std::string& state);

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<engine::TextLabel> Message;
    engine::Ref<ui::UIWidget> languageSettingsUIWidget;
    engine::Ref<ui::UIWidget> soundWidget;
    engine::Ref<ui::UIWidget> _back;
    std::vector<LanguageButton> _languages;
    Actions _actions;
};

}  // namespace tutorial
