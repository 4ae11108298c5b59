// WindowMapCellReward: the cell reward dialog.
#include "map/WindowMapCellReward.h"

#include "economy/DialogParts.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "map/MapController.h"
#include "map/MapViews.h"
#include "persistence/SaveController.h"

namespace map {
namespace {
// Presents the rewards of a map cell and holds the caller's completion until the player collects.
// SetData prepares the window, replaces the previous reward views, sets the texts and binds the
// button; Collect then settles the fade or tutorial step, hides the window and runs the stored
// completion. The fade turned on by SetData therefore stays on until Collect or, in tutorial steps
// 2 and 3, is left to the tutorial side.
constexpr const char* kOwner = "WindowMapCellReward";
using persistence::bonuses;
using persistence::SaveController;

// These names become part of the localization keys, so they must match the text tables; an
// unlisted kind gives "itemTitle:None".
const char* KindName(bonuses bonus) {
    switch (bonus) {
    case bonuses::ExtraTry: return "ExtraTry";
    case bonuses::FiftyFifty: return "FiftyFifty";
    case bonuses::Immunity: return "Immunity";
    case bonuses::Coins: return "Coins";
    case bonuses::Stars: return "Stars";
    case bonuses::Key: return "Key";
    case bonuses::King: return "King";
    case bonuses::Emoji: return "Emoji";
    case bonuses::Energy: return "Energy";
    case bonuses::Frame: return "Frame";
    case bonuses::Trophies: return "Trophies";
    default: return "None";
    }
}
}  // namespace

std::string WindowMapCellReward::TitleKey(bonuses bonus) { return std::string("itemTitle:") + KindName(bonus); }
std::string WindowMapCellReward::DescriptionKey(bonuses bonus) {
    return std::string("itemDescription:") + KindName(bonus);
}

void WindowMapCellReward::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour("WindowMapCellReward", [](engine::GameObject& o) { o.AddComponent<WindowMapCellReward>(); });
}

void WindowMapCellReward::Init() {
    // The flag is set before the window lookup, so a failed lookup is logged once and not retried;
    // SetData then stops at its own window check.
    if (_elements) return;
    _elements = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowMapCellReward: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    if (ui::UIWidget* icon = economy::FindWidget(*_uiWindow, "Root:MapCellReward:RewardIcon", kOwner))
        _icon = &icon->GetGameObject();
    if (ui::UIWidget* icon = economy::FindWidget(*_uiWindow, "Root:MapCellReward:RewardIcon_tutorial", kOwner))
        _iconTutorial = &icon->GetGameObject();
}

// Just these three kinds can be locked, each by its own save flag; for Coins the result is false
// whatever the save holds.
bool WindowMapCellReward::IsLockedBonus(bonuses bonus) {
    return (bonus == bonuses::Immunity && !SaveController::ImunityOpen()) ||
           (bonus == bonuses::FiftyFifty && !SaveController::FiftyFiftyOpen()) ||
           (bonus == bonuses::ExtraTry && !SaveController::ExtraTryOpen());
}

void WindowMapCellReward::SetData(const std::vector<persistence::RewardParams>& rewards, std::function<void()> complete) {
    Init();
    if (!_uiWindow) return;
    // The dialog object is reused, so views from the previous reward are destroyed before new ones
    // are added.
    for (const auto& view : _views)
        if (engine::GameObject* object = view.Get()) object->Destroy();
    _views.clear();
    EnableFade(true);
    for (const persistence::RewardParams& reward : rewards) {
        const bool locked = IsLockedBonus(reward.bonus);
        engine::GameObject* root = locked ? _iconTutorial.Get() : _icon.Get();
        if (locked) _uiWindow->Show("visible:tutorial");
        if (root != nullptr)
            if (engine::GameObject* view = MakeRewardView(reward, *root)) _views.emplace_back(view);
        // The texts are set per reward in the same labels, so with several rewards the last one's
        // title and description remain.
        economy::SetText(_uiWindow->GetTextByName("Text:MapCellReward:RewardTitle"),
                         engine::Localization::Text(TitleKey(reward.bonus)));
        economy::SetText(_uiWindow->GetTextByName("Text:MapCellReward:RewardDescription"),
                         engine::Localization::Text(DescriptionKey(reward.bonus)));
    }
    _complete = std::move(complete);
    const engine::Ref<WindowMapCellReward> self(this);
    economy::BindButton(*_uiWindow, "Button:MapCellReward:Collect", [self] {
        if (self) self->Collect();
    }, kOwner, true);
}

void WindowMapCellReward::Collect() {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    const MapController* controller = MapController::Instance();
    // Without a controller or a step service the step is -1, which takes the ordinary path that
    // removes the fade.
    const int step = controller && controller->Services().tutorialStep ? controller->Services().tutorialStep() : -1;
    if (step == 2 || step == 3) {
        if (controller->Services().tutorialCompleteStep) controller->Services().tutorialCompleteStep();
    } else {
        EnableFade(false);
    }
    _uiWindow->Show("hidden");
    // The completion is moved out and the listeners removed before it runs. A completion that
    // calls SetData again thus keeps its new callback and button binding, and a repeated Collect
    // finds nothing to run.
    std::function<void()> complete = std::move(_complete);
    _complete = nullptr;
    if (engine::Button* button = economy::FindButton(*_uiWindow, "Button:MapCellReward:Collect", kOwner))
        button->RemoveAllListeners();
    if (complete) complete();
}

}  // namespace map
