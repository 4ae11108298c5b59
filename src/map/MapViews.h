// MapViews: helpers of the map dialogs: reward views made from the
// per-kind templates of CollectionController and filled by RewardItem,
// the window of a registry id, and the map's use of the fade.
// Main thread.
#pragma once

#include <string>

#include "engine/GameObject.h"
#include "persistence/RewardParams.h"
#include "ui/UIWindow.h"

namespace map {

// A reward view of `reward` under `parent`; null (logged) when the kind has no template.
engine::GameObject* MakeRewardView(const persistence::RewardParams& reward, engine::GameObject& parent);
// Destroys every child of `parent`.
void ClearChildren(engine::GameObject& parent);
// The registry window `id` (created on first use); null (logged) when it cannot be made.
ui::UIWindow* MapWindow(const std::string& id);
// The game controller's fade through the map's services.
void EnableFade(bool on);
// The game controller's HUD refresh through the map's services.
void UpdateHud();

}  // namespace map
