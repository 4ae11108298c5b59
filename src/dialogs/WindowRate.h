// WindowRate: the rating prompt ("Window:Rate").
//
// "visible:feedback" asks for one to five stars; a star button prepares a
// review request (RateAdapter), switches to "visible:rating" and keeps the
// stars. Rate hands over to the review flow or the store page and ends the
// prompts for good; Close and Skip (and the back key, as Close) postpone the
// next prompt (SaveController::UpdateRateDate). Every button plays
// "ClickDefault_1". Opened by RateController::Show. Main thread.
#pragma once

#include <array>
#include <string>

#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace dialogs {

class WindowRate : public ui::WindowBase {
public:
    static constexpr const char* kBehaviourName = "WindowRate";
    static constexpr std::array<const char*, 5> kStarIds{
        "Button:RateApp:Rating:Bad", "Button:RateApp:Rating:Poor", "Button:RateApp:Rating:Fair",
        "Button:RateApp:Rating:Good", "Button:RateApp:Rating:Excellent"};

    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void ExitAction() override { CloseWindow(); }

    void SelectStars(int stars);
    void Rate();
    void CloseWindow();
    void Skip();

    int currentSelect = 5;

private:
    bool _bound = false;
    void Postpone();
};

}  // namespace dialogs
