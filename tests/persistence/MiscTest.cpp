/*
 * Checks the text, time and table helpers of Misc. The table tests write JSON resources into a
 * temporary folder, call a getter that parses the resource on first use, and compare the returned
 * records and the captured error log. Loaded tables stay in a cache shared by the whole process,
 * so a file written after the first load has no effect until ResetForTests or a forced reload,
 * except for question sets that came out empty. Bad input yields an empty table and a logged error
 * instead of an exception.
 */
#include "persistence/Misc.h"

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using persistence::Misc;
using persistence::TypeOffer;
using persistence_test::DataFolderTest;
using persistence_test::LogCapture;

TEST(MiscText, SpansAndBuckets) {
    struct Case {
        std::string actual, expected;
    };
    // Hours run past 24: 90061 = 25 * 3600 + 61 gives 25:01:01. Division truncates toward zero, so
    // -61 splits into 0, -1 and -1, and -3 coins land in 0-10. A bucket starts at its lower bound,
    // so 10 belongs to 10-20. For load times 15 still gets a bucket, while 16 is already "15
    // plus". The last row's upper bound exceeds a 32-bit int, so the sum must be made in a wider
    // type.
    const Case cases[] = {
        {Misc::GetTime(90061), "25:01:01"},  {Misc::GetTime(3599), "00:59:59"},
        {Misc::GetTime(0), "00:00:00"},      {Misc::GetTime(86400), "24:00:00"},
        {Misc::GetTime(86399), "23:59:59"},  {Misc::GetTime(-61), "00:-01:-01"},
        {Misc::GetCoins(5), "0-10"},         {Misc::GetCoins(10), "10-20"},
        {Misc::GetCoins(57), "50-60"},       {Misc::GetCoins(-3), "0-10"},
        {Misc::GetStars(4), "0-5"},          {Misc::GetStars(5), "5-10"},
        {Misc::GetStars(23), "20-25"},       {Misc::GetLoadTimer(15), "15-20"},
        {Misc::GetLoadTimer(7), "5-10"},     {Misc::GetLoadTimer(16), "15 plus"},
        {Misc::GetCoins(2147483647), "2147483640-2147483650"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(MiscText, HoursTextUsesTheHoursFieldAndTheTranslationHook) {
    Misc::ResetForTests();
    // The hours field is what remains after whole days: 26 hours show as 2.
    EXPECT_EQ(Misc::GetTimeLoc(26 * 3600), "2 h");
    // The translation is a pattern whose {0} takes the number. Leftover seconds are dropped, so 5
    // h and 59 s still show 5.
    Misc::SetTranslator([](std::string_view key) { return key == "ui:time:hours" ? std::string("{0} ч") : ""; });
    EXPECT_EQ(Misc::GetTimeLoc(5 * 3600 + 59), "5 ч");
    // Removes the translator, which would otherwise stay in place for later tests.
    Misc::ResetForTests();
}

TEST(MiscTime, UnixTimeRoundTripsTheClockReading) {
    // Covers the epoch, a day before it, and 2147483647, the largest value the stamp can return.
    for (std::int64_t t : {0LL, 1700000000LL, -86400LL, 2147483647LL}) {
        EXPECT_EQ(Misc::DateTimeToUnixTimeStamp(Misc::UnixTimeStampToDateTime(t)), t);
    }
    // -1500 ms is -1.5 s; rounding down would give -2.
    EXPECT_EQ(Misc::DateTimeToUnixTimeStamp(Misc::UnixTimeStampToDateTimeMilliSeconds(-1500)), -1)
        << "truncates toward zero";
    EXPECT_EQ(Misc::DateTimeToUnixTimeStamp(Misc::UnixTimeStampToDateTime(1LL << 40)), 2147483647)
        << "saturates instead of wrapping";
    const auto local = Misc::LocalNow();
    // The stamp has no fraction, so the round trip loses the part below a second. Truncating and
    // flooring agree here because the present lies after 1970.
    EXPECT_EQ(Misc::UnixTimeStampToDateTime(Misc::DateTimeToUnixTimeStamp(local)),
              std::chrono::floor<std::chrono::seconds>(local));
}

class MiscTables : public DataFolderTest {};

// The two entries of type 1 have another type between them, so filtering must skip an entry and
// still keep the order. Most fields are left out, which is allowed.
constexpr const char* Catalogue = R"({"itemShop": [
  {"ShopItem": 1, "Name": "Coins_1", "hardValue": {"value": 100}, "Quantity": {"value": 5, "offset": 0, "mult": 1},
   "rewards": [{"bonus": 3, "quantity": {"value": 500}, "MinMax": {"x": 1, "y": 2}}]},
  {"ShopItem": 2, "Name": "OfferKing", "Timer": 24, "Sale": 30, "Dependence": "Coins_1"},
  {"ShopItem": 1, "Name": "Coins_2"},
  {"ShopItem": 3, "Name": "Energy_1", "HardBonus": 9}
]})";

TEST_F(MiscTables, CatalogueLookupsCopyInAuthoredOrder) {
    WriteResource("ShopSetting", Catalogue);
    const auto all = Misc::GetShopItems();
    ASSERT_EQ(all.size(), 4u);
    // The lookup with at() throws on an empty list, which GoogleTest reports as a failure, where
    // [] would be undefined behaviour.
    EXPECT_EQ(all[0].rewards.at(0).quantity.Val(), 500);
    EXPECT_EQ(all[0].rewards.at(0).MinMax, (persistence::IntPair{1, 2}));
    EXPECT_EQ(all[0].hardValue.Val(), 100);

    const auto packs = Misc::GetShopItemsByType(TypeOffer::ShopItem);
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].Name, "Coins_1");
    EXPECT_EQ(packs[1].Name, "Coins_2");

    auto king = Misc::GetShopItemByID("OfferKing");
    EXPECT_EQ(king.Timer, 24);
    king.Timer = 1;  // a copy: the catalogue keeps its value
    EXPECT_EQ(Misc::GetShopItemByID("OfferKing").Timer, 24);

    // An unknown name gives a default record, so callers recognise it by the empty Name or by
    // TypeOffer::None.
    const auto none = Misc::GetShopItemByID("NoSuchItem");
    EXPECT_TRUE(none.Name.empty());
    EXPECT_TRUE(none.rewards.empty());
    EXPECT_EQ(none.ShopItem, TypeOffer::None);
}

TEST_F(MiscTables, MissingOrMalformedResourceIsAnEmptyTableAndAnError) {
    struct Case {
        const char* text;  // nullptr: no resource
        const char* logPart;
    };
    // Well-formed brackets, refused for their depth alone. The string must outlive the table
    // below, which keeps a bare pointer into it.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const Case cases[] = {
        {nullptr, "is missing"},
        {"{not json", "is malformed"},
        {R"({"itemShop": 5})", "itemShop"},
        {R"({"itemShop": [{"Sale": 1.5}]})", "itemShop[0]: Sale"},
        {R"({"itemShop": [{"Sale": 99999999999}]})", "out of range"},
        {"\x01\x02\xff\xfe", "is malformed"},
        {deep.c_str(), "nested deeper"},
    };
    for (const Case& c : cases) {
        // Clears the empty table cached by the previous round; without this the new text would
        // never be parsed.
        Misc::ResetForTests();
        // The previous round ended by writing a valid catalogue, which the case without a resource
        // must not find.
        std::filesystem::remove(Dir() / "resources" / "ShopSetting.json");
        if (c.text) WriteResource("ShopSetting", c.text);
        LogCapture errors;
        // One bad field is enough to empty the whole table: neither 1.5 nor 99999999999 fits the
        // integer Sale, and no partial list is returned.
        EXPECT_TRUE(Misc::GetShop()->itemShop.empty()) << c.logPart;
        EXPECT_TRUE(errors.Contains("\"ShopSetting\"")) << c.logPart;
        EXPECT_TRUE(errors.Contains(c.logPart)) << c.logPart;
        WriteResource("ShopSetting", Catalogue);
        EXPECT_TRUE(Misc::GetShop()->itemShop.empty()) << "loaded once: the empty table stays cached";
    }
}

TEST_F(MiscTables, BotStrategyReloadsOnlyWhenForcedOrUncached) {
    WriteResource("BotStrategySetting", R"({"_strategy": [{"MaxError": 1, "_Answers": [{"timer": 2.5}]}]})");
    WriteResource("Other", R"({"_strategy": [{"MaxError": 2}, {"MaxError": 3}]})");
    const auto first = Misc::GetBotStrategy("BotStrategySetting", false);
    ASSERT_EQ(first->_strategy.size(), 1u);
    EXPECT_EQ(first->_strategy[0]._Answers.at(0).botsAnswer, 1) << "a missing botsAnswer reads 1";
    EXPECT_FLOAT_EQ(first->_strategy[0]._Answers.at(0).timer, 2.5f);
    // Without the force flag the name is not looked at once a table is cached: asking for "Other"
    // returns the same pointer as before.
    EXPECT_EQ(Misc::GetBotStrategy("Other", false), first);
    const auto forced = Misc::GetBotStrategy("Other", true);
    EXPECT_EQ(forced->_strategy.size(), 2u);
    // The reload puts a new table in the cache rather than changing the old one, so a pointer
    // taken earlier still sees its single strategy.
    EXPECT_EQ(first->_strategy.size(), 1u) << "what a caller holds survives the reload";
}

TEST_F(MiscTables, QuestionSetIsKeptPerLanguageAndEmptySetsAreReloaded) {
    WriteResource("Question_en_US", R"({"Question": [{"question": "Q", "language": "en_US", "difficulty": 3}]})");
    WriteResource("Question_fr_FR", R"({"Question": [{"question": "Qf", "language": "fr_FR"}]})");
    WriteResource("Question_de_DE", R"({"Question": []})");
    const auto en = Misc::GetNonFirebaseQuestion("en_US");
    EXPECT_EQ(en->Question.at(0).difficulty, 3);
    // Compares pointers, so the second call must return the cached set and not an equal copy.
    EXPECT_EQ(Misc::GetNonFirebaseQuestion("en_US"), en);
    EXPECT_EQ(Misc::GetNonFirebaseQuestion("fr_FR")->Question.at(0).question, "Qf");

    const auto de = Misc::GetNonFirebaseQuestion("de_DE");
    EXPECT_TRUE(de->Question.empty());
    WriteResource("Question_de_DE", R"({"Question": [{"question": "Qd", "language": "de_DE"}]})");
    // An empty set does not count as loaded, so the file rewritten above is picked up without a
    // reset, unlike the shop table, which stays empty.
    EXPECT_EQ(Misc::GetNonFirebaseQuestion("de_DE")->Question.size(), 1u);

    LogCapture errors;
    // The language becomes part of the resource name, so one containing a path is refused and
    // logged, and the caller gets an empty set.
    EXPECT_TRUE(Misc::GetNonFirebaseQuestion("../State")->Question.empty());
    EXPECT_TRUE(errors.Contains("refused"));
}

TEST_F(MiscTables, SettingsTablesReadTheirDefaultsAndNestedRecords) {
    WriteResource("StarsCatcherSettings",
                  R"({"Containers": {"_Containers": [{"improvement": [{"price": 10, "Improvement": 1.5}]}]}})");
    WriteResource("locationSettings",
                  R"({"_Locates": [{"LocationID": "MapLocation_1", "_Param": [{"ID": "Cell_0", "_CellType": 2,
                      "sale": [{"bonus": 6, "quantity": {"value": 3}}], "OpenCells": ["Cell_1"]}]}]})");
    WriteResource("MissionsSettings",
                  R"({"missions": [{"_MissionType": 3, "MinMax": [{"Target": {"x": 5, "y": 9}, "Step": 5}],
                      "TroffeiMinMax": {"x": 1, "y": 3}}]})");
    LogCapture errors;
    // Loads the tables in one go; the capture is set up first so that it sees the errors of that
    // pass.
    Misc::LoadData();
    const auto& main = Misc::GetstarsCatcher()->Containers;
    // Neither MainTrophies nor the timer appears in the JSON above, so 10 and 2 are the records'
    // own defaults.
    EXPECT_FLOAT_EQ(main.MainTrophies, 10.0f);
    EXPECT_EQ(main.StarscatcherDefaultTimer, 2);
    EXPECT_FLOAT_EQ(main._Containers.at(0).improvement.at(0).Improvement, 1.5f);
    const auto& cell = Misc::GetLocation()->_Locates.at(0)._Param.at(0);
    // Enums are stored as numbers: _CellType 2 reads as GateWay, and _MissionType 3 below as
    // Collect.
    EXPECT_EQ(cell._CellType, persistence::CellType::GateWay);
    EXPECT_EQ(cell.sale.at(0).quantity.Val(), 3);
    EXPECT_EQ(cell.OpenCells, std::vector<std::string>{"Cell_1"});
    const auto& mission = Misc::GetMissions()->missions.at(0);
    EXPECT_EQ(mission._MissionType, persistence::MissionType::Collect);
    EXPECT_EQ(mission.MinMax.at(0).Target, (persistence::IntPair{5, 9}));
    // The resources not written here are reported by name, the rest load.
    EXPECT_TRUE(errors.Contains("\"ShopSetting\""));
    EXPECT_TRUE(errors.Contains("\"BotStrategySetting\""));
    EXPECT_FALSE(errors.Contains("\"locationSettings\""));
}

}  // namespace
