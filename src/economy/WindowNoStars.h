// WindowNoStars: the no-stars dialog ("Window:NoStars"): tells how many
// stars are missing and sends the player to play.
//
// A map cell or the chest dialog calls SetData with the missing stars and
// then shows the window "visible". Close (and the back key while visible)
// switches the fade off and hides the dialog; Play hides it, shows the
// inventory and the screen transition, fade off. Each acts once per
// opening (isActivate). Created hidden at start-up with the map dialogs.
// Main thread.
#pragma once

#include "engine/TextLabel.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace economy {

class WindowNoStars : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:NoStars";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void SetData(int lackOfMoney);
    void ExitAction() override;
    void Play();

    [[nodiscard]] int Lack() const { return lack; }
    // "noStars:description" with the missing stars.
    [[nodiscard]] static std::string Description(int lack);

private:
    void OnAnimationEnded();

    engine::Ref<engine::TextLabel> _description;
    bool IsInit = false;
    bool isActivate = false;
    int lack = 0;
};

}  // namespace economy
