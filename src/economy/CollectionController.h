// CollectionController: the registry of authored visual items: the reward
// view template of each reward kind, the collections (avatar frames, emoji
// packs) by category and item id, and the avatar pictures (bot avatars per
// language, the default avatars the player chooses from).
//
// The authored lists are filled before Init, by LoadAuthored (the resource
// "Collections", whose template names are files of the templates folder) or
// by code; Init builds the category maps once. Pictures are sprite names of
// the picture sheet.
//
// Called by the offer and shortage dialogs and the mission rows (reward
// views), the quiz screen (emoji packs, frames), the bots and the avatar
// screens (pictures). Owns no scene objects: it hands out templates, the
// callers build them. Main thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "persistence/Bonuses.h"
#include "core/Singleton.h"
#include "ui/ObjectTemplate.h"

namespace economy {

class CollectionController : public core::Singleton<CollectionController> {
public:
    struct Item {
        std::string ID;
        ui::TemplatePtr pref;
    };
    struct Collection {
        std::string Category;          // "Frame", "Emoji_default", emoji pack names
        std::vector<Item> Items;
    };
    struct RewardSettings {
        persistence::bonuses _Bonuses = persistence::bonuses::None;
        ui::TemplatePtr _pref;         // a RewardItem template
    };
    using Category = std::map<std::string, ui::TemplatePtr>;

    // The language code whose bot avatars are the Japanese list.
    static constexpr const char* kJapaneseCode = "ja_JP";

    // Authored lists.
    std::vector<Collection> _collections;
    std::vector<RewardSettings> _rewardSettings;
    std::vector<std::string> _botAvatars;
    std::vector<std::string> _botJapanAvatars;
    std::vector<std::string> GetDefaultIcons;   // default avatar pictures

    // The text resource with the authored lists.
    static constexpr const char* kResourceName = "Collections";

    // Fills the authored lists from the resource "Collections" (format in
    // docs/economy.md), loading every named template from `templateFolder`.
    // A malformed resource is logged and changes nothing; an entry whose
    // template cannot be loaded (or is not a plain file name) is logged and
    // left out. False when the resource could not be used at all.
    bool LoadAuthored(const std::filesystem::path& templateFolder);

    // Builds the category maps from _collections, in order; collections of
    // the same category merge. An id met twice in one category is logged as
    // an authoring error and the first one kept.
    void Init();

    // The category's items, or null when no such category was registered.
    [[nodiscard]] const Category* GetCategoty(const std::string& ID) const;
    // The template, or null when the category or the item is unknown.
    [[nodiscard]] ui::TemplatePtr GetPrefabByID(const std::string& category, const std::string& ID) const;
    // The view template of the first setting for `bonus`; null (logged as an
    // authoring error) when there is none.
    [[nodiscard]] ui::TemplatePtr GetRewardByType(persistence::bonuses bonus) const;

    // Bot avatars of the current language (the Japanese list for "ja_JP").
    [[nodiscard]] int GetAvatarsCount() const;
    // The bot avatar at `index`; past the end the last one, below 0 the
    // first. Empty (logged) when the list is empty.
    [[nodiscard]] std::string GetBotAvatars(int index) const;
    [[nodiscard]] int GetDefaultIconsCount() const { return static_cast<int>(GetDefaultIcons.size()); }
    // The default avatar at `index`; outside the list the first one. Empty
    // (logged) when the list is empty.
    [[nodiscard]] std::string GetDefaultAvatarsByIndex(int index) const;
    // The default avatar at the player's saved index (the first one when the
    // saved index is outside the list).
    [[nodiscard]] std::string GetDefaultIcon() const;

    // The language code the avatar list is chosen by; the localization's
    // current code unless a test sets it.
    void SetLanguageCodeForTests(std::string code) { _languageCodeForTests = std::move(code); }

private:
    [[nodiscard]] const std::vector<std::string>& BotAvatarList() const;

    std::map<std::string, Category> saveCollection;
    std::string _languageCodeForTests;
};

}  // namespace economy
