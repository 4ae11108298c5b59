// WindowNoStars: the no-stars dialog.
#include "economy/WindowNoStars.h"

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "economy/EconomyHooks.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"

namespace economy {
namespace {
// Tells the player how many stars are missing and leads either back or on to the inventory.
// SetData must run before the window is shown: it stores the number, writes the text and sets
// isActivate, which ExitAction and Play both need and both clear.
constexpr const char* kOwner = "WindowNoStars";
constexpr const char* kClick = "ClickDefault_1";
}  // namespace

void WindowNoStars::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowNoStars", [](engine::GameObject& o) { o.AddComponent<WindowNoStars>(); });
}

void WindowNoStars::Init() {
    if (IsInit) return;
    IsInit = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowNoStars: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    _description = FindLabel(*_uiWindow, "NoStarDescription", kOwner);
    const engine::Ref<WindowNoStars> self(this);
    BindButton(*_uiWindow, "Button:NoStars:Close", [self] { if (self) self->ExitAction(); }, kOwner);
    BindButton(*_uiWindow, "Button:NoStars:Play", [self] { if (self) self->Play(); }, kOwner);
    _uiWindow->animationEnded += [self] {
        if (self) self->OnAnimationEnded();
    };
}

std::string WindowNoStars::Description(int lack) {
    return engine::Localization::Format(engine::Localization::Text("noStars:description"), {lack});
}

void WindowNoStars::SetData(int lackOfMoney) {
    Init();
    // Already the missing amount, unlike the price given to WindowNoCoins, so it is shown without
    // subtracting a balance.
    lack = lackOfMoney;
    isActivate = true;
    EconomyHooks::EnableFade(true);
    SetText(_description.Get(), Description(lack));
}

void WindowNoStars::OnAnimationEnded() {
    if (_uiWindow->GetCurrentState() == "visible") {
        if (auto* input = core::CustomInputManager::Instance()) {
            const engine::Ref<WindowNoStars> self(this);
            input->SetBackButtonAction([self] {
                if (self) self->ExitAction();
            });
        }
    }
    // Runs at the end of hide animations too, and rewrites the text from the stored lack.
    SetText(_description.Get(), Description(lack));
}

void WindowNoStars::ExitAction() {
    // isActivate is shared with Play, so the first of Close, the back key and Play wins and a
    // second press before the next SetData does nothing. It starts false, so a call before SetData
    // is ignored as well.
    if (!isActivate || !_uiWindow) return;
    isActivate = false;
    engine::SoundManager::PlayEffect(kClick);
    EconomyHooks::EnableFade(false);
    _uiWindow->Show("hidden");
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

void WindowNoStars::Play() {
    if (!isActivate || !_uiWindow) return;
    isActivate = false;
    engine::SoundManager::PlayEffect(kClick);
    _uiWindow->Show("hidden");
    // The inventory and the transition are brought up before the fade is switched off.
    EconomyHooks::ShowInventory();
    EconomyHooks::ShowTransition(true);
    EconomyHooks::EnableFade(false);
}

}  // namespace economy
