// WindowTutorial: the tutorial window's elements and buttons.
#include "tutorial/WindowTutorial.h"

#include "dialogs/LocalizeAdapter.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"

namespace tutorial {
namespace {

using persistence::SaveController;

constexpr const char* kClick = "ClickDefault_1";

}  // namespace

void WindowTutorial::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowTutorial>(); });
}

std::string WindowTutorial::StepState(int step) { return "visible:step:" + std::to_string(step); }

std::string WindowTutorial::StepMessageKey(int step) { return "tutorial:step:" + std::to_string(step); }

// Logs a missing element itself and returns null, also when there is no window, so callers only
// have to skip the null.
ui::UIWidget* WindowTutorial::Widget(const std::string& id) const {
    ui::UIWidget* widget = _uiWindow ? _uiWindow->GetWidgetById(id) : nullptr;
    if (widget == nullptr) engine::Log::Error("WindowTutorial: the window has no element '" + id + "'");
    return widget;
}

// Wraps the handler so that each press first checks that the window still exists, then plays the
// click, then acts. The check has to come first, because the handlers from Init hold a bare this.
void WindowTutorial::OnClick(const std::string& widgetId, std::function<void()> handler) {
    ui::UIWidget* widget = Widget(widgetId);
    if (widget == nullptr) return;
    auto* button = widget->GetGameObject().GetComponent<engine::Button>();
    if (button == nullptr) {
        engine::Log::Error("WindowTutorial: the element '" + widgetId + "' is not a button");
        return;
    }
    const engine::Ref<WindowTutorial> self(this);
    button->AddListener([self, handler = std::move(handler)] {
        if (self.Get() == nullptr) return;
        // The click comes before the handler, so a press on the sound button is still played under
        // the setting it is about to change.
        engine::SoundManager::PlayEffect(kClick);
        handler();
    });
}

void WindowTutorial::Init() {
    if (isInit) return;
    // Set before the lookups, so a failed set-up is not tried again and no handler is attached
    // twice. Without a UIWindow, _uiWindow stays empty and SetTutorialStep returns early.
    isInit = true;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowTutorial on '" + GetGameObject().Name() + "': no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    // 1: the elements.
    Message = _uiWindow->GetTextByName("Text:Tutorial:Message");
    if (!Message) engine::Log::Error("WindowTutorial: the window has no label 'Text:Tutorial:Message'");
    languageSettingsUIWidget = Widget("Button:Tutorial:LanguageSettings");
    soundWidget = Widget("Button:Tutorial:Sound");
    _back = Widget("Widget:Tutorial:LanguageSettings");
    _languages.clear();
    for (const dialogs::SupportedLanguage& language : dialogs::LocalizeAdapter::Languages())
        _languages.push_back({std::string(language.code), std::string(language.buttonName),
                              engine::Ref<ui::UIWidget>(Widget(std::string(language.buttonId)))});
    // 2: the handlers; they capture `this` only, and OnClick drops a click
    // once the window is gone.
    OnClick("Button:Tutorial:Play", [this] {
        if (_actions.play) _actions.play();
    });
    OnClick("Button:Tutorial:OpenCell:Cell_0103_game", [this] {
        // This 1 and the 2 below have to match kFirstCell and kSecondCell of TutorialController,
        // which receives them in OnOpenCell.
        if (_actions.openCell) _actions.openCell(1);
    });
    OnClick("Button:Tutorial:OpenCell:Cell_0104_game", [this] {
        if (_actions.openCell) _actions.openCell(2);
    });
    OnClick("Button:Tutorial:Missions", [this] {
        if (_actions.missions) _actions.missions();
    });
    OnClick("Button:Tutorial:Sound", [this] { SetSoundSetting(!SaveController::GetSound()); });
    OnClick("Button:Tutorial:LanguageSettings", [this] { OpenLanguages(); });
    // The back panel is itself the button that closes the list.
    OnClick("Widget:Tutorial:LanguageSettings", [this] { CloseLanguages(); });
    for (const dialogs::SupportedLanguage& language : dialogs::LocalizeAdapter::Languages()) {
        const std::string code(language.code);
        const std::string name(language.buttonName);
        OnClick(std::string(language.buttonId), [this, code, name] { SelectLanguage(code, name); });
    }
    // 3 and 4
    SetSoundSetting(SaveController::GetSound());
    MarkLanguage();
}

void WindowTutorial::SetTutorialStep(int step) {
    Init();
    if (!_uiWindow) return;
    // Stored before ShowMessage, which builds its key from it: step 2 gives tutorial:step:2.
    currentStep = step;
    _uiWindow->Show(StepState(step));
    ShowMessage();
}

void WindowTutorial::ShowMessage() {
    if (!Message) return;
    // The key stays on the label, so a language switch elsewhere translates
    // it again with the other labels.
    Message->localizationKey = StepMessageKey(currentStep);
    Message->text = engine::Localization::Text(Message->localizationKey);
}

// One switch drives music and effects together. The saves take "on" and the mutes take "off",
// hence the negation: false shows sound:off, saves false twice and mutes both. Init passes the
// saved value through here too, so the widget, the saves and the mutes agree from the start.
void WindowTutorial::SetSoundSetting(bool isOn) {
    ShowWidget(soundWidget, isOn ? "sound:on" : "sound:off");
    SaveController::SetMusic(isOn);
    engine::SoundManager::SetMusicMuted(!isOn);
    SaveController::SetSoundSFX(isOn);
    engine::SoundManager::SetEffectsMuted(!isOn);
}

void WindowTutorial::ClearSelection() {
    for (const LanguageButton& button : _languages) ShowWidget(button.widget, "disabled");
}

// Clears first, so the mark of an earlier language does not remain. Without an adapter the
// language is unknown and the buttons stay disabled.
void WindowTutorial::MarkLanguage() {
    ClearSelection();
    dialogs::LocalizeAdapter* adapter = dialogs::LocalizeAdapter::Instance();
    if (adapter == nullptr) return;
    const std::string code = adapter->GetLanguageCode();
    for (const LanguageButton& button : _languages)
        if (button.code == code) ShowWidget(button.widget, "enable");
}

void WindowTutorial::OpenLanguages() {
    if (!_uiWindow) return;
    // A second press while the list is open keeps the step to return to.
    if (_uiWindow->GetCurrentState() != kLanguagesState) currentState = _uiWindow->GetCurrentState();
    _uiWindow->Show(kLanguagesState);
    ShowWidget(_back, "visible");
}

void WindowTutorial::CloseLanguages() {
    if (!_uiWindow) return;
    // Opened from step 3, the list returns to visible:step:3. currentState is empty if the list
    // was never opened, and then the state is built from the current step.
    _uiWindow->Show(currentState.empty() ? StepState(currentStep) : currentState);
    ShowWidget(_back, "hidden");
}

// The code picks the button to mark, while the name is what the adapter takes. The list stays open
// afterwards, so the player can try another language.
void WindowTutorial::SelectLanguage(const std::string& code, const std::string& name) {
    ClearSelection();
    for (const LanguageButton& button : _languages)
        if (button.code == code) ShowWidget(button.widget, "enable");
    // The language has to change before ShowMessage, which looks the text up again.
    if (dialogs::LocalizeAdapter* adapter = dialogs::LocalizeAdapter::Instance()) adapter->ForceUpdateLocalize(name);
    ShowMessage();
}

// An empty Ref is passed over without a log, because Widget already reported the missing element
// in Init.
void WindowTutorial::ShowWidget(const engine::Ref<ui::UIWidget>& widget, const std::string& state) {
    if (ui::UIWidget* w = widget.Get()) w->Show(state);
}

}  // namespace tutorial
