// WindowRate: the stars, Rate, Close and Skip of the rating prompt.
#include "dialogs/WindowRate.h"

#include "dialogs/RateAdapter.h"
#include "dialogs/RateController.h"
#include "core/CustomInputManager.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/UIWidget.h"

namespace dialogs {
namespace {

constexpr const char* kClick = "ClickDefault_1";

}  // namespace

void WindowRate::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowRate>(); });
}

// _bound is set before the window lookup: listeners are added without removing old ones, so a
// second run would make every click act twice. It also means an Init that found no window is not
// tried again.
void WindowRate::Init() {
    if (_bound) return;
    _bound = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    WindowBase::Init();
    if (_uiWindow.Get() == nullptr) {
        engine::Log::Error("WindowRate: Init: no UIWindow on '" + GetGameObject().Name() + "'");
        return;
    }
    // A missing button is logged and skipped, so the others still get their listeners.
    const auto bind = [this](const char* id, std::function<void()> f) {
        ui::UIWidget* widget = _uiWindow->GetWidgetById(id);
        engine::Button* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
        if (button == nullptr) {
            engine::Log::Error(std::string("WindowRate: no button ") + id);
            return;
        }
        button->AddListener([f = std::move(f)] {
            engine::SoundManager::PlayEffect(kClick);
            f();
        });
    };
    // Both open states make Close the back-button action.
    const engine::Ref<WindowRate> self(this);
    _uiWindow->animationEnded += [self] {
        WindowRate* dialog = self.Get();
        if (dialog == nullptr || !dialog->_uiWindow) return;
        const std::string& state = dialog->_uiWindow->CurrentActiveState;
        // Other states, such as "hidden", must not install the action, or the end of the closing
        // animation would bring back what Rate and Postpone have just cleared.
        if (state != "visible:feedback" && state != "visible:rating") return;
        if (auto* input = core::CustomInputManager::Instance())
            input->SetBackButtonAction([self] {
                if (WindowRate* d = self.Get()) d->ExitAction();
            });
    };
    // The index becomes the star count: 0 (Bad) passes 1, 4 (Excellent) passes 5.
    for (std::size_t i = 0; i < kStarIds.size(); ++i)
        bind(kStarIds[i], [this, i] { SelectStars(static_cast<int>(i) + 1); });
    bind("Button:RateApp:Rate", [this] { Rate(); });
    bind("Button:RateApp:Close", [this] { CloseWindow(); });
    bind("Button:RateApp:Skip", [this] { Skip(); });
}

// Pressing another star before Rate prepares the review again and overwrites currentSelect, so the
// last choice counts.
void WindowRate::SelectStars(int stars) {
    RateAdapter::PrepareReview();
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("visible:rating");
    currentSelect = stars;
}

void WindowRate::Rate() {
    RateController* rate = RateController::Instance();
    if (rate != nullptr) rate->EnableFade(false);
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("hidden");
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
    // Saved before the hand-over to the review flow, so the record does not depend on how that
    // flow ends.
    persistence::SaveController::RateComplete();
    RateAdapter::ShowRate();
    // Reports the last star pressed, or the initial 5 when SelectStars has not run.
    platform::AnalyticEvents::RatingChosen(currentSelect);
}

// Shared by CloseWindow and Skip, which differ only in the analytics event they send afterwards.
void WindowRate::Postpone() {
    if (_uiWindow.Get() != nullptr) _uiWindow->Show("hidden");
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
    persistence::SaveController::UpdateRateDate();
    if (RateController* rate = RateController::Instance()) rate->EnableFade(false);
}

void WindowRate::CloseWindow() {
    Postpone();
    platform::AnalyticEvents::RatePromptClosed();
}

void WindowRate::Skip() {
    Postpone();
    platform::AnalyticEvents::RatePromptSkipped();
}

}  // namespace dialogs
