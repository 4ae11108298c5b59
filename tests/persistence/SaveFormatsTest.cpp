#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"
#include "persistence/JsonRead.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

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

TEST_F(SaveFormats, EachFormReadsBackWhatItWrote) {
    const GameState rich = persistence_test::RichState();
    for (const Form& form : Forms) {
        const GameState back = form.read(form.write(rich));
        EXPECT_EQ(Canonical(back), Canonical(rich)) << form.name;
        EXPECT_EQ(back._SaveLocations.at(2).openCell.at(0), 234) << form.name;
        EXPECT_FALSE(back.Immunity.has_value()) << form.name << ": a null counter text stays null";
        EXPECT_EQ(back.SaveLanguage, "Русский") << form.name;
        EXPECT_EQ(back._CurrentTask->_duelReward.at(1).collectionType, "Frame_Duel") << form.name;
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
    const char* order[] = {"\"LastWindow\"", "\"saveOpenLastCell\"", "\"Sound\"", "\"Coins\"", "\"Energy\"",
                           "\"_SaveLocations\"", "\"RateDate\"", "\"_CurrentTask\"", "\"UserMissions\"",
                           "\"OfferBlackFridaySaleEndTimer\""};
    std::size_t last = 0;
    for (const char* key : order) {
        const std::size_t at = compact.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(compact.rfind("{\"LastWindow\":\"Window:Missions\",", 0), 0u);
}

TEST_F(SaveFormats, BadBytesInTextAreReplacedSoBothFilesStayReadable) {
    GameState g = persistence_test::RichState();
    g.FacebookID = std::string("id\xff\xfe-\xc3\x28-\xed\xa0\x80-ok");
    g.Frames.push_back(std::string("\xe2\x82", 2));
    for (const Form& form : Forms) {
        const GameState back = form.read(form.write(g));
        EXPECT_EQ(back.FacebookID.find('\xff'), std::string::npos) << form.name;
        EXPECT_EQ(back.FacebookID.substr(0, 2), "id") << form.name;
        EXPECT_EQ(back.FacebookID.substr(back.FacebookID.size() - 3), "-ok") << form.name;
    }
    EXPECT_EQ(GameStateText::Read(GameStateText::Write(g)).FacebookID,
              GameStateJson::Read(GameStateJson::Write(g)).FacebookID);
}

TEST_F(SaveFormats, MissingMembersReadAsNewRecordValues) {
    const GameState fresh = GameState::NewRecord();
    for (const Form& form : Forms) {
        const GameState empty = form.read("{}");
        EXPECT_EQ(Canonical(empty), Canonical(fresh)) << form.name;
        EXPECT_EQ(empty.OfferKingTimer, -1);
        EXPECT_TRUE(empty.isFreeAD);
        EXPECT_EQ(empty.Coins, std::string()) << "a missing counter text is empty (reads 0), not null";
        const GameState partial =
            form.read(R"({"Trophies": 9, "_SaveLocations": [{"LocationID": "L"}], "unknownMember": [1, {"x": 2}]})");
        EXPECT_EQ(partial.Trophies, 9);
        EXPECT_TRUE(partial._SaveLocations.at(0).openCell.empty());
        EXPECT_TRUE(partial.Sound);
    }
}

TEST_F(SaveFormats, BrokenDocumentsAreRefusedByBothReaders) {
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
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
        GameStateText::Read(R"({"_SaveLocations": [{"openCell": [1]}, {"openCell": [1, 300]}]})");
        FAIL() << "accepted an out-of-range cell";
    } catch (const persistence::json_read::FormatError& e) {
        EXPECT_STREQ(e.what(), "_SaveLocations[1]: openCell[1]: 300 is out of range");
    }
}

}  // namespace
