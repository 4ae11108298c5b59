// CollectionController: category maps, reward views, avatar lists.
#include "economy/CollectionController.h"

#include <cstdint>

#include <exception>
#include <map>

#include "engine/Application.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "persistence/JsonRead.h"
#include "persistence/SaveController.h"
#include "ui/TemplateLoader.h"

namespace economy {

namespace {

namespace json_read = persistence::json_read;

// Turns a JSON resource into loaded templates and picture names, then answers lookups on them. The
// document is parsed into the Authored structs, which hold file names; once all of it has parsed,
// LoadAuthored swaps the names for templates and replaces the member lists. Init then indexes
// _collections into saveCollection, the map behind the category lookups, so those see newly loaded
// items only after Init runs again. Reward and avatar lookups read the lists directly and do not
// depend on Init.
constexpr int kMaxDepth = 16;

// The resource as written: template references are file names.
struct AuthoredItem {
    std::string ID;
    std::string pref;
};
struct AuthoredCollection {
    std::string Category;
    std::vector<AuthoredItem> Items;
};
struct AuthoredReward {
    persistence::bonuses _Bonuses = persistence::bonuses::None;
    std::string _pref;
};
struct AuthoredLists {
    std::vector<AuthoredCollection> _collections;
    std::vector<AuthoredReward> _rewardSettings;
    std::vector<std::string> _botAvatars;
    std::vector<std::string> _botJapanAvatars;
    std::vector<std::string> GetDefaultIcons;
};

// nlohmann finds from_json by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they fill.
void from_json(const nlohmann::json& j, AuthoredItem& item) {
    json_read::RequireObject(j, "a collection item");
    json_read::Field(j, "ID", item.ID);
    json_read::Field(j, "pref", item.pref);
}
void from_json(const nlohmann::json& j, AuthoredCollection& collection) {
    json_read::RequireObject(j, "a collection");
    json_read::Field(j, "Category", collection.Category);
    json_read::Field(j, "Items", collection.Items);
}
void from_json(const nlohmann::json& j, AuthoredReward& reward) {
    json_read::RequireObject(j, "a reward view setting");
    json_read::Field(j, "_Bonuses", reward._Bonuses);
    json_read::Field(j, "_pref", reward._pref);
}
void from_json(const nlohmann::json& j, AuthoredLists& lists) {
    json_read::RequireObject(j, "the collections");
    json_read::Field(j, "_collections", lists._collections);
    json_read::Field(j, "_rewardSettings", lists._rewardSettings);
    json_read::Field(j, "_botAvatars", lists._botAvatars);
    json_read::Field(j, "_botJapanAvatars", lists._botJapanAvatars);
    json_read::Field(j, "GetDefaultIcons", lists.GetDefaultIcons);
}

// Loads each named template once; null (logged) when it cannot be used.
class TemplateCache {
public:
    explicit TemplateCache(std::filesystem::path folder) : _folder(std::move(folder)) {}
    ui::TemplatePtr Get(const std::string& file, const std::string& entry) {
        // Failures are cached as null too, so a bad file is tried and logged once, for the first
        // entry that names it.
        if (const auto found = _loaded.find(file); found != _loaded.end()) return found->second;
        ui::TemplatePtr loaded;
        if (!IsPlainFileName(file))
            engine::Log::Error("CollectionController LoadAuthored: " + entry + ": '" + file +
                               "' is not a file name of the templates folder");
        else
            loaded = ui::TemplateLoader::LoadOrLog(_folder / file);
        if (loaded == nullptr) engine::Log::Error("CollectionController LoadAuthored: " + entry + " is left out");
        return _loaded[file] = loaded;
    }

private:
    // Keeps the joined path directly inside _folder: an absolute name would replace the folder in
    // the join, and ".." would climb out of it. "a.json" passes, "../a.json" does not.
    static bool IsPlainFileName(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\\') == std::string::npos;
    }
    std::filesystem::path _folder;
    std::map<std::string, ui::TemplatePtr> _loaded;
};

}  // namespace

bool CollectionController::LoadAuthored(const std::filesystem::path& templateFolder) {
    const std::optional<std::string> text = engine::Resources::LoadText(kResourceName);
    if (!text) return false;  // logged by the resources
    // Parsing fills this local, so an exception halfway through leaves the members as they were.
    AuthoredLists lists;
    try {
        from_json(json_read::ParseDocument(*text, kMaxDepth), lists);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CollectionController LoadAuthored: the resource \"") + kResourceName +
                           "\" is malformed: " + e.what());
        return false;
    }
    // One cache serves both collections and rewards, so a file named in both is loaded once.
    TemplateCache templates(templateFolder);
    // From here on the old lists are replaced and the result is true; a bad template costs only
    // its own entry.
    _collections.clear();
    for (const AuthoredCollection& authored : lists._collections) {
        Collection collection{authored.Category, {}};
        for (const AuthoredItem& item : authored.Items)
            if (ui::TemplatePtr pref = templates.Get(item.pref, authored.Category + "/" + item.ID))
                collection.Items.push_back({item.ID, std::move(pref)});
        // Kept even when all its items were dropped, so after Init the category is known but empty
        // and GetCategoty answers an empty map, not null.
        _collections.push_back(std::move(collection));
    }
    _rewardSettings.clear();
    // When a setting is dropped here, GetRewardByType falls through to a later one of the same
    // kind, if there is one.
    for (const AuthoredReward& reward : lists._rewardSettings)
        if (ui::TemplatePtr pref = templates.Get(reward._pref, "the reward view of kind " +
                                                                   std::to_string(static_cast<int>(reward._Bonuses))))
            _rewardSettings.push_back({reward._Bonuses, std::move(pref)});
    _botAvatars = std::move(lists._botAvatars);
    _botJapanAvatars = std::move(lists._botJapanAvatars);
    GetDefaultIcons = std::move(lists.GetDefaultIcons);
    return true;
}

void CollectionController::Init() {
    saveCollection.clear();
    for (const Collection& collection : _collections) {
        // operator[] creates the category on first sight and returns the existing one afterwards,
        // which is what merges collections that share a name.
        Category& items = saveCollection[collection.Category];
        for (const Item& item : collection.Items) {
            // emplace leaves an existing key untouched: ids a, b, a give two entries and one log
            // line.
            if (!items.emplace(item.ID, item.pref).second)
                engine::Log::Error("CollectionController Init: the item '" + item.ID + "' appears twice in category '" +
                                   collection.Category + "'; the first one is kept");
        }
    }
}

// The pointer leads into saveCollection, so it must not be kept across another Init, which clears
// the map.
const CollectionController::Category* CollectionController::GetCategoty(const std::string& ID) const {
    const auto found = saveCollection.find(ID);
    return found == saveCollection.end() ? nullptr : &found->second;
}

// Unlike GetRewardByType, an unknown category or id is answered with null and no log line.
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

// The language is looked up on every call, so a language change can switch lists between
// GetAvatarsCount and GetBotAvatars. The reference is to a member list that LoadAuthored replaces.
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
    // Must come before the cast: -1 as size_t is huge and would pick the last picture instead of
    // the first. With five pictures, -1 gives the first and 7 the fifth.
    if (index < 0) return list.front();
    return static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : list.back();
}

std::string CollectionController::GetDefaultAvatarsByIndex(int index) const {
    if (GetDefaultIcons.empty()) {
        engine::Log::Error("CollectionController GetDefaultAvatarsByIndex: no default avatars are authored");
        return {};
    }
    // Both sides fall back to the first picture, unlike GetBotAvatars: with five pictures, 7 gives
    // the first, not the fifth.
    if (index < 0 || static_cast<std::size_t>(index) >= GetDefaultIcons.size()) return GetDefaultIcons.front();
    return GetDefaultIcons[static_cast<std::size_t>(index)];
}

// The saved index is passed on unchecked because GetDefaultAvatarsByIndex handles the range, so an
// index saved when the list was longer still yields a picture.
std::string CollectionController::GetDefaultIcon() const {
    return GetDefaultAvatarsByIndex(persistence::SaveController::GetDefaultAvatarIndex());
}

}  // namespace economy
