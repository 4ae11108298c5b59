// QuestionReportFlag: the report flag of a question (see the header).
#include "quiz/QuestionReportFlag.h"

#include <memory>

#include "dialogs/LocalizeAdapter.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "online/FireBaseController.h"
#include "quiz/WindowQuestionReport.h"

namespace quiz {

// Keeps the widget even when its button is missing, but then returns before adding a listener. The
// listener holds a weak reference to _alive, so a click that comes after the flag was destroyed
// finds it expired and does nothing.
void QuestionReportFlag::Bind(ui::UIWidget* widget, const std::string& id) {
    _widget = widget;
    engine::Button* button = widget != nullptr ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) {
        engine::Log::Error("QuestionReportFlag: no button '" + id + "'");
        return;
    }
    button->AddListener([this, alive = std::weak_ptr<bool>(_alive)] {
        if (alive.lock()) OnClick();
    });
    Refresh();
}

void QuestionReportFlag::SetQuestion(const std::string& question) {
    _question = question;
    auto* localize = dialogs::LocalizeAdapter::Instance();
    // Stored together with the question, so a later change of interface language does not alter
    // the pair under which the report is looked up and sent.
    _lang = localize != nullptr ? localize->GetLanguageCode() : std::string("en_US");
    Refresh();
}

void QuestionReportFlag::Refresh() {
    ui::UIWidget* widget = _widget.Get();
    if (widget == nullptr) return;
    auto* cloud = online::FireBaseController::Instance();
    if (_question.empty() || cloud == nullptr) {
        widget->Show("hidden");
    } else {
        widget->Show(cloud->GetQuestionReports().WasReported(_lang, _question) ? "sent" : "visible");
    }
}

void QuestionReportFlag::OnClick() {
    ui::UIWidget* widget = _widget.Get();
    // A flag in state "sent" or "hidden" ignores the click, so a question already reported here
    // does not open the dialog again.
    if (widget == nullptr || widget->GetCurrentState() != "visible" || _question.empty()) return;
    if (WindowQuestionReport* dialog = WindowQuestionReport::Find()) {
        dialog->Open(_lang, _question, [this, alive = std::weak_ptr<bool>(_alive)] {
            if (alive.lock()) Refresh();
        });
    }
}

}  // namespace quiz
