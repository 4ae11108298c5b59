/*
 * Runs the settings dialog: it binds the template's elements to handlers, writes changes to the
 * saved settings and the sound and language systems, and shows the resulting state in the widgets.
 * Init does the lookup and binding once, and UpdateData calls it first, so a refresh may come
 * before an explicit Init. The end of a window animation leads to OnAnimationEnded, which
 * refreshes the data and sets the back-button action for the page now showing. Services callbacks
 * that are set take precedence over the defaults for id, login, store and fade. Elements that were
 * not found are skipped when state is shown.
 */
#include "dialogs/WindowSettings.h"

#include <exception>

#include "dialogs/AvatarAdapter.h"
#include "dialogs/LocalizeAdapter.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "online/FacebookController.h"
#include "online/FireBaseAuthController.h"
#include "persistence/SaveController.h"
#include "core/CustomInputManager.h"
#include "ui/WindowController.h"

namespace dialogs {
namespace {

using persistence::SaveController;

constexpr const char* kClick = "ClickDefault_1";
constexpr const char* kVisible = "visible";
constexpr const char* kLanguagesPage = "visible:languages";
constexpr const char* kHidden = "hidden";
constexpr const char* kLanguageNameKey = "ui:settings:languageName";

}  // namespace

void WindowSettings::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowSettings>(); });
}

void WindowSettings::Init() {
    if (_isInit) return;
    // Set first because UpdateData calls Init on every refresh, and a second pass would attach the
    // click handlers again. A dialog without a UIWindow is therefore not looked up again either.
    _isInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowSettings on '" + GetGameObject().Name() + "': no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    LookUpElements();
    AttachHandlers();
    // Needs the _languages list that LookUpElements fills.
    EnableLanguage();
    const engine::Ref<WindowSettings> self(this);
    _uiWindow->animationEnded += [self] {
        if (WindowSettings* dialog = self.Get()) dialog->OnAnimationEnded();
    };
}

ui::UIWidget* WindowSettings::Widget(const std::string& id) const {
    ui::UIWidget* widget = _uiWindow ? _uiWindow->GetWidgetById(id) : nullptr;
    if (widget == nullptr) engine::Log::Error("WindowSettings: the window has no element '" + id + "'");
    return widget;
}

// Plays no click sound itself; a handler that wants one plays it, and the sound and music switches
// play none.
void WindowSettings::OnClick(const std::string& widgetId, std::function<void()> handler) {
    ui::UIWidget* widget = Widget(widgetId);
    if (widget == nullptr) return;
    auto* button = widget->GetGameObject().GetComponent<engine::Button>();
    if (button == nullptr) {
        engine::Log::Error("WindowSettings: the element '" + widgetId + "' is not a button");
        return;
    }
    const engine::Ref<WindowSettings> self(this);
    button->AddListener([self, handler = std::move(handler)] {
        if (self.Get() != nullptr) handler();
    });
}

void WindowSettings::LookUpElements() {
    _auth = Widget("Button:Settings:Auth");
    _sound = Widget("Button:Settings:Sound");
    _music = Widget("Button:Settings:Music");
    _userId = _uiWindow->GetTextByName("Text:Settings:UserID");
    _selectedLanguage = _uiWindow->GetTextByName("Text:Settings:SelectedLanguage");
    _avatar = _uiWindow->GetImageByName("Image:Settings:Avatar");
    if (!_userId) engine::Log::Error("WindowSettings: the window has no label 'Text:Settings:UserID'");
    if (!_selectedLanguage) engine::Log::Error("WindowSettings: the window has no label 'Text:Settings:SelectedLanguage'");
    // Emptied first so that a repeated lookup does not double the entries. A language whose button
    // is missing keeps an entry with an empty widget, which ShowWidget skips.
    _languages.clear();
    for (const SupportedLanguage& language : LocalizeAdapter::Languages())
        _languages.push_back({std::string(language.code), std::string(language.buttonName),
                              engine::Ref<ui::UIWidget>(Widget(std::string(language.buttonId)))});
}

void WindowSettings::AttachHandlers() {
    // Handlers capture nothing but `this`: OnClick drops the click when the
    // dialog is gone.
    OnClick("Button:Settings:Close", [this] { ExitAction(); });
    OnClick("Button:Settings:Auth", [this] { ToggleSocial(); });
    OnClick("Button:Settings:LanguageSettings", [this] { OpenLanguages(); });
    // Leads from the language page back to the main page. Despite the "Widget:" id, the element
    // needs a Button component, or OnClick logs an error and attaches nothing.
    OnClick("Widget:Settings:LanguageSettings", [this] { _uiWindow->Show(kVisible); });
    OnClick("Button:Settings:Sound", [this] { UpdateSoundState(); });
    OnClick("Button:Settings:Music", [this] { UpdateMusicState(); });
    OnClick("Button:Settings:Rate", [this] { Rate(); });
    OnClick("Button:Settings:Avatar", [this] { OpenAvatars(); });
    for (const SupportedLanguage& language : LocalizeAdapter::Languages()) {
        // The name, not the code, goes to ForceUpdateLocalize, while the marks in EnableLanguage
        // compare codes. The handler keeps its own copy of the string.
        const std::string name(language.buttonName);
        OnClick(std::string(language.buttonId), [this, name] { SelectLanguage(name); });
    }
}

void WindowSettings::UpdateData() {
    Init();
    EnableLanguage();
    const std::string id = _services.userId ? _services.userId() : online::FireBaseAuthController::ID();
    // Id "abc" with version "1.2" reads "abc  v.1.2".
    if (_userId) _userId->text = id + "  v." + engine::Application::Version();
    if (_selectedLanguage) _selectedLanguage->text = engine::Localization::Text(kLanguageNameKey);
    // GetSound is the music switch and GetSoundSFX the effects switch, so the two must not be
    // swapped because of their names.
    ShowWidget(_music, SaveController::GetSound() ? "music:on" : "music:off");
    ShowWidget(_sound, SaveController::GetSoundSFX() ? "sound:on" : "sound:off");
    ShowWidget(_auth, IsSocialLoggedIn() ? "fb:disconnect" : "fb:connect");
    RefreshAvatar();
}

void WindowSettings::RefreshAvatar() {
    if (engine::Image* avatar = _avatar.Get()) avatar->sprite = AvatarAdapter::GetAvatar();
}

void WindowSettings::OpenAvatars() {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    ui::WindowController* windows = ui::WindowController::Instance();
    if (windows == nullptr) return;
    try {
        ui::UIWindow* dialog = windows->GetWindow("Window:Avatars");
        // The settings' picture follows the choice when the dialog closes.
        if (!_avatarsWatched) {
            // The handler is added once per settings dialog; without the flag every opening would
            // add another one.
            _avatarsWatched = true;
            const engine::Ref<WindowSettings> self(this);
            dialog->animationEnded += [self, dialog = engine::Ref<ui::UIWindow>(dialog)] {
                WindowSettings* settings = self.Get();
                if (settings != nullptr && dialog && dialog->CurrentActiveState == "hidden") settings->RefreshAvatar();
            };
        }
        dialog->Show("visible");
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowSettings: ") + e.what());
    }
}

void WindowSettings::UpdateSoundState() {
    // With effects saved as on, `on` becomes false: false is saved, the muted flag gets the
    // inverse, true, and the widget shows "sound:off".
    const bool on = !SaveController::GetSoundSFX();
    SaveController::SetSoundSFX(on);
    engine::SoundManager::SetEffectsMuted(!on);
    ShowWidget(_sound, on ? "sound:on" : "sound:off");
}

void WindowSettings::UpdateMusicState() {
    const bool on = !SaveController::GetSound();
    SaveController::SetMusic(on);
    engine::SoundManager::SetMusicMuted(!on);
    ShowWidget(_music, on ? "music:on" : "music:off");
}

void WindowSettings::InitLanguage() { EnableLanguage(); }

void WindowSettings::EnableLanguage() {
    // Runs before the adapter check, so without an adapter no language stays marked.
    ClearSelection();
    LocalizeAdapter* adapter = LocalizeAdapter::Instance();
    if (adapter == nullptr) return;
    const std::string code = adapter->GetLanguageCode();
    for (const LanguageButton& button : _languages)
        if (button.code == code) ShowWidget(button.widget, "enable");
}

void WindowSettings::SelectLanguage(const std::string& lang) {
    engine::SoundManager::PlayEffect(kClick);
    ClearSelection();
    // Must precede UpdateData, which reads the language name from Localization and would otherwise
    // still show the old language.
    if (LocalizeAdapter* adapter = LocalizeAdapter::Instance()) adapter->ForceUpdateLocalize(lang);
    UpdateData();
    EnableLanguage();
    // When this animation ends in "visible", OnAnimationEnded swaps the language page's back
    // action for ExitAction.
    _uiWindow->Show(kVisible);
}

void WindowSettings::ClearSelection() {
    for (const LanguageButton& button : _languages) ShowWidget(button.widget, "disabled");
}

void WindowSettings::ExitAction() {
    if (!_uiWindow) return;
    _uiWindow->Show(kHidden);
    engine::SoundManager::PlayEffect(kClick);
    EnableFade(false);
    // Drops the back action set while the dialog was open. When the closing animation ends,
    // OnAnimationEnded refreshes the data but sets no new action, as "hidden" is neither of its
    // two pages.
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

void WindowSettings::OnAnimationEnded() {
    // Runs before the input check, so the refresh happens without an input manager too.
    UpdateData();
    auto* input = core::CustomInputManager::Instance();
    if (input == nullptr) return;
    const engine::Ref<WindowSettings> self(this);
    const std::string& state = _uiWindow->CurrentActiveState;
    if (state == kVisible) {
        input->SetBackButtonAction([self] {
            if (WindowSettings* dialog = self.Get()) dialog->ExitAction();
        });
    } else if (state == kLanguagesPage) {
        input->SetBackButtonAction([self] {
            if (WindowSettings* dialog = self.Get()) dialog->_uiWindow->Show(kVisible);
        });
    }
}

void WindowSettings::OpenLanguages() {
    _uiWindow->Show(kLanguagesPage);
    engine::SoundManager::PlayEffect(kClick);
    EnableLanguage();
}

// Without the isSocialLoggedIn service the player counts as logged out, so each press takes the
// login branch. A log-out returns before the click sound. This method does not change the button's
// widget; UpdateData sets it on its next run.
void WindowSettings::ToggleSocial() {
    if (IsSocialLoggedIn()) {
        if (_services.socialLogOut) _services.socialLogOut();
        else if (auto* social = online::FacebookController::Instance()) social->LogOut();
        return;
    }
    if (_services.socialLogIn) _services.socialLogIn();
    else if (auto* social = online::FacebookController::Instance()) social->LogInFacebook();
    engine::SoundManager::PlayEffect(kClick);
}

void WindowSettings::Rate() {
    if (_services.showStore) {
        _services.showStore();
        return;
    }
    ++_unservedStoreRequests;
    engine::Log::Warning("WindowSettings: store page requested; no rating controller is installed yet");
}

void WindowSettings::EnableFade(bool on) {
    if (_services.enableFade) {
        _services.enableFade(on);
        return;
    }
    // An exception leaving here would end ExitAction before it clears the back action, so it is
    // logged instead.
    try {
        auto* registry = ui::WindowController::Instance();
        if (registry == nullptr) return;
        if (ui::UIWindow* fade = registry->GetWindow("Window:Fade")) fade->Show(on ? "visible" : "hidden");
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowSettings: switching the fade failed: ") + e.what());
    }
}

bool WindowSettings::IsSocialLoggedIn() const { return _services.isSocialLoggedIn && _services.isSocialLoggedIn(); }

void WindowSettings::ShowWidget(const engine::Ref<ui::UIWidget>& widget, const std::string& state) {
    if (ui::UIWidget* w = widget.Get()) w->Show(state);
}

}  // namespace dialogs
