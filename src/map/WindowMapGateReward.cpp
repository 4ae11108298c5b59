// WindowMapGateReward: the gate reward dialog.
#include "map/WindowMapGateReward.h"

#include "economy/DialogParts.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "map/MapViews.h"

namespace map {
namespace {
// Shows the rewards of an opened gateway and runs its completion when they are collected. SetData
// clears both containers, fills them in list order and binds the Collect button with a copy of the
// completion. It does not turn the fade on: the gate dialog has done so and left it on, and
// Collect is where it ends.
constexpr const char* kOwner = "WindowMapGateReward";
}  // namespace

void WindowMapGateReward::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowMapGateReward", [](engine::GameObject& o) { o.AddComponent<WindowMapGateReward>(); });
}

void WindowMapGateReward::Init() {
    // The flag is set before the window lookup, so later calls do not repeat a failed one.
    if (_elements) return;
    _elements = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowMapGateReward: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    if (ui::UIWidget* upper = economy::FindWidget(*_uiWindow, "Root:MapGateReward:UpperRewardContainer", kOwner))
        _upper = &upper->GetGameObject();
    if (ui::UIWidget* lower = economy::FindWidget(*_uiWindow, "Root:MapGateReward:LowerRewardContainer", kOwner))
        _lower = &lower->GetGameObject();
}

void WindowMapGateReward::SetData(const std::vector<persistence::RewardParams>& dataReward,
                                  std::function<void()> complete) {
    Init();
    if (!_uiWindow) return;
    // The dialog is reused, so views of the previous gateway must go before new ones are added.
    if (_upper) ClearChildren(*_upper);
    if (_lower) ClearChildren(*_lower);
    // A short list is only logged; the rewards present are still shown and can be collected.
    if (dataReward.size() < 3)
        engine::Log::Error("WindowMapGateReward: a gateway has " + std::to_string(dataReward.size()) +
                           " rewards, three are authored");
    for (std::size_t i = 0; i < dataReward.size() && i < 3; ++i) {
        // Indexes 0 and 1 go to the upper container and index 2 to the lower; a fourth reward gets
        // no view.
        engine::GameObject* parent = i < 2 ? _upper.Get() : _lower.Get();
        if (parent != nullptr) MakeRewardView(dataReward[i], *parent);
    }
    const engine::Ref<WindowMapGateReward> self(this);
    // The button id has the cell reward dialog's prefix, but it is looked up in this window.
    economy::BindButton(*_uiWindow, "Button:MapCellReward:Collect", [self, complete] {
        if (!self) return;
        engine::SoundManager::PlayEffect("ClickDefault_1");
        EnableFade(false);
        self->_uiWindow->Show("hidden");
        if (engine::Button* button = economy::FindButton(*self->_uiWindow, "Button:MapCellReward:Collect", kOwner))
            button->RemoveAllListeners();
        if (complete) complete();
    }, kOwner, true);
}

}  // namespace map
