// WindowAd: the countdown and close button of the game's own ads.
#include "dialogs/WindowAd.h"

#include <cmath>

#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "engine/TextLabel.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace dialogs {
namespace {

// Null covers both a missing node and a node without a label, so callers need only one test.
engine::TextLabel* LabelAt(const engine::GameObject& root, const char* path) {
    engine::GameObject* node = root.FindChild(path);
    return node != nullptr ? node->GetComponent<engine::TextLabel>() : nullptr;
}

}  // namespace

void WindowAd::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowAd>(); });
}

// The window is looked up anew for each ad, so nothing here holds a pointer to it between ads.
void WindowAd::InstallPresenter() {
    platform::InGameAdProvider::SetPresenter([](const platform::InGameAd& ad, std::function<void(bool)> finished) {
        WindowAd* window = nullptr;
        try {
            if (ui::WindowController* windows = ui::WindowController::Instance())
                if (ui::UIWindow* w = windows->GetWindow(kWindowId)) window = w->GetGameObject().GetComponent<WindowAd>();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("WindowAd: ") + e.what());
        }
        // The caller still gets its answer when the window is missing; otherwise it would wait for
        // a callback that does not come.
        if (window == nullptr) {
            engine::Log::Error("WindowAd: no ad window; the ad closes unwatched");
            if (finished) finished(false);
            return;
        }
        window->Present(ad, std::move(finished));
    });
}

// Called again by each Present, so the guard matters: a second listener on the button would run
// CloseAd twice per click.
void WindowAd::Init() {
    if (_bound) return;
    _bound = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    WindowBase::Init();
    if (_uiWindow.Get() == nullptr) return;
    ui::UIWidget* close = _uiWindow->GetWidgetById("Button:Ad:Close");
    engine::Button* button = close != nullptr ? close->GetGameObject().GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) {
        engine::Log::Error("WindowAd: no button Button:Ad:Close");
        return;
    }
    button->AddListener([this] {
        engine::SoundManager::PlayEffect("ClickDefault_1");
        CloseAd();
    });
}

// Starts an ad in a fixed order: settle the previous callback, reset the countdown, fill in the
// texts, then show the window, so that it does not appear with the last ad's title or number.
void WindowAd::Present(const platform::InGameAd& ad, std::function<void(bool)> finished) {
    Init();
    if (_finished) _finished(false);  // an ad still open closes unwatched
    _finished = std::move(finished);
    _remaining = ad.seconds;
    // No countdown from zero up equals -1, so the first ShowCountdown writes the label even if the
    // last ad stopped at the same number.
    _shownSeconds = -1;
    const engine::GameObject& root = GetGameObject();
    if (engine::TextLabel* title = LabelAt(root, "Root/Panel/Title")) {
        title->localizationKey = ad.titleKey;
        title->text = engine::Localization::Text(ad.titleKey);
    }
    if (engine::TextLabel* text = LabelAt(root, "Root/Panel/Text")) {
        text->localizationKey = ad.textKey;
        text->text = engine::Localization::Text(ad.textKey);
    }
    ShowCountdown();
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("visible");
}

// Rounding up makes 4.2 seconds show as 5 and 0.1 as 1, so the reward text appears only when the
// time is really up, in step with the test in CloseAd. Calls within the same second return early,
// which spares a label lookup and a format per frame.
void WindowAd::ShowCountdown() {
    const int seconds = static_cast<int>(std::ceil(_remaining));
    if (seconds == _shownSeconds) return;
    _shownSeconds = seconds;
    engine::TextLabel* label = LabelAt(GetGameObject(), "Root/Panel/Countdown");
    if (label == nullptr) return;
    label->localizationKey.clear();
    label->text = seconds > 0 ? engine::Localization::TextFormat("ads:countdown", {seconds})
                              : engine::Localization::Text("ads:rewardReady");
}

void WindowAd::Update(float deltaTime) {
    // An empty _finished means no ad is open, so the countdown stands still between ads.
    if (!_finished || _remaining <= 0) return;
    _remaining -= deltaTime;
    // The last frame usually overshoots: 0.010 left minus a 0.016 frame would be -0.006, and
    // Remaining should end at exactly 0.
    if (_remaining < 0) _remaining = 0;
    ShowCountdown();
}

// The result is taken first, because the callback may start another ad and with it reset
// _remaining.
void WindowAd::CloseAd() {
    const bool rewarded = _remaining <= 0;
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("hidden");
    // The callback is moved out and the member cleared before the call, since a moved-from
    // std::function has no specified content. IsRunning is then already false, Present can be
    // called from inside the callback, and a second CloseAd does not report again.
    std::function<void(bool)> finished = std::move(_finished);
    _finished = nullptr;
    if (finished) finished(rewarded);
}

}  // namespace dialogs
