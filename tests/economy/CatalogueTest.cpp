// The authored catalogue (assets/resources/ShopSetting.json): every item
// the game looks up resolves, and each has what its readers need.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EconomyTestSupport.h"
#include "persistence/ItemShop.h"
#include "persistence/Misc.h"
#include "support/TestPaths.h"

namespace {

using persistence::bonuses;
using persistence::ItemShop;
using persistence::Misc;
using persistence::TypeOffer;

// Fixture for the checks on the authored catalogue. The base SetUp resets Misc and points the
// resource path at the assets folder, so every test here reads the authored items and not ones
// made up for the test.
class CatalogueTest : public economy_test::EconomyTest {
protected:
    // The pointer returned leads into item.rewards, so the item must outlive it: don't pass a
    // temporary. It is null when no reward has the bonus, which callers assert on before they
    // dereference it.
    static const persistence::RewardParams* FirstOf(const ItemShop& item, bonuses bonus) {
        for (const auto& reward : item.rewards)
            if (reward.bonus == bonus) return &reward;
        return nullptr;
    }
};

TEST_F(CatalogueTest, LoadsWithoutErrorsAndNamesAreUnique) {
    economy_test::LogCapture log;
    // The capture has to exist before this call, otherwise errors logged while loading would be
    // missed.
    const std::vector<ItemShop> items = Misc::GetShopItems();
    EXPECT_FALSE(log.Errors());
    // Without this stop an empty catalogue would pass the loop below, which would have nothing to
    // check.
    ASSERT_FALSE(items.empty());
    std::set<std::string> names;
    for (const ItemShop& item : items) EXPECT_TRUE(names.insert(item.Name).second) << "twice: " << item.Name;
}

TEST_F(CatalogueTest, EveryItemLookedUpByNameResolves) {
    struct Lookup {
        const char* name;
        TypeOffer section;
        // A lower bound only; 0 means the item may come without rewards, as TrophyMultiplier does.
        std::size_t minRewards;
    };
    const Lookup lookups[] = {
        {"OfferExplorer", TypeOffer::SpecialOffer, 5},   {"OfferKing", TypeOffer::SpecialOffer, 2},
        {"OfferKingSale", TypeOffer::SpecialOffer, 2},   {"OfferHelloween", TypeOffer::SpecialOffer, 2},
        {"OfferHelloweenSale", TypeOffer::SpecialOffer, 2}, {"OfferKingBlackFriday", TypeOffer::SpecialOffer, 2},
        {"TrophyMultiplier", TypeOffer::None, 0},        {"FiftyFifty", TypeOffer::None, 2},
        {"Immunity", TypeOffer::None, 2},                {"ExtraTry", TypeOffer::None, 2},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.name);
        const ItemShop item = Misc::GetShopItemByID(l.name);
        // An unknown name gives an empty item and no failure, so comparing the name is what proves
        // the item was found.
        EXPECT_EQ(item.Name, l.name);
        EXPECT_EQ(item.ShopItem, l.section);
        EXPECT_GE(item.rewards.size(), l.minRewards);
    }
    // The table only asks for at least 5, so a sixth reward would pass the loop and fail here.
    EXPECT_EQ(Misc::GetShopItemByID("OfferExplorer").rewards.size(), 5u) << "the explorer dialog shows exactly five";
}

TEST_F(CatalogueTest, KingPacksCarryTheirFrameSecondAndSalesTheirDuration) {
    struct King {
        const char* name;
        // When false, Timer is not looked at, so a King pack without a sale duration may hold any
        // value there.
        bool timed;
    };
    for (const King& k : {King{"OfferKing", false}, King{"OfferKingSale", true}, King{"OfferHelloween", false},
                          King{"OfferHelloweenSale", true}, King{"OfferKingBlackFriday", false}}) {
        SCOPED_TRACE(k.name);
        const ItemShop item = Misc::GetShopItemByID(k.name);
        // Stops the test before rewards[1] is read from a shorter list; the packs after this one
        // are then not checked.
        ASSERT_GE(item.rewards.size(), 2u);
        // The position counts: a pack with its frame first and coins second fails, although it
        // holds both.
        EXPECT_EQ(item.rewards[1].bonus, bonuses::Frame);
        EXPECT_FALSE(item.rewards[1].collectionType.empty());
        EXPECT_GT(item.Sale, 0);
        if (k.timed) {
            EXPECT_GT(item.Timer, 0);
        }
    }
}

TEST_F(CatalogueTest, BonusShopItemsSellTheirOwnBonus) {
    struct Bonus {
        const char* name;
        bonuses bonus;
    };
    for (const Bonus& b : {Bonus{"FiftyFifty", bonuses::FiftyFifty}, Bonus{"Immunity", bonuses::Immunity},
                           Bonus{"ExtraTry", bonuses::ExtraTry}}) {
        SCOPED_TRACE(b.name);
        const ItemShop item = Misc::GetShopItemByID(b.name);
        // The item names its bonus twice, in HardBonus and in the second reward, and the two must
        // agree.
        EXPECT_EQ(item.HardBonus, b.bonus);
        EXPECT_GT(item.hardValue.Val(), 0);
        EXPECT_GT(item.Quantity.Val(), 0);
        ASSERT_GE(item.rewards.size(), 2u);
        EXPECT_EQ(item.rewards[0].bonus, bonuses::Coins) << "the pack's first reward is shown as its coins";
        EXPECT_EQ(item.rewards[1].bonus, b.bonus);
    }
    EXPECT_GT(Misc::GetShopItemByID("TrophyMultiplier").hardValue.Val(), 0);
}

TEST_F(CatalogueTest, CoinPacksRiseAndLinkToASalePack) {
    const std::vector<ItemShop> packs = Misc::GetShopItemsByType(TypeOffer::ShopItem);
    ASSERT_GE(packs.size(), 4u) << "the coin shop has four slots";
    int previous = 0;
    for (const ItemShop& pack : packs) {
        SCOPED_TRACE(pack.Name);
        const auto* coins = FirstOf(pack, bonuses::Coins);
        ASSERT_NE(coins, nullptr);
        // Strictly greater in the order the catalogue returns the packs: two packs with equal
        // coins fail, and so does a first pack with 0.
        EXPECT_GT(coins->quantity.Val(), previous) << "the no-coins dialog takes the first pack that covers the need";
        previous = coins->quantity.Val();
        const ItemShop sale = Misc::GetShopItemByID(pack.Dependence);
        // An empty Dependence could equal the Name of an empty item, so the rewards and Sale
        // checks below are needed as well.
        EXPECT_EQ(sale.Name, pack.Dependence);
        EXPECT_GE(sale.rewards.size(), 2u);
        EXPECT_GT(sale.Sale, 0);
    }
}

TEST_F(CatalogueTest, TheEnergyOfferDescribesBothPacks) {
    const std::vector<ItemShop> offers = Misc::GetShopItemsByType(TypeOffer::EnergyOffer);
    ASSERT_FALSE(offers.empty());
    const ItemShop& offer = offers.front();
    EXPECT_GT(offer.hardValue.Val(), 0);
    EXPECT_GT(offer.Quantity.Val(), 0);
    // One item describes two packs. The small one costs hardValue and gives Quantity; for the big
    // one the Coins reward is read as the price and the Energy reward as the amount.
    const auto* bigPrice = FirstOf(offer, bonuses::Coins);
    const auto* bigAmount = FirstOf(offer, bonuses::Energy);
    ASSERT_NE(bigPrice, nullptr);
    ASSERT_NE(bigAmount, nullptr);
    EXPECT_GT(bigAmount->quantity.Val(), offer.Quantity.Val());
    EXPECT_GT(bigPrice->quantity.Val(), offer.hardValue.Val());
}

// Reads the JSON directly, because an ItemShop gives a number through Val() and no longer shows
// how it was written.
TEST_F(CatalogueTest, MaskedNumbersAreInTheAuthoredForm) {
    std::ifstream in(testsupport::AssetsDir() / "resources" / "ShopSetting.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    const auto authored = [](const nlohmann::json& n) {
        // The size check rules out extra fields, and at() throws on a missing one, which also
        // fails the test. An integer such as 450 passes as value, while 450.0 does not.
        return n.is_object() && n.size() == 3 && n.at("offset") == 0 && n.at("mult") == 0 && n.at("value").is_number_integer();
    };
    for (const nlohmann::json& item : doc.at("itemShop")) {
        SCOPED_TRACE(item.at("Name").get<std::string>());
        EXPECT_TRUE(authored(item.at("hardValue")));
        EXPECT_TRUE(authored(item.at("Quantity")));
        for (const nlohmann::json& reward : item.at("rewards")) EXPECT_TRUE(authored(reward.at("quantity")));
    }
}

TEST_F(CatalogueTest, AnUnknownNameGivesAnEmptyItem) {
    const ItemShop item = Misc::GetShopItemByID("OfferNobodyAuthored");
    EXPECT_TRUE(item.Name.empty());
    EXPECT_TRUE(item.rewards.empty());
    EXPECT_EQ(item.ShopItem, TypeOffer::None);
}

}  // namespace
