// WindowQuestionReport: "Window:QuestionReport", the reasons a question can
// be reported for: six buttons "Button:QuestionReport:Reason:{0}" (the
// reason stored, 0..5, online::QuestionReports::Reason) and a close button
// "Button:QuestionReport:Close".
//
// Opened by a QuestionReportFlag (the quiz screen's previous question, the
// finish dialog) with the question's language and id; a reason hands the
// report to online::QuestionReports (which keeps it and sends it when the
// cloud is reachable), closes the window and tells the flag. Close (also
// the back key while open) reports nothing. Main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWindow.h"

namespace quiz {

class WindowQuestionReport : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "WindowQuestionReport";
    static constexpr const char* kWindowId = "Window:QuestionReport";

    static void Register(ui::TemplateBuilder& builder);
    // The window's behaviour, the window created on first use; null (logged)
    // when the registry has no such window.
    static WindowQuestionReport* Find();

    // Shows the reasons for `question` of language `lang`; `reported` runs
    // after a reason was taken.
    void Open(const std::string& lang, const std::string& question, std::function<void()> reported);
    void Choose(int reason);
    void Close();
    [[nodiscard]] bool IsOpen() const { return _isOpen; }

private:
    void SetUp();

    engine::Ref<ui::UIWindow> _uiWindow;
    std::string _lang;
    std::string _question;
    std::function<void()> _reported;
    bool _isOpen = false;
    bool _isSetUp = false;
};

}  // namespace quiz
