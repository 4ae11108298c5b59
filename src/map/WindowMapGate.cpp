// WindowMapGate: the gate dialog.
#include "map/WindowMapGate.h"

#include "core/CustomInputManager.h"
#include "economy/DialogParts.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "map/MapViews.h"
#include "map/WindowMapGateReward.h"
#include "persistence/SaveController.h"

namespace map {
namespace {
// Compares the player's keys with a gateway's price and leads on to the gate reward dialog.
// SetData shows the counter, picks the window state and binds Open with the rewards and the
// completion, which Open passes to WindowMapGateReward. Keys are only compared here, not spent,
// and the completion is not run by this dialog. Open leaves the fade on for the next dialog, whose
// Collect removes it, while ExitAction removes it at once.
constexpr const char* kOwner = "WindowMapGate";
}  // namespace

void WindowMapGate::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowMapGate", [](engine::GameObject& o) { o.AddComponent<WindowMapGate>(); });
}

void WindowMapGate::Init() {
    if (IsInit) return;
    // Set before the window lookup, so a missing window is logged once; SetData then returns
    // without touching the fade.
    IsInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowMapGate: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    isInit = true;
    WindowBase::Init();  // the back key closes it while "visible"
    _keysCounter = economy::FindLabel(*_uiWindow, "Text:MapGate:KeysCounter", kOwner);
    const engine::Ref<WindowMapGate> self(this);
    economy::BindButton(*_uiWindow, "Button:MapGate:Close", [self] { if (self) self->ExitAction(); }, kOwner);
}

void WindowMapGate::ExitAction() {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    if (_uiWindow) _uiWindow->Show("hidden");
    EnableFade(false);
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
}

void WindowMapGate::SetData(int count, const std::vector<persistence::RewardParams>& dataReward,
                            std::function<void()> complete) {
    Init();
    if (!_uiWindow) return;
    EnableFade(true);
    const int keys = persistence::SaveController::GetKey();
    economy::SetText(_keysCounter.Get(), std::to_string(keys) + "/" + std::to_string(count));
    // Having exactly the price is enough: 3 keys of 5 show "3/5" in "visible", 5 of 5 show "5/5"
    // in "visible:complete".
    _uiWindow->Show(keys < count ? "visible" : "visible:complete");
    const engine::Ref<WindowMapGate> self(this);
    // The rewards and completion are captured by value, because the click comes after SetData has
    // returned and its reference argument may be gone.
    economy::BindButton(*_uiWindow, "Button:MapGate:Open", [self, dataReward, complete] {
        if (!self) return;
        engine::SoundManager::PlayEffect("ClickDefault_1");
        self->_uiWindow->Show("hidden");
        if (ui::UIWindow* window = MapWindow(WindowMapGateReward::kWindowId)) {
            window->Show("visible");
            if (auto* dialog = window->GetGameObject().GetComponent<WindowMapGateReward>())
                dialog->SetData(dataReward, complete);
        }
        if (engine::Button* open = economy::FindButton(*self->_uiWindow, "Button:MapGate:Open", kOwner))
            open->RemoveAllListeners();
    }, kOwner, true);
}

}  // namespace map
