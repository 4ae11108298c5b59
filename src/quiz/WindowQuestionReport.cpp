// WindowQuestionReport: the reasons list of a question report (see the header).
#include "quiz/WindowQuestionReport.h"

#include <exception>

#include "core/CustomInputManager.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "online/FireBaseController.h"
#include "online/QuestionReports.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace quiz {

void WindowQuestionReport::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowQuestionReport>(); });
}

// Create() comes before the component lookup because the behaviour sits on the window's object. A
// std::exception thrown by GetWindow or Create is logged and becomes null here, so callers need
// only a null check. Without a WindowController the result is null too, but nothing is logged.
WindowQuestionReport* WindowQuestionReport::Find() {
    ui::WindowController* windows = ui::WindowController::Instance();
    if (windows == nullptr) return nullptr;
    try {
        ui::UIWindow* window = windows->GetWindow(kWindowId);
        window->Create();
        if (auto* dialog = window->GetGameObject().GetComponent<WindowQuestionReport>()) return dialog;
        engine::Log::Error("WindowQuestionReport: no WindowQuestionReport on \"Window:QuestionReport\"");
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WindowQuestionReport: ") + e.what());
    }
    return nullptr;
}

void WindowQuestionReport::SetUp() {
    // The flag is set before the lookups, so a failed set-up is not tried again, and a second Open
    // does not add a second set of listeners.
    if (_isSetUp) return;
    _isSetUp = true;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) return;
    _uiWindow->Init();
    // The listeners hold a Ref instead of `this` and test it on each call, so a press does nothing
    // once the dialog is gone.
    const engine::Ref<WindowQuestionReport> self(this);
    const auto bind = [this](const std::string& id, std::function<void()> action) {
        ui::UIWidget* widget = _uiWindow->GetWidgetById(id);
        engine::Button* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
        if (button == nullptr) {
            engine::Log::Error("WindowQuestionReport: no button '" + id + "'");
            return;
        }
        button->AddListener(std::move(action));
    };
    // The loop number is both the button's id suffix and the stored reason:
    // "Button:QuestionReport:Reason:2" calls Choose(2).
    for (int reason = 0; reason < online::QuestionReports::kReasonCount; ++reason) {
        bind("Button:QuestionReport:Reason:" + std::to_string(reason), [self, reason] {
            if (WindowQuestionReport* dialog = self.Get()) dialog->Choose(reason);
        });
    }
    bind("Button:QuestionReport:Close", [self] {
        if (WindowQuestionReport* dialog = self.Get()) dialog->Close();
    });
}

// Calling this while the window is already open replaces the question and the callback; the
// earlier callback is dropped without being run.
void WindowQuestionReport::Open(const std::string& lang, const std::string& question, std::function<void()> reported) {
    SetUp();
    _lang = lang;
    _question = question;
    _reported = std::move(reported);
    _isOpen = true;
    if (_uiWindow) _uiWindow->Show("visible");
    // The back key is bound on each opening because Choose and Close both clear it.
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) {
        const engine::Ref<WindowQuestionReport> self(this);
        input->SetBackButtonAction([self] {
            if (WindowQuestionReport* dialog = self.Get()) dialog->Close();
        });
    }
}

void WindowQuestionReport::Choose(int reason) {
    if (!_isOpen) return;
    engine::SoundManager::PlayEffect("ClickDefault_1");
    _isOpen = false;
    if (_uiWindow) _uiWindow->Show("hidden");
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
    if (auto* cloud = online::FireBaseController::Instance()) cloud->GetQuestionReports().Report(_lang, _question, reason);
    // The callback is moved to a local and run last, when the window is hidden and the back key
    // released. It may therefore call Open again without its new callback being lost.
    if (auto done = std::move(_reported)) done();
}

void WindowQuestionReport::Close() {
    if (!_isOpen) return;
    engine::SoundManager::PlayEffect("ClickDefault_1");
    _isOpen = false;
    // Dropped without being called: the callback runs only when a reason was taken.
    _reported = nullptr;
    if (_uiWindow) _uiWindow->Show("hidden");
    if (core::CustomInputManager* input = core::CustomInputManager::Instance()) input->Clear();
}

}  // namespace quiz
