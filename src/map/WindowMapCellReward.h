// WindowMapCellReward: the cell reward dialog ("Window:MapCellReward"):
// shows what a star-priced cell gives; collecting runs the purchase.
//
// The cell shows the window "visible" and calls SetData with the rewards
// and the completion step. A reward of a bonus the player has not unlocked
// yet goes under the tutorial icon root and the window switches to
// "visible:tutorial". Collect finishes tutorial steps 2 and 3 (otherwise it
// removes the dimming), hides the dialog and runs the completion once.
// Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "persistence/RewardParams.h"
#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace map {

class WindowMapCellReward : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:MapCellReward";
    static void Register(ui::TemplateBuilder& builder);

    void Init() override;
    void SetData(const std::vector<persistence::RewardParams>& rewards, std::function<void()> complete);
    // The back key does not close this dialog: the reward must be collected.
    void ExitAction() override {}

    // A reward of this kind goes under the tutorial root (bonus still locked).
    [[nodiscard]] static bool IsLockedBonus(persistence::bonuses bonus);
    // "itemTitle:<kind>" and "itemDescription:<kind>" ("itemTitle:Coins").
    [[nodiscard]] static std::string TitleKey(persistence::bonuses bonus);
    [[nodiscard]] static std::string DescriptionKey(persistence::bonuses bonus);

private:
    void Collect();

    bool _elements = false;
    engine::Ref<engine::GameObject> _icon, _iconTutorial;
    std::vector<engine::Ref<engine::GameObject>> _views;
    std::function<void()> _complete;
};

}  // namespace map
