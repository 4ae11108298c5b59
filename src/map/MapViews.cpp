// MapViews: reward views and window lookups of the map dialogs.
#include "map/MapViews.h"

#include <exception>

#include "economy/CollectionController.h"
#include "economy/RewardItem.h"
#include "engine/Log.h"
#include "map/MapController.h"
#include "ui/WindowController.h"

namespace map {

// Builds reward views for the map dialogs and guards their access to shared controllers. A view is
// instantiated from the template of the reward's kind; its RewardItem, found on the object itself
// or else in a child, then gets the count. EnableFade and UpdateHud reach the services through
// MapController and do nothing when the controller or the slot is missing.
engine::GameObject* MakeRewardView(const persistence::RewardParams& reward, engine::GameObject& parent) {
    economy::CollectionController* collections = economy::CollectionController::Instance();
    ui::WindowController* windows = ui::WindowController::Instance();
    if (collections == nullptr || windows == nullptr) return nullptr;
    const ui::TemplatePtr view = collections->GetRewardByType(reward.bonus);
    if (!view) return nullptr;
    engine::GameObject& object = windows->Builder().Instantiate(*view, &parent);
    economy::RewardItem* item = object.GetComponent<economy::RewardItem>();
    if (item == nullptr) item = object.GetComponentInChildren<economy::RewardItem>(true);
    if (item != nullptr) item->SetCount(reward.bonus, reward.quantity.Val());
    return &object;
}

void ClearChildren(engine::GameObject& parent) {
    // Runs from the last child down, so a child that leaves the list does not shift the ones still
    // to visit.
    for (std::size_t i = parent.ChildCount(); i > 0; --i) parent.Child(i - 1).Destroy();
}

// An exception from the lookup becomes a null result, so callers test the pointer instead of
// catching.
ui::UIWindow* MapWindow(const std::string& id) {
    try {
        return ui::WindowController::Instance()->GetWindow(id);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Map: ") + e.what());
        return nullptr;
    }
}

void EnableFade(bool on) {
    if (MapController* controller = MapController::Instance())
        if (controller->Services().enableFade) controller->Services().enableFade(on);
}

void UpdateHud() {
    if (MapController* controller = MapController::Instance())
        if (controller->Services().updateHud) controller->Services().updateHud();
}

}  // namespace map
