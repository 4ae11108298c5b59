// RewardItem: the view of one reward (an icon and its amount in one text).
//
// Sits on the reward view templates (assets/templates/RewardItem.json and
// the per-kind templates CollectionController hands out). The text uses
// sprite tags of the text renderer's sheet for the icon:
//   ExtraTry   "<sprite name=rewardExtraTry> " + the duration (Misc::GetTimeLoc)
//   FiftyFifty "<sprite name=rewardFiftyFifty> x{0}"
//   Immunity   "<sprite name=rewardImmunity> x{0}"
//   Coins      "<sprite name=rewardCoin> {0}"
//   Stars      "<sprite name=rewardStar> x{0}"
//   Key        "<sprite name=rewardKey> x{0}"
//   Energy     "<sprite name=rewardEnergy> x{0}"
//   Trophies   "<sprite name=rewardTrophy> x{0}"
//   others     "x{0}"
// Filled by the offer dialogs, the shortage dialogs and the mission rows.
// Does not credit anything. Main thread.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "persistence/Bonuses.h"

namespace economy {

class RewardItem : public engine::Component {
public:
    // The amount text; when not set by code, the first text label of the
    // object or its children (found on Awake, or by the first SetCount of a
    // view made under a hidden window).
    engine::Ref<engine::TextLabel> _count;

    // Writes the text of `bonus` and `count` (see the header comment). A view
    // without a text label logs an error and shows nothing.
    void SetCount(persistence::bonuses bonus, int count);

    // The text SetCount writes.
    [[nodiscard]] static std::string CountText(persistence::bonuses bonus, int count);

protected:
    void Awake() override;
};

}  // namespace economy
