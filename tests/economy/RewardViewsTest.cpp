// The reward view text, its template, the collection registry and the
// avatar lists.
#include "economy/CollectionController.h"
#include "economy/RewardItem.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EconomyTestSupport.h"
#include "economy/EconomyBehaviours.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "persistence/Misc.h"
#include "engine/TextLabel.h"
#include "ui/TemplateBuilder.h"
#include "ui/TemplateLoader.h"
#include "support/TestPaths.h"

namespace {

using economy::CollectionController;
using economy::RewardItem;
using persistence::bonuses;

// One count for every kind makes the formats easy to compare. ExtraTry takes it as seconds, so
// 7200 becomes 2 h; coins show the bare number, and the rest put an x before it. Kinds without a
// sprite, including the unknown 40, still get the x and the count.
TEST(RewardItemText, EveryKind) {
    struct Case {
        bonuses bonus;
        const char* text;
    };
    const Case cases[] = {
        {bonuses::ExtraTry, "<sprite name=rewardExtraTry> 2 h"},
        {bonuses::FiftyFifty, "<sprite name=rewardFiftyFifty> x7200"},
        {bonuses::Immunity, "<sprite name=rewardImmunity> x7200"},
        {bonuses::Coins, "<sprite name=rewardCoin> 7200"},
        {bonuses::Stars, "<sprite name=rewardStar> x7200"},
        {bonuses::None, "x7200"},
        {bonuses::Key, "<sprite name=rewardKey> x7200"},
        {bonuses::King, "x7200"},
        {bonuses::Emoji, "x7200"},
        {bonuses::Energy, "<sprite name=rewardEnergy> x7200"},
        {bonuses::Frame, "x7200"},
        {bonuses::Trophies, "<sprite name=rewardTrophy> x7200"},
        {static_cast<bonuses>(40), "x7200"},
    };
    for (const Case& c : cases) EXPECT_EQ(RewardItem::CountText(c.bonus, 7200), c.text) << static_cast<int>(c.bonus);
}

class ViewsTest : public economy_test::EconomyTest {
protected:
    // Takes a file name inside the templates folder. Tests that load two templates use them as
    // markers: they compare the handles to see which entry a lookup picked.
    static ui::TemplatePtr LoadTemplate(const std::string& file) {
        return ui::TemplateLoader::LoadOrLog(testsupport::AssetsDir() / "templates" / file);
    }
    static CollectionController& Collections() { return *CollectionController::Instance(); }
};

TEST_F(ViewsTest, TheRewardTemplateBuildsAWorkingView) {
    ui::TemplateBuilder builder;
    // Must come before Instantiate, which needs the registered behaviours to put the RewardItem
    // named by the template on the object.
    economy::RegisterEconomyBehaviours(builder);
    const ui::TemplatePtr view = LoadTemplate("RewardItem.json");
    ASSERT_NE(view, nullptr);
    engine::GameObject& object = builder.Instantiate(*view, nullptr);
    RewardItem* item = object.GetComponent<RewardItem>();
    ASSERT_NE(item, nullptr);
    item->SetCount(bonuses::Coins, 250);
    // The label is found through the object and not through the view, which shows that the
    // template ties the two together.
    EXPECT_EQ(object.GetComponentInChildren<engine::TextLabel>(true)->text, "<sprite name=rewardCoin> 250");
}

TEST_F(ViewsTest, AViewWithoutTextReportsInsteadOfCrashing) {
    engine::GameObject& object = engine::GameObject::Create("Bare");
    economy_test::LogCapture log;
    // The object has no label for the view to write to; the error names the object so that the
    // faulty view can be found.
    object.AddComponent<RewardItem>().SetCount(bonuses::Stars, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Bare"));
}

TEST_F(ViewsTest, CollectionsMergeByCategoryAndKeepTheFirstOfATwin) {
    const ui::TemplatePtr one = LoadTemplate("RewardItem.json");
    const ui::TemplatePtr two = LoadTemplate("Effect_Coin.json");
    // Frame is listed twice, and Frame_King appears in both lists with different templates, so the
    // result tells which twin was kept.
    Collections()._collections = {
        {"Frame", {{"Frame_King", one}, {"Frame_Helloween", two}}},
        {"Emoji_default", {{"Smile", one}}},
        {"Frame", {{"Frame_Duel", two}, {"Frame_King", two}}},
    };
    economy_test::LogCapture log;
    // Merges the lists into the categories that the lookups below read, so it has to follow the
    // assignment.
    Collections().Init();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Frame_King"));
    ASSERT_NE(Collections().GetCategoty("Frame"), nullptr);
    // Two entries and two more, less the repeated Frame_King, give 3.
    EXPECT_EQ(Collections().GetCategoty("Frame")->size(), 3u);
    EXPECT_EQ(Collections().GetPrefabByID("Frame", "Frame_King"), one);
    EXPECT_EQ(Collections().GetPrefabByID("Frame", "Frame_Duel"), two);
    EXPECT_EQ(Collections().GetPrefabByID("Emoji_default", "Smile"), one);
    EXPECT_EQ(Collections().GetCategoty("Emoji_pirates"), nullptr);
    // Smile exists, but in Emoji_default: an ID is searched for only within the category asked
    // for.
    EXPECT_EQ(Collections().GetPrefabByID("Emoji_pirates", "Smile"), nullptr);
    EXPECT_EQ(Collections().GetPrefabByID("Frame", "Frame_Nobody"), nullptr);
}

TEST_F(ViewsTest, RewardViewsByKind) {
    const ui::TemplatePtr coins = LoadTemplate("RewardItem.json");
    const ui::TemplatePtr other = LoadTemplate("Effect_Star.json");
    // Set without a call to Init: reward views are looked up in this list directly, and the second
    // Coins entry is there to be passed over.
    Collections()._rewardSettings = {{bonuses::Coins, coins}, {bonuses::Stars, other}, {bonuses::Coins, other}};
    EXPECT_EQ(Collections().GetRewardByType(bonuses::Coins), coins) << "the first setting of a kind";
    EXPECT_EQ(Collections().GetRewardByType(bonuses::Stars), other);
    economy_test::LogCapture log;
    EXPECT_EQ(Collections().GetRewardByType(bonuses::Key), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GetRewardByType"));
}

TEST_F(ViewsTest, AvatarListsClampTheirIndex) {
    std::vector<std::string> bots, japan, defaults;
    // The three lists differ in length and in names, so a wrong list shows up in the result.
    for (int i = 1; i <= 20; ++i) bots.push_back("bot_" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) japan.push_back("bot_ja_" + std::to_string(i));
    for (int i = 1; i <= 12; ++i) defaults.push_back("avatar_" + std::to_string(i));
    Collections()._botAvatars = bots;
    Collections()._botJapanAvatars = japan;
    Collections().GetDefaultIcons = defaults;

    struct Case {
        const char* language;
        int index;
        const char* bot;
        const char* icon;
    };
    // The two lists treat a bad index differently. Bots take the nearest end, so 50 gives bot_20
    // and -1 gives bot_1; icons fall back to the first, so 19 in a list of 12 gives avatar_1, not
    // avatar_12.
    const Case cases[] = {
        {"en_US", 0, "bot_1", "avatar_1"},    {"en_US", 19, "bot_20", "avatar_1"},
        {"en_US", 50, "bot_20", "avatar_1"},  {"en_US", 11, "bot_12", "avatar_12"},
        {"en_US", -1, "bot_1", "avatar_1"},   {"ja_JP", 50, "bot_ja_3", "avatar_1"},
        {"ja_JP", 1, "bot_ja_2", "avatar_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.index));
        // Only the bot list depends on the language: index 50 gives bot_20 in en_US but bot_ja_3
        // in ja_JP.
        Collections().SetLanguageCodeForTests(c.language);
        EXPECT_EQ(Collections().GetBotAvatars(c.index), c.bot);
        EXPECT_EQ(Collections().GetDefaultAvatarsByIndex(c.index), c.icon);
    }
    Collections().SetLanguageCodeForTests("ja_JP");
    EXPECT_EQ(Collections().GetAvatarsCount(), 3);
    // A language other than Japanese gets the general list.
    Collections().SetLanguageCodeForTests("de_DE");
    EXPECT_EQ(Collections().GetAvatarsCount(), 20);
    EXPECT_EQ(Collections().GetDefaultIconsCount(), 12);

    // In spite of its name this call stores the index, which GetDefaultIcon then reads: 4 gives
    // the fifth icon, avatar_5.
    persistence::SaveController::GetDefaultAvatarIndex(4);
    EXPECT_EQ(Collections().GetDefaultIcon(), "avatar_5");
    // The fallback to the first icon holds for a stored index that is out of range, too.
    persistence::SaveController::GetDefaultAvatarIndex(99);
    EXPECT_EQ(Collections().GetDefaultIcon(), "avatar_1");
}

TEST_F(ViewsTest, EmptyAvatarListsAreReported) {
    economy_test::LogCapture log;
    // No list was set in this test, so there is no end to clamp to; the answer is an empty string
    // and a logged error.
    EXPECT_EQ(Collections().GetBotAvatars(3), "");
    EXPECT_EQ(Collections().GetDefaultAvatarsByIndex(3), "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GetBotAvatars"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GetDefaultAvatarsByIndex"));
}

// ---- The authored lists ---------------------------------------------------------

class AuthoredCollectionsTest : public ViewsTest {
protected:
    static std::filesystem::path Templates() { return testsupport::AssetsDir() / "templates"; }
    // Resources from a folder of this test holding only `text` as "Collections".
    void UseCollections(const std::string& text) {
        // Lies inside the test's own folder, so TearDown removes it with the rest.
        const std::filesystem::path folder = StatePath().parent_path() / "resources";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything loads it. A second call replaces the earlier text.
        std::ofstream(folder / "Collections.json") << text;
        // Moves all resources, not just this one: ShopSetting.json is not in the folder, so don't
        // look up shop items after this.
        engine::Application::SetResourcesPath(folder);
    }
};

TEST_F(AuthoredCollectionsTest, TheAuthoredListsServeEveryLookupOfTheGame) {
    economy_test::LogCapture log;
    // LoadAuthored fills the lists and Init then builds the categories from them, so both are
    // needed, in this order.
    ASSERT_TRUE(Collections().LoadAuthored(Templates()));
    Collections().Init();
    EXPECT_FALSE(log.Errors());

    ui::TemplateBuilder builder;
    economy::RegisterEconomyBehaviours(builder);
    // These are the kinds that CountText gives a sprite; None, King, Emoji and Frame have no
    // reward view to ask for here.
    for (bonuses shown : {bonuses::ExtraTry, bonuses::FiftyFifty, bonuses::Immunity, bonuses::Coins, bonuses::Stars,
                          bonuses::Key, bonuses::Energy, bonuses::Trophies}) {
        SCOPED_TRACE(static_cast<int>(shown));
        const ui::TemplatePtr view = Collections().GetRewardByType(shown);
        ASSERT_NE(view, nullptr);
        RewardItem* item = builder.Instantiate(*view, nullptr).GetComponent<RewardItem>();
        ASSERT_NE(item, nullptr) << "a reward view carries RewardItem";
        item->SetCount(shown, 3);
        EXPECT_EQ(item->_count->text, RewardItem::CountText(shown, 3));
    }

    // Every frame the catalogue grants can be shown.
    for (const persistence::ItemShop& shopItem : persistence::Misc::GetShopItems())
        for (const persistence::RewardParams& reward : shopItem.rewards)
            if (reward.bonus == bonuses::Frame) {
                // A frame granted under a name the collections don't know could be owned but not
                // drawn, so the two resources have to change together.
                EXPECT_NE(Collections().GetPrefabByID("Frame", reward.collectionType), nullptr)
                    << shopItem.Name << ": " << reward.collectionType;
            }

    EXPECT_GT(Collections().GetAvatarsCount(), 0);
    EXPECT_GT(Collections().GetDefaultIconsCount(), 0);
    Collections().SetLanguageCodeForTests("ja_JP");
    // The Japanese bot list is a separate one and could be empty while the general list is filled.
    EXPECT_GT(Collections().GetAvatarsCount(), 0);
}

TEST_F(AuthoredCollectionsTest, BadEntriesAreLeftOutAndABadResourceChangesNothing) {
    // Each bad entry sits beside good ones: a path that climbs out of the folder, a template that
    // does not exist, and an absolute path. Kind 3 is Coins, 4 Stars and 6 Key.
    UseCollections(R"({"_rewardSettings": [{"_Bonuses": 3, "_pref": "RewardItem.json"},
                                           {"_Bonuses": 4, "_pref": "../resources/Collections.json"},
                                           {"_Bonuses": 6, "_pref": "NoSuchTemplate.json"}],
                       "_collections": [{"Category": "Frame", "Items": [{"ID": "Frame_King", "pref": "Frame_King.json"},
                                                                        {"ID": "Frame_Lost", "pref": "/etc/passwd"}]}],
                       "_botAvatars": ["bot_1"]})");
    economy_test::LogCapture log;
    // Still true: a bad entry costs only itself, not the whole load.
    ASSERT_TRUE(Collections().LoadAuthored(Templates()));
    Collections().Init();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not a file name"));
    EXPECT_NE(Collections().GetRewardByType(bonuses::Coins), nullptr);
    EXPECT_EQ(Collections().GetRewardByType(bonuses::Stars), nullptr);
    EXPECT_EQ(Collections().GetRewardByType(bonuses::Key), nullptr);
    EXPECT_NE(Collections().GetPrefabByID("Frame", "Frame_King"), nullptr);
    EXPECT_EQ(Collections().GetPrefabByID("Frame", "Frame_Lost"), nullptr);

    // Text that is not JSON, numbers where names belong, a list as the root, and an object in
    // place of a list.
    for (const char* broken : {"{not json", R"({"_botAvatars": [1, 2]})", R"([])", R"({"_collections": {"a": 1}})"}) {
        SCOPED_TRACE(broken);
        UseCollections(broken);
        economy_test::LogCapture brokenLog;
        EXPECT_FALSE(Collections().LoadAuthored(Templates()));
        EXPECT_TRUE(brokenLog.Contains(engine::LogLevel::Error, "Collections"));
        // bot_1 comes from the first, good resource, so a failed load must not clear or partly
        // replace the lists.
        EXPECT_EQ(Collections().GetBotAvatars(0), "bot_1") << "what was loaded stays";
    }
}

}  // namespace
