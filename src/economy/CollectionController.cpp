// CollectionController: category maps, reward views, avatar lists.
#include "economy/CollectionController.h"

#include <cstdint>

#include "engine/Localization.h"
#include "engine/Log.h"
#include "persistence/SaveController.h"

namespace economy {

void CollectionController::Init() {
    saveCollection.clear();
    for (const Collection& collection : _collections) {
        Category& items = saveCollection[collection.Category];
        for (const Item& item : collection.Items) {
            if (!items.emplace(item.ID, item.pref).second)
                engine::Log::Error("CollectionController Init: the item '" + item.ID + "' appears twice in category '" +
                                   collection.Category + "'; the first one is kept");
        }
    }
}

const CollectionController::Category* CollectionController::GetCategoty(const std::string& ID) const {
    const auto found = saveCollection.find(ID);
    return found == saveCollection.end() ? nullptr : &found->second;
}

ui::TemplatePtr CollectionController::GetPrefabByID(const std::string& category, const std::string& ID) const {
    const Category* items = GetCategoty(category);
    if (items == nullptr) return nullptr;
    const auto found = items->find(ID);
    return found == items->end() ? nullptr : found->second;
}

ui::TemplatePtr CollectionController::GetRewardByType(persistence::bonuses bonus) const {
    for (const RewardSettings& setting : _rewardSettings)
        if (setting._Bonuses == bonus) return setting._pref;
    engine::Log::Error("CollectionController GetRewardByType: no reward view for kind " +
                       std::to_string(static_cast<std::int32_t>(bonus)));
    return nullptr;
}

const std::vector<std::string>& CollectionController::BotAvatarList() const {
    const std::string code = _languageCodeForTests.empty() ? engine::Localization::CurrentCode() : _languageCodeForTests;
    return code == kJapaneseCode ? _botJapanAvatars : _botAvatars;
}

int CollectionController::GetAvatarsCount() const { return static_cast<int>(BotAvatarList().size()); }

std::string CollectionController::GetBotAvatars(int index) const {
    const std::vector<std::string>& list = BotAvatarList();
    if (list.empty()) {
        engine::Log::Error("CollectionController GetBotAvatars: no bot avatars are authored");
        return {};
    }
    if (index < 0) return list.front();
    return static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : list.back();
}

std::string CollectionController::GetDefaultAvatarsByIndex(int index) const {
    if (GetDefaultIcons.empty()) {
        engine::Log::Error("CollectionController GetDefaultAvatarsByIndex: no default avatars are authored");
        return {};
    }
    if (index < 0 || static_cast<std::size_t>(index) >= GetDefaultIcons.size()) return GetDefaultIcons.front();
    return GetDefaultIcons[static_cast<std::size_t>(index)];
}

std::string CollectionController::GetDefaultIcon() const {
    return GetDefaultAvatarsByIndex(persistence::SaveController::GetDefaultAvatarIndex());
}

}  // namespace economy
