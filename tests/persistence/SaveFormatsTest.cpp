/*
 * Holds the two saved forms of the game record, the compact one of GameStateText and the indented
 * one of GameStateJson, to the same rules. A record with its fields set to distinctive values goes
 * through both writers and is compared with a JSON document written by hand, and that document
 * then goes through both readers. Further tests take a filled record on a round trip, put invalid
 * bytes in its texts, leave members out, or feed broken input. Forms pairs each writer with its
 * reader for the loops, and whole records are compared by their compact text.
 */
#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"
#include "persistence/JsonRead.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace {

using persistence::GameState;
using persistence::GameStateJson;
using persistence::GameStateText;

struct Form {
    const char* name;
    std::function<std::string(const GameState&)> write;
    std::function<GameState(std::string_view)> read;
};

const Form Forms[] = {
    {"compact", GameStateText::Write, GameStateText::Read},
    {"indented", GameStateJson::Write, GameStateJson::Read},
};

// The compact text serves as the canonical comparison of two records.
std::string Canonical(const GameState& g) { return GameStateText::Write(g); }

class SaveFormats : public persistence_test::DataFolderTest {};

// Every field of the record (and of the records inside it) set to a value
// of its own that no default has, so a field that a writer leaves out or
// writes under another name, or that a reader drops, shows.
GameState EveryFieldSet() {
    using namespace persistence;
    GameState g;
    g.LastWindow = "Window:Shop";
    g.saveOpenLastCell = "Loc_B:3";
    // Off, because a new record has the sound on; isFreeAD below is set to false for the same
    // reason.
    g.Sound = false;
    g.SoundSFX = false;
    g.FacebookID = "fb-7";
    // The counters are plain texts to the record. They are written as they stand and not decoded,
    // which is why 11:1:2 is expected back and not its number, (11 - 1) / 2 = 5.
    g.Stars = "11:1:2";
    g.Coins = "12:2:3";
    g.FiftyFifty = "13:3:4";
    g.SaveLanguage = "Deutsch";
    g.Immunity = "14:4:5";
    g.Key = "15:5:6";
    g.ImmunityOpen = true;
    g.ExtraTryOpen = true;
    g.FiftyFiftyOpen = true;
    g.isFirstLoad = true;
    g.Energy = "16:6:7";
    g.EnergyDate = 101;
    g._LoginType = LoginType::None;
    g.TutorialStep = 102;
    g.TutorialComplete = true;
    // 250 needs an unsigned byte: a signed one would come back as -6.
    g._SaveLocations = {SaveLocation{"Loc_A", {9, 250}}, SaveLocation{"Loc_B", {7}}};
    g.quizCounter = 103;
    g.OfferOpenLocation = "Loc_C";
    g.Frames = {"Frame_A", "Frame_B"};
    g.CurrentFrame = "Frame_B";
    g.IsLinkGoogleStore = true;
    g.IsLinkAppStore = true;
    g.EnergyBonus = true;
    g.Policy = true;
    g.RateDate = 104;
    g.FirstDate = 105;
    g.RateCount = 106;
    g.RateComplete = true;
    UserDuelTask duel;
    duel._DuelTypeTask = DuelTypeTask::Coins;
    duel.isStart = true;
    duel.Count = 201;
    duel.CurrentCount = 202;
    duel.StartTime = 203;
    duel.EndTime = 204;
    duel.PreviusResult = 205;
    // The amounts use the constructor with value, offset and factor, because SafeInt(21) would
    // draw a random mask and the expected document could not name it.
    duel._duelReward = {RewardParams{bonuses::Frame, SafeInt(21, 1, 2), "Frame_Duel", {206, 207}}};
    g._CurrentTask = duel;
    g.DuelWins = 107;
    g.isFreeAD = false;
    UserMissions missions;
    missions.EndTime = 301;
    missions.useTimer = true;
    missions.LastNimber = 302;
    SaveMission mission;
    mission._MissionType = MissionType::Collect;
    mission.LocalizeID = "Mission_X";
    mission.RestoreTime = 303;
    mission.Targets = {304, 305};
    mission.MinMax = {TargetsContainer{{306, 307}, 308}};
    mission.TroffeiMinMax = {309, 310};
    mission.Step = 311;
    mission.CurrentCount = 312;
    mission.isGive = 313;
    mission._CorrectType = 314;
    mission._MissionsBonus = 315;
    mission._collectType = 316;
    mission._quizStatus = 317;
    mission.rewards = {RewardParams{bonuses::Key, SafeInt(22, 2, 3), "", {318, 319}}};
    mission.Name = "Name_X";
    mission.Trophies = RewardParams{bonuses::Trophies, SafeInt(23, 3, 4), "", {320, 321}};
    mission._localizeParams = {"p1", "p2"};
    mission.Index = 322;
    mission.isView = true;
    missions._Missions = {mission};
    g.UserMissions = missions;
    g.Trophies = 108;
    g.UpgradeDurationIndex = 109;
    g.UpgradeMultiplierIndex = 110;
    g.TimerMultiplierStars = 111;
    g.MissionComplete = 112;
    g.ExtraTry = 113;
    g.OfferKingTimer = 114;
    g.OfferHelloweenStartTimer = 115;
    g.OfferHelloweenEndTimer = 116;
    g.OfferHelloweenSaleEndTimer = 117;
    g.GetDefaulAvatarIndex = 118;
    g.MissionTutorial = true;
    g.AdsView = 119;
    g.ActivateStarsCatcher = 120;
    g.OfferBlackFridaySaleEndTimer = 121;
    g.TrophyMultiplier = true;
    g.OwnedOffers = {"OfferKing", "OfferExplorer"};
    return g;
}

// What both files must hold for EveryFieldSet(), written out by hand: the
// member names and values of the saved record, independent of the writers.
nlohmann::json EveryFieldExpected() {
    using nlohmann::json;
    const auto reward = [](int bonus, int value, int offset, int mult, const char* type, int min, int max) {
        return json{{"bonus", bonus},
                    {"quantity", {{"value", value}, {"offset", offset}, {"mult", mult}}},
                    {"collectionType", type},
                    {"MinMax", {{"x", min}, {"y", max}}}};
    };
    // Enum fields are saved as numbers, for example LoginType::None as 2, MissionType::Collect as
    // 3 and bonuses::Frame as 10, so renumbering an enum changes what existing files mean.
    // json::array marks lists that braces alone could turn into something else: nlohmann reads a
    // braced list of pairs that start with a string as an object, and a list around one json value
    // may collapse to that value.
    return json{
        {"LastWindow", "Window:Shop"},
        {"saveOpenLastCell", "Loc_B:3"},
        {"Sound", false},
        {"SoundSFX", false},
        {"FacebookID", "fb-7"},
        {"Stars", "11:1:2"},
        {"Coins", "12:2:3"},
        {"FiftyFifty", "13:3:4"},
        {"SaveLanguage", "Deutsch"},
        {"Immunity", "14:4:5"},
        {"Key", "15:5:6"},
        {"ImmunityOpen", true},
        {"ExtraTryOpen", true},
        {"FiftyFiftyOpen", true},
        {"isFirstLoad", true},
        {"Energy", "16:6:7"},
        {"EnergyDate", 101},
        {"_LoginType", 2},
        {"TutorialStep", 102},
        {"TutorialComplete", true},
        {"_SaveLocations",
         {{{"LocationID", "Loc_A"}, {"openCell", {9, 250}}}, {{"LocationID", "Loc_B"}, {"openCell", {7}}}}},
        {"quizCounter", 103},
        {"OfferOpenLocation", "Loc_C"},
        {"Frames", {"Frame_A", "Frame_B"}},
        {"CurrentFrame", "Frame_B"},
        {"IsLinkGoogleStore", true},
        {"IsLinkAppStore", true},
        {"EnergyBonus", true},
        {"Policy", true},
        {"RateDate", 104},
        {"FirstDate", 105},
        {"RateCount", 106},
        {"RateComplete", true},
        {"_CurrentTask",
         {{"_DuelTypeTask", 3},
          {"isStart", true},
          {"Count", 201},
          {"CurrentCount", 202},
          {"StartTime", 203},
          {"EndTime", 204},
          {"PreviusResult", 205},
          {"_duelReward", json::array({reward(10, 21, 1, 2, "Frame_Duel", 206, 207)})}}},
        {"DuelWins", 107},
        {"isFreeAD", false},
        {"UserMissions",
         {{"EndTime", 301},
          {"useTimer", true},
          {"LastNimber", 302},
          {"_Missions",
           json::array({{{"_MissionType", 3},
                         {"LocalizeID", "Mission_X"},
                         {"RestoreTime", 303},
                         {"Targets", {304, 305}},
                         {"MinMax", json::array({{{"Target", {{"x", 306}, {"y", 307}}}, {"Step", 308}}})},
                         {"TroffeiMinMax", {{"x", 309}, {"y", 310}}},
                         {"Step", 311},
                         {"CurrentCount", 312},
                         {"isGive", 313},
                         {"_CorrectType", 314},
                         {"_MissionsBonus", 315},
                         {"_collectType", 316},
                         {"_quizStatus", 317},
                         {"rewards", json::array({reward(6, 22, 2, 3, "", 318, 319)})},
                         {"Name", "Name_X"},
                         {"Trophies", reward(11, 23, 3, 4, "", 320, 321)},
                         {"_localizeParams", {"p1", "p2"}},
                         {"Index", 322},
                         {"isView", true}}})}}},
        {"Trophies", 108},
        {"UpgradeDurationIndex", 109},
        {"UpgradeMultiplierIndex", 110},
        {"TimerMultiplierStars", 111},
        {"MissionComplete", 112},
        {"ExtraTry", 113},
        {"OfferKingTimer", 114},
        {"OfferHelloweenStartTimer", 115},
        {"OfferHelloweenEndTimer", 116},
        {"OfferHelloweenSaleEndTimer", 117},
        {"GetDefaulAvatarIndex", 118},
        {"MissionTutorial", true},
        {"AdsView", 119},
        {"ActivateStarsCatcher", 120},
        {"OfferBlackFridaySaleEndTimer", 121},
        {"TrophyMultiplier", true},
        {"OwnedOffers", json::array({"OfferKing", "OfferExplorer"})},
    };
}

// Member by member, naming the path of each difference: what `expected`
// has must be in `actual` with the same value, and nothing else may be.
void ExpectSameMembers(const nlohmann::json& expected, const nlohmann::json& actual, const std::string& path) {
    if (expected.is_object() && actual.is_object()) {
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key)) {
                ADD_FAILURE() << path << key << " is missing";
                // Without this the at() below would throw and hide the remaining differences.
                continue;
            }
            ExpectSameMembers(value, actual.at(key), path + key + ".");
        }
        // Values were compared above, so this direction looks only for names that the expectation
        // does not have.
        for (const auto& [key, value] : actual.items())
            EXPECT_TRUE(expected.contains(key)) << path << key << " is not a field of the record";
        return;
    }
    // Arrays of unequal length fall through to the whole-value comparison, which prints both and
    // keeps the index from running past the end.
    if (expected.is_array() && actual.is_array() && expected.size() == actual.size()) {
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectSameMembers(expected[i], actual[i], path + "[" + std::to_string(i) + "].");
        return;
    }
    // Also reached when the kinds differ, such as an object against a number. nlohmann compares
    // numbers by value, so the int literals of the expectation equal the unsigned numbers that
    // parsing produces.
    EXPECT_EQ(actual, expected) << path;
}

TEST_F(SaveFormats, EachFileHoldsEveryFieldUnderItsNameWithItsValue) {
    const nlohmann::json expected = EveryFieldExpected();
    for (const Form& form : Forms) {
        SCOPED_TRACE(form.name);
        const std::string text = form.write(EveryFieldSet());
        // Parsing without exceptions gives a discarded value on a syntax error, so the check below
        // can print the offending text.
        const nlohmann::json written = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(written.is_discarded()) << text;
        ExpectSameMembers(expected, written, "");
    }
}

TEST_F(SaveFormats, EachReaderTakesEveryFieldFromTheFile) {
    // The writers are checked against the expectation above, so writing
    // what a reader made of the expected file shows every field it read.
    const nlohmann::json expected = EveryFieldExpected();
    for (const Form& form : Forms) {
        SCOPED_TRACE(form.name);
        const GameState read = form.read(expected.dump());
        // The indented writer serves for both readers here, so a difference points to the reader
        // as long as the writer test passes.
        ExpectSameMembers(expected, nlohmann::json::parse(GameStateJson::Write(read)), "");
    }
}

TEST_F(SaveFormats, EachFormReadsBackWhatItWrote) {
    const GameState rich = persistence_test::RichState();
    for (const Form& form : Forms) {
        const GameState back = form.read(form.write(rich));
        EXPECT_EQ(Canonical(back), Canonical(rich)) << form.name;
        // Above 127, so it shows whether cells stay unsigned through the round trip.
        EXPECT_EQ(back._SaveLocations.at(2).openCell.at(0), 234) << form.name;
        EXPECT_FALSE(back.Immunity.has_value()) << form.name << ": a null counter text stays null";
        EXPECT_EQ(back.SaveLanguage, "Русский") << form.name;
        EXPECT_EQ(back._CurrentTask->_duelReward.at(1).collectionType, "Frame_Duel") << form.name;
        // Compares the triples, since Val() would be the same under a new mask too.
        EXPECT_EQ(back._CurrentTask->_duelReward.at(0).quantity.ToString(),
                  rich._CurrentTask->_duelReward.at(0).quantity.ToString())
            << form.name << ": masked amounts keep their mask";
    }
}

TEST_F(SaveFormats, LayoutsDifferAndTheCompactOneKeepsFieldOrder) {
    const GameState rich = persistence_test::RichState();
    const std::string compact = GameStateText::Write(rich);
    const std::string indented = GameStateJson::Write(rich);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_NE(indented.find("\n  \""), std::string::npos);
    // The keys are searched with their quotes, so that Sound does not match SoundSFX.
    const char* order[] = {"\"LastWindow\"", "\"saveOpenLastCell\"", "\"Sound\"", "\"Coins\"", "\"Energy\"",
                           "\"_SaveLocations\"", "\"RateDate\"", "\"_CurrentTask\"", "\"UserMissions\"",
                           "\"OfferBlackFridaySaleEndTimer\""};
    // 0 works as the start because the opening brace takes position 0 and the first key is found
    // at 1.
    std::size_t last = 0;
    for (const char* key : order) {
        const std::size_t at = compact.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // Searching backwards from position 0 can only match at 0, which makes this a test for the
    // prefix.
    EXPECT_EQ(compact.rfind("{\"LastWindow\":\"Window:Missions\",", 0), 0u);
}

TEST_F(SaveFormats, BadBytesInTextAreReplacedSoBothFilesStayReadable) {
    GameState g = persistence_test::RichState();
    // Three kinds of invalid UTF-8: bytes that can never occur, a lead byte followed by an
    // ordinary character, and an encoded surrogate, U+D800. The frame added next is a three-byte
    // sequence cut off after two. nlohmann's dump throws on such bytes by default, so a writer
    // that uses it has to ask for replacement.
    g.FacebookID = std::string("id\xff\xfe-\xc3\x28-\xed\xa0\x80-ok");
    g.Frames.push_back(std::string("\xe2\x82", 2));
    for (const Form& form : Forms) {
        const GameState back = form.read(form.write(g));
        EXPECT_EQ(back.FacebookID.find('\xff'), std::string::npos) << form.name;
        EXPECT_EQ(back.FacebookID.substr(0, 2), "id") << form.name;
        EXPECT_EQ(back.FacebookID.substr(back.FacebookID.size() - 3), "-ok") << form.name;
    }
    // Both writers must also choose the same replacement, or the two files would hold different
    // ids.
    EXPECT_EQ(GameStateText::Read(GameStateText::Write(g)).FacebookID,
              GameStateJson::Read(GameStateJson::Write(g)).FacebookID);
}

TEST_F(SaveFormats, MissingMembersReadAsNewRecordValues) {
    // NewRecord is the bare record, not the new game: its counters are empty texts that read 0,
    // while a first launch of the SaveController gives 3000 coins.
    const GameState fresh = GameState::NewRecord();
    for (const Form& form : Forms) {
        const GameState empty = form.read("{}");
        EXPECT_EQ(Canonical(empty), Canonical(fresh)) << form.name;
        EXPECT_EQ(empty.OfferKingTimer, -1);
        EXPECT_TRUE(empty.isFreeAD);
        EXPECT_EQ(empty.Coins, std::string()) << "a missing counter text is empty (reads 0), not null";
        // Members the record does not know are skipped, so a file with extra members still loads,
        // and a location without openCell has no open cells.
        const GameState partial =
            form.read(R"({"Trophies": 9, "_SaveLocations": [{"LocationID": "L"}], "unknownMember": [1, {"x": 2}]})");
        EXPECT_EQ(partial.Trophies, 9);
        EXPECT_TRUE(partial._SaveLocations.at(0).openCell.empty());
        EXPECT_TRUE(partial.Sound);
    }
}

TEST_F(SaveFormats, BrokenDocumentsAreRefusedByBothReaders) {
    // Balanced brackets, so the text is well-formed and x is an unknown member; the readers have
    // to refuse it for its depth alone.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The reasons for refusal range from broken or trailing syntax to a wrong kind of value or a
    // number outside its field. 4294967296 is 2^32 and would become 0 in 32 bits, -2147483649 is
    // one below INT_MIN, and 2147483648 is one above INT_MAX.
    const std::string cases[] = {
        "",
        "{",
        "[]",
        "null",
        "\x89PNG\r\n\x1a\n\x00\x00binary",
        R"({"Sound": "yes"})",
        R"({"Coins": 3000})",
        R"({"Trophies": 1.5})",
        R"({"Trophies": 4294967296})",
        R"({"Trophies": -2147483649})",
        R"({"RateDate": 1e40})",
        R"({"_LoginType": "Facebook"})",
        R"({"_SaveLocations": {}})",
        R"({"_SaveLocations": [{"openCell": [1, 300]}]})",
        R"({"_SaveLocations": [{"openCell": [-1]}]})",
        R"({"_SaveLocations": [7]})",
        R"({"Frames": ["a", 2]})",
        R"({"UserMissions": {"_Missions": [{"Targets": ["x"]}]}})",
        R"({"_CurrentTask": {"_duelReward": [{"quantity": {"value": 2147483648}}]}})",
        R"({"_CurrentTask": 5})",
        deep,
        R"({"Sound": true} trailing)",
    };
    for (const std::string& text : cases)
        for (const Form& form : Forms) EXPECT_ANY_THROW(form.read(text)) << form.name << ": " << text.substr(0, 60);
}

TEST_F(SaveFormats, ErrorsNameTheMemberPath) {
    try {
        // The first location is valid and the second has 300 as its second cell, so both indices
        // in the message are 1, counted from 0. Other exception types are not caught here and fail
        // the test.
        GameStateText::Read(R"({"_SaveLocations": [{"openCell": [1]}, {"openCell": [1, 300]}]})");
        FAIL() << "accepted an out-of-range cell";
    } catch (const persistence::json_read::FormatError& e) {
        EXPECT_STREQ(e.what(), "_SaveLocations[1]: openCell[1]: 300 is out of range");
    }
}

}  // namespace
