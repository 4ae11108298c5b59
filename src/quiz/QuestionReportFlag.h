// QuestionReportFlag: the small flag that reports a question, on the quiz
// screen's previous-question panel ("Button:Quiz:ReportQuestion") and in the
// finish dialog ("Button:GameFinish:Report"). States: "visible" (a question
// that can be reported), "sent" (reported from this device), "hidden" (no
// question, or one without an id). A click on a "visible" flag opens
// WindowQuestionReport for the flag's question; a reason taken there turns
// the flag to "sent". Owned by the quiz screen and the finish dialog; main
// thread.
#pragma once

#include <memory>
#include <string>

#include "engine/Ref.h"
#include "ui/UIWidget.h"

namespace quiz {

class QuestionReportFlag {
public:
    // The flag's widget (its button is the click target); logged when missing.
    void Bind(ui::UIWidget* widget, const std::string& id);
    // The question the flag reports, in the current interface language
    // (the language of the question banks); "" hides the flag.
    void SetQuestion(const std::string& question);
    void Clear() { SetQuestion(""); }
    void OnClick();
    [[nodiscard]] const std::string& Question() const { return _question; }

private:
    void Refresh();

    engine::Ref<ui::UIWidget> _widget;
    std::string _question;
    std::string _lang;
    // The button's and the window's callbacks outlive nothing: they hold this.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quiz
