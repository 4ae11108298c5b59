// RewardItem: the text of one reward.
#include "economy/RewardItem.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "persistence/Misc.h"

namespace economy {

namespace {

using persistence::bonuses;

// The icon tag in front of an amount, with its "x" where it has one.
const char* Prefix(bonuses bonus) {
    switch (bonus) {
        case bonuses::FiftyFifty: return "<sprite name=rewardFiftyFifty> x";
        case bonuses::Immunity: return "<sprite name=rewardImmunity> x";
        case bonuses::Coins: return "<sprite name=rewardCoin> ";
        case bonuses::Stars: return "<sprite name=rewardStar> x";
        case bonuses::Key: return "<sprite name=rewardKey> x";
        case bonuses::Energy: return "<sprite name=rewardEnergy> x";
        case bonuses::Trophies: return "<sprite name=rewardTrophy> x";
        default: return "x";
    }
}

}  // namespace

std::string RewardItem::CountText(bonuses bonus, int count) {
    if (bonus == bonuses::ExtraTry)
        return "<sprite name=rewardExtraTry> " + persistence::Misc::GetTimeLoc(static_cast<float>(count));
    return Prefix(bonus) + std::to_string(count);
}

void RewardItem::SetCount(bonuses bonus, int count) {
    // A view made under a hidden window has not been woken yet.
    if (!_count) _count = GetGameObject().GetComponentInChildren<engine::TextLabel>(true);
    engine::TextLabel* label = _count.Get();
    if (label == nullptr) {
        engine::Log::Error("RewardItem SetCount: '" + GetGameObject().Name() + "' has no text label for the amount");
        return;
    }
    label->text = CountText(bonus, count);
    label->localizationKey.clear();
}

void RewardItem::Awake() {
    if (!_count) _count = GetGameObject().GetComponentInChildren<engine::TextLabel>(true);
}

}  // namespace economy
