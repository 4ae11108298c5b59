/*
 * Drives the static SaveController through loading, changing and saving a game record that lives
 * in two files, a compact State.json and an indented backup.json. Loading prefers State.json,
 * falls back to the backup, and starts a new game when neither can be used; saving writes both.
 * The controller keeps its record, loaded flag and pending changes between calls, so tests call
 * ResetForTests to drop them and then Load to see what the files really hold. Results are checked
 * through the getters, the files' text, inode numbers, reported events and the captured log.
 */
#include "persistence/SaveController.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"

namespace {

using persistence::GameState;
using persistence::GameStateJson;
using persistence::GameStateText;
using persistence::LoginType;
using persistence::SafeInt;
using persistence::SaveController;
using persistence_test::Inode;
using persistence_test::LogCapture;
using persistence_test::ReadText;
using persistence_test::WriteText;

// The stored counter is a text, either a masked triple or a plain number. A missing one becomes
// "null", which does not parse, and a failed TryParse sets coins to 0, so the returned flag can be
// ignored.
int DecodedCoins(const GameState& g) {
    SafeInt coins;
    SafeInt::TryParse(g.Coins.value_or("null"), coins);
    return coins.Val();
}

class SaveControllerTest : public persistence_test::DataFolderTest {
protected:
    // Leaves both files holding a record with `coins` coins, then forgets it.
    void SaveRecordWithCoins(int coins) {
        // Load comes first so there is a record to change, and UpdateCoins then saves it to both
        // files. The reset drops the record and the loaded flag, and the sink is cleared so that
        // events of this preparation are not mistaken for those of the load under test.
        SaveController::Load();
        SaveController::UpdateCoins(coins);
        SaveController::ResetForTests();
        platform::AnalyticsSink::Clear();
    }
};

TEST_F(SaveControllerTest, FirstLaunchCreatesBothFilesWithANewGame) {
    SaveController::Load();
    EXPECT_TRUE(SaveController::IsLoad());
    EXPECT_EQ(SaveController::GetEnergy(), 10);
    EXPECT_EQ(SaveController::GetStars(), 35);
    EXPECT_EQ(SaveController::GetCoins(), 3000);
    EXPECT_EQ(SaveController::GetKey(), 0);
    EXPECT_TRUE(SaveController::IsOpenCell("MapLocation_1", 0));
    EXPECT_TRUE(SaveController::GetSound());
    EXPECT_TRUE(SaveController::GetSoundSFX());
    EXPECT_EQ(SaveController::OfferKingTimer(), -1);
    EXPECT_EQ(SaveController::GetHelloweenEnd(), -1);
    EXPECT_EQ(SaveController::GetBlackFridayEndSale(), -1);
    EXPECT_EQ(SaveController::GetFirstDate(), persistence::Misc::UnixTimeStampToDateTime(1700000000));
    EXPECT_FALSE(Reported("Save controller Load Error"));

    const GameState compact = GameStateText::Read(ReadText(StatePath()));
    const GameState indented = GameStateJson::Read(ReadText(BackupPath()));
    EXPECT_EQ(DecodedCoins(compact), 3000);
    // Both records go through the same writer, because the raw texts differ in layout even when
    // the records are equal.
    EXPECT_EQ(GameStateText::Write(indented), GameStateText::Write(compact)) << "both files hold the same record";
    EXPECT_NE(compact.Coins->find(':'), std::string::npos) << "stored masked";
    EXPECT_FALSE(std::filesystem::exists(Dir() / "State.json.tmp"));
}

struct BrokenFile {
    const char* kind;
    std::string text;
};

// Each text has to make a load reject the file. The deep and the huge document are well-formed
// JSON, so only a limit on depth or size can refuse them; the huge one has 17 MiB of text in one
// frame name. The null counter text is the one that reads as a record and is still rejected,
// because Immunity is null and not a text.
std::vector<BrokenFile> BrokenFiles() {
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    // It holds zero bytes, so the string below is built with an explicit length, sizeof less the
    // terminator, which is 12 bytes.
    static constexpr char elf[] = "\x7f" "ELF\x02\x01\x01\x00\x00\x00\xff\xfe";
    return {
        {"invalid JSON", "{\"Coins\": \"1:0:1\", "},
        {"wrong member type", R"({"Coins": 5000})"},
        {"number out of range", R"({"quizCounter": 99999999999})"},
        {"cell index out of range", R"({"_SaveLocations": [{"LocationID": "MapLocation_1", "openCell": [256]}]})"},
        {"deep nesting", "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}"},
        {"huge document", "{\"Frames\": [\"" + std::string(17 * 1024 * 1024, 'x') + "\"]}"},
        {"binary garbage", std::string(elf, sizeof elf - 1)},
        {"empty file", ""},
        {"null counter text", R"({"Coins": "3000", "Immunity": null})"},
        {"not an object", "[1, 2, 3]"},
    };
}

TEST_F(SaveControllerTest, BrokenMainFileFallsBackToTheBackupAndRewritesBoth) {
    for (const BrokenFile& broken : BrokenFiles()) {
        // Each turn first makes both files whole with 777 coins, then breaks only State.json, so
        // 777 can only come from the backup.
        SaveRecordWithCoins(777);
        WriteText(StatePath(), broken.text);
        LogCapture errors;
        SaveController::Load();
        EXPECT_EQ(SaveController::GetCoins(), 777) << broken.kind;
        EXPECT_TRUE(SaveController::IsLoad()) << broken.kind;
        EXPECT_EQ(DecodedCoins(GameStateText::Read(ReadText(StatePath()))), 777) << broken.kind << ": rewritten";
        // "(True)": no record was read; a record with a null counter text was.
        const bool recordRead = std::string(broken.kind) == "null counter text";
        EXPECT_TRUE(Reported(std::string("(Default Save System) 0.1.0  (") + (recordRead ? "False" : "True") +
                             ") Save controller Load "))
            << broken.kind;
        EXPECT_FALSE(Reported("Save controller Load Error")) << broken.kind;
        EXPECT_TRUE(errors.Contains("Save controller Load")) << broken.kind;
        // The size is compared with this turn's text, so the copy has to replace the one kept by
        // the turn before. The empty file must be kept as well, since file_size throws when there
        // is none.
        EXPECT_EQ(std::filesystem::file_size(Dir() / "State.json.corrupt"), broken.text.size())
            << broken.kind << ": the unreadable file is kept";
        SaveController::ResetForTests();
    }
}

TEST_F(SaveControllerTest, BrokenMainFileWithoutBackupStartsANewGame) {
    // With no backup to read, the new game counts as an ordinary start: the Load Error event stays
    // out, unlike when a backup exists and is broken too.
    WriteText(StatePath(), "not json at all");
    SaveController::Load();
    EXPECT_EQ(SaveController::GetCoins(), 3000);
    EXPECT_TRUE(SaveController::IsLoad());
    EXPECT_FALSE(Reported("Save controller Load Error"));
    EXPECT_TRUE(std::filesystem::exists(BackupPath()));
}

TEST_F(SaveControllerTest, BothFilesBrokenStartsANewGameLogsOutAndReports) {
    for (const BrokenFile& broken : BrokenFiles()) {
        SaveController::ResetForTests();
        platform::AnalyticsSink::Clear();
        WriteText(StatePath(), broken.text);
        WriteText(BackupPath(), broken.text);
        int logouts = 0;
        SaveController::SetSocialLogout([&] { ++logouts; });
        LogCapture errors;
        SaveController::Load();
        EXPECT_EQ(SaveController::GetCoins(), 3000) << broken.kind;
        EXPECT_EQ(SaveController::GetEnergy(), 10) << broken.kind;
        EXPECT_TRUE(SaveController::IsLoad()) << broken.kind;
        EXPECT_EQ(logouts, 1) << broken.kind;
        EXPECT_TRUE(Reported("(New Save System) 0.1.0  (")) << broken.kind;
        EXPECT_TRUE(Reported("Save controller Load Error")) << broken.kind;
        EXPECT_TRUE(errors.Contains("Save controller Load Error")) << broken.kind;
        EXPECT_EQ(DecodedCoins(GameStateJson::Read(ReadText(BackupPath()))), 3000) << broken.kind;
        EXPECT_TRUE(std::filesystem::exists(Dir() / "backup.json.corrupt")) << broken.kind;
    }
}

TEST_F(SaveControllerTest, MissingMainFileLoadsTheBackupInsteadOfDiscardingIt) {
    SaveRecordWithCoins(555);
    // Only the backup is left, so a controller that took a missing State.json for a first launch
    // would show 3000 here and overwrite the 555 coins.
    std::filesystem::remove(StatePath());
    SaveController::Load();
    EXPECT_EQ(SaveController::GetCoins(), 555);
    EXPECT_EQ(DecodedCoins(GameStateText::Read(ReadText(StatePath()))), 555);
}

TEST_F(SaveControllerTest, CounterTextsReadPlainNumbersAndGarbageAsZero) {
    // Energy decodes as (-1365 + 700) / -19 = 35. A text that does not parse, such as abc or an
    // empty one, reads 0 without harming the rest of the record, and so does a counter that is
    // absent; a counter that is null makes the load reject the file instead.
    WriteText(StatePath(), R"({"Coins": "3000", "Stars": "abc", "Energy": "-1365:-700:-19", "Key": ""})");
    SaveController::Load();
    EXPECT_EQ(SaveController::GetCoins(), 3000);
    EXPECT_EQ(SaveController::GetStars(), 0);
    EXPECT_EQ(SaveController::GetEnergy(), 35);
    EXPECT_EQ(SaveController::GetKey(), 0);
    EXPECT_EQ(SaveController::GetImunity(), 0) << "a missing text reads 0";
}

// ---- Change patterns ------------------------------------------------------------------

struct ChangeRow {
    const char* name;
    char pattern;  // G, U, I, D; X: UpdateExtraTry (unlocks only when loaded, saves always)
    std::function<void()> change;
    std::function<bool()> changed;
};

// Each row pairs a call with a check that must be false on a new game and true afterwards, except
// for the D rows. The lambdas capture nothing and work on the controller's static state at the
// time they run. GetDefaultAvatarIndex and GetHelloweenEnd store a value when given an argument
// and read it when given none, and UpdateFiftyFifty turns FiftyFiftyOpen on even with an amount of
// 0.
std::vector<ChangeRow> ChangeRows() {
    using S = SaveController;
    return {
        {"UpdateKeys", 'G', [] { S::UpdateKeys(3); }, [] { return S::GetKey() == 3; }},
        {"UpdateFiftyFifty", 'G', [] { S::UpdateFiftyFifty(0); }, [] { return S::FiftyFiftyOpen(); }},
        {"UpdateImunity", 'G', [] { S::UpdateImunity(2); }, [] { return S::ImunityOpen() && S::GetImunity() == 2; }},
        {"UpgradeDuration", 'G', [] { S::UpgradeDuration(2); }, [] { return S::GetUpgradeDurationIndex() == 2; }},
        {"SetEnergyBonus", 'G', [] { S::SetEnergyBonus(); }, [] { return S::IsHasEnergyBonus() && !S::IsFreeAD(); }},
        {"SaveFrame", 'G', [] { S::SaveFrame("F"); }, [] { return S::GetCurrentFrame() == "F"; }},
        {"QuizCounter", 'G', [] { S::QuizCounter(); }, [] { return S::GetQuizCounter() == 1; }},
        {"SetUserDuelTask", 'G', [] { S::SetUserDuelTask({}); }, [] { return S::GetCurrentDuelTask() != nullptr; }},
        {"SaveLanguage", 'G', [] { S::SaveLanguage("Russian"); }, [] { return S::GetCurrentLanguage() == "Russian"; }},
        {"SetMusic", 'G', [] { S::SetMusic(false); }, [] { return !S::GetSound(); }},
        {"UpdateRateDate", 'G',
         [] {
             persistence::Misc::SetLocalClock([] { return persistence::Misc::UnixTimeStampToDateTime(1800000000); });
             S::UpdateRateDate();
         },
         [] {
             return S::GetRateCount() == 1 &&
                    S::GetLastRateData() == persistence::Misc::UnixTimeStampToDateTime(1800000000);
         }},
        {"SaveJustLocation", 'G', [] { S::SaveJustLocation("MapLocation_2"); },
         [] { return S::IsOpenLocation("MapLocation_2"); }},
        {"UpdateCoins", 'U', [] { S::UpdateCoins(3); }, [] { return S::GetCoins() == 3; }},
        {"UpdateEnergy", 'U', [] { S::UpdateEnergy(1); }, [] { return S::GetEnergy() == 1; }},
        {"AdView", 'U', [] { S::AdView(); }, [] { return S::GetAdsView() == 1; }},
        {"ActivateStarCatcher", 'U', [] { S::ActivateStarCatcher(); }, [] { return S::GetActivateStarsCatcher() == 1; }},
        {"OpenLocation", 'U', [] { S::OpenLocation("MapLocation_2", 5); },
         [] { return S::IsOpenCell("MapLocation_2", 5); }},
        {"GetDefaultAvatarIndex", 'I', [] { S::GetDefaultAvatarIndex(4); }, [] { return S::GetDefaultAvatarIndex() == 4; }},
        {"GetHelloweenEnd", 'I', [] { S::GetHelloweenEnd(99); }, [] { return S::GetHelloweenEnd() == 99; }},
        {"SetFaceBookID", 'D', [] { S::SetFaceBookID("fb"); }, [] { return true; }},
        {"LinkGoogleStore", 'D', [] { S::LinkGoogleStore(); }, [] { return S::IsLinkGoogleStore(); }},
        {"UpdateLogin", 'D', [] { S::UpdateLogin(LoginType::None); }, [] { return S::GetLoginType() == LoginType::None; }},
        {"UpdateExtraTry", 'X', [] { S::UpdateExtraTry(); }, [] { return S::ExtraTryOpen(); }},
    };
}

struct Expected {
    bool changed;
    bool written;
};

Expected ExpectedBeforeLoad(char pattern) {
    switch (pattern) {
        case 'G': return {false, false};
        case 'D': return {true, false};
        case 'X': return {false, true};
        default: return {true, true};
    }
}

Expected ExpectedAfterLoad(char pattern) { return {true, pattern != 'D'}; }

TEST_F(SaveControllerTest, ChangePatternsBeforeAndAfterLoading) {
    for (const bool loaded : {false, true}) {
        for (const ChangeRow& row : ChangeRows()) {
            const std::string label = std::string(row.name) + (loaded ? " after loading" : " before loading");
            SaveController::ResetForTests();
            // Set again for each row, because the UpdateRateDate row moves the clock and would
            // otherwise pass its date on to the rows after it.
            persistence::Misc::SetLocalClock([] { return persistence::Misc::UnixTimeStampToDateTime(1700000000); });
            std::filesystem::remove(StatePath());
            std::filesystem::remove(BackupPath());
            // Before loading is the moment of the new-game path: a record
            // exists but the loaded flag is still down.
            if (loaded) SaveController::Load();
            else SaveController::LoadNewGame();
            ASSERT_EQ(SaveController::IsLoad(), loaded) << label;
            // Proves that the call, not the new record, makes the check true. D rows are left out
            // because the check of SetFaceBookID returns true whatever the record holds.
            ASSERT_FALSE(row.pattern != 'D' && row.changed()) << label << ": precondition";
            // A save writes State.json.tmp and puts it in the place of State.json, so the inode
            // number changes even when the saved text is the same. Comparing contents would miss
            // such a save.
            const ino_t before = Inode(StatePath());

            row.change();
            const Expected expected = loaded ? ExpectedAfterLoad(row.pattern) : ExpectedBeforeLoad(row.pattern);
            EXPECT_EQ(row.changed(), expected.changed) << label;
            EXPECT_EQ(Inode(StatePath()) != before, expected.written) << label;

            if (row.pattern == 'D') {
                // Before loading, CheckSave must not write even though a change is pending, so the
                // expectation is the loaded flag itself.
                SaveController::CheckSave();
                EXPECT_EQ(Inode(StatePath()) != before, loaded) << label << ": CheckSave writes once loaded";
            }
        }
    }
}

TEST_F(SaveControllerTest, CountersStoreMaxOfValueAndZeroMaskedAfresh) {
    SaveController::Load();
    SaveController::UpdateCoins(-50);
    EXPECT_EQ(SaveController::GetCoins(), 0);
    SaveController::UpdateCoins(120);
    const std::string first = GameStateText::Read(ReadText(StatePath())).Coins.value();
    SaveController::UpdateCoins(120);
    const std::string second = GameStateText::Read(ReadText(StatePath())).Coins.value();
    EXPECT_NE(first, second);
    SafeInt a, b;
    EXPECT_TRUE(SafeInt::TryParse(first, a));
    EXPECT_TRUE(SafeInt::TryParse(second, b));
    EXPECT_EQ(a.Val(), 120);
    EXPECT_EQ(b.Val(), 120);
    // GetUserData hands out the decoded numbers as decimal text, not the masked form stored in the
    // file. Energy is the 10 of a new game.
    const auto data = SaveController::GetUserData();
    EXPECT_EQ(data.Coins, "120");
    EXPECT_EQ(data.Energy, "10");
    EXPECT_TRUE(data.UserID.empty());
    EXPECT_TRUE(data.ExtraTry.empty());
}

TEST_F(SaveControllerTest, LocationChangesSaveOnlyWhenTheyShould) {
    SaveController::Load();
    ino_t before = Inode(StatePath());
    SaveController::OpenLocation("MapLocation_1", 0);
    EXPECT_NE(Inode(StatePath()), before) << "an already bought cell still saves";
    EXPECT_EQ(SaveController::GetSaveCellByID("MapLocation_1")->size(), 1u) << "without a duplicate";

    before = Inode(StatePath());
    SaveController::SaveJustLocation("MapLocation_1");
    EXPECT_EQ(Inode(StatePath()), before) << "an open location is not saved again";

    // A new game already holds -1 for both times, so these calls find nothing to change and skip
    // the save; the 5 further down differs and is written.
    SaveController::GetHelloweenEndSale(-1);
    SaveController::GetBlackFridayEndSale(-1);
    EXPECT_EQ(Inode(StatePath()), before) << "an unchanged offer time is not written";
    SaveController::GetBlackFridayEndSale(5);
    EXPECT_NE(Inode(StatePath()), before);

    SaveController::OpenLocation("MapLocation_1", 3);
    EXPECT_EQ(*SaveController::GetSaveCellByID("MapLocation_1"), (std::vector<std::uint8_t>{0, 3}));
    EXPECT_FALSE(SaveController::GetSaveCellByID("Nowhere").has_value());
    EXPECT_FALSE(SaveController::IsOpenCell("MapLocation_1", 4));
}

TEST_F(SaveControllerTest, CellsAndMissionsHandedOutOutliveAReplacedRecord) {
    // The map and the missions keep what they read across saves and loads,
    // which replace the record: what they hold is their own copy.
    SaveController::Load();
    SaveController::OpenLocation("MapLocation_1", 2);
    persistence::UserMissions missions;
    missions.useTimer = true;
    missions._Missions.resize(3);
    SaveController::SetMissions(missions);
    const std::optional<std::vector<std::uint8_t>> cells = SaveController::GetSaveCellByID("MapLocation_1");
    std::optional<persistence::UserMissions> held = SaveController::GetMissions();
    ASSERT_TRUE(cells && held);

    // Load without a reset replaces the record from the files, which hold cells 0 and 2 and three
    // missions. Opening cell 5 then changes only the new record, so anything still tied to the
    // controller's record would no longer show just 0 and 2.
    SaveController::Load();  // a fresh record from the files
    SaveController::OpenLocation("MapLocation_1", 5);
    EXPECT_EQ(*cells, (std::vector<std::uint8_t>{0, 2})) << "the copy read before the reload";
    EXPECT_EQ(held->_Missions.size(), 3u);

    held->_Missions.pop_back();
    EXPECT_EQ(SaveController::GetMissions()->_Missions.size(), 3u) << "a copy changes nothing until SetMissions";
    SaveController::SetMissions(*held);
    EXPECT_EQ(SaveController::GetMissions()->_Missions.size(), 2u);
}

TEST_F(SaveControllerTest, LastLocationOfARecordWithoutLocationsOpensTheFirst) {
    WriteText(StatePath(), R"({"Coins": "1", "_SaveLocations": []})");
    SaveController::Load();
    // This call has a side effect: with no location in the record it opens cell 0 of
    // MapLocation_1, which the next check depends on.
    EXPECT_EQ(SaveController::GetSaveCellLastLocation(), "MapLocation_1");
    EXPECT_TRUE(SaveController::IsOpenCell("MapLocation_1", 0));
    SaveController::SaveJustLocation("MapLocation_2");
    EXPECT_EQ(SaveController::GetSaveCellLastLocation(), "MapLocation_2");
}

TEST_F(SaveControllerTest, DeferredChangeReachesTheFilesOnlyAtCheckSave) {
    SaveController::Load();
    SaveController::SetFaceBookID("deferred-id");
    SaveController::SaveTheard();
    EXPECT_EQ(ReadText(StatePath()).find("deferred-id"), std::string::npos);
    EXPECT_EQ(ReadText(BackupPath()).find("deferred-id"), std::string::npos);
    SaveController::CheckSave();
    EXPECT_NE(ReadText(StatePath()).find("deferred-id"), std::string::npos);
    EXPECT_NE(ReadText(BackupPath()).find("deferred-id"), std::string::npos);
    const ino_t after = Inode(StatePath());
    SaveController::CheckSave();
    EXPECT_EQ(Inode(StatePath()), after) << "nothing dirty, nothing written";
}

TEST_F(SaveControllerTest, SavingWithoutARecordReportsAndLoads) {
    SaveRecordWithCoins(42);
    // Nothing is in memory after the reset, so there is nothing to write. Save reports this, loads
    // the record from the files, and still returns false.
    EXPECT_FALSE(SaveController::Save());
    EXPECT_TRUE(Reported("Попытка записать пустой файл _gameState ==null method = Save 0.1.0 "));
    EXPECT_TRUE(SaveController::IsLoad());
    EXPECT_EQ(SaveController::GetCoins(), 42);
}

// ---- Interrupted writes ------------------------------------------------------------------

TEST_F(SaveControllerTest, AWriteFailingMidwayLeavesThePreviousFileWhole) {
    SaveController::Load();
    SaveController::UpdateCoins(500);
    const std::string previous = ReadText(StatePath());

    // The fault is keyed by the final name State.json although the failing write goes to
    // State.json.tmp. It stays active until it is cleared.
    persistence::AtomicFile::FailWritesForTests("State.json", 100);
    LogCapture errors;
    SaveController::UpdateCoins(900);
    EXPECT_EQ(ReadText(StatePath()), previous);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "State.json.tmp"));
    EXPECT_TRUE(errors.Contains("write " + (Dir() / "State.json.tmp").string() + " failed: Input/output error"));
    // Each file has its own event: default system stands for State.json and new system for
    // backup.json, so one failed write gives only one of the two.
    EXPECT_TRUE(Reported("write default system method = Save 0.1.0"));
    EXPECT_FALSE(Reported("write new system method = Save"));
    EXPECT_EQ(DecodedCoins(GameStateJson::Read(ReadText(BackupPath()))), 900) << "the other file is still written";
    EXPECT_EQ(SaveController::GetCoins(), 900) << "the record in memory is unchanged by the failure";

    persistence::AtomicFile::ClearWriteFaultsForTests();
    // Now the roles are swapped: State.json gets 901 while backup.json keeps 900. The reset and
    // Load then have to take 901 and bring the backup up to it.
    persistence::AtomicFile::FailWritesForTests("backup.json", 10);
    SaveController::UpdateCoins(901);
    persistence::AtomicFile::ClearWriteFaultsForTests();
    SaveController::ResetForTests();
    SaveController::Load();
    EXPECT_EQ(SaveController::GetCoins(), 901) << "State.json was written whole";
    EXPECT_EQ(DecodedCoins(GameStateJson::Read(ReadText(BackupPath()))), 901) << "and backup.json repaired";
}

TEST_F(SaveControllerTest, BothWritesFailingKeepThePreviousRecordLoadable) {
    SaveController::Load();
    SaveController::UpdateCoins(500);
    // Faults add up across the two turns. In the first only State.json fails and backup.json takes
    // 900; in the second both fail. State.json therefore still holds 500, and Load picks it
    // because a readable State.json is taken ahead of the backup, whatever the backup holds.
    for (const char* file : {"State.json", "backup.json"}) {
        persistence::AtomicFile::FailWritesForTests(file, 1);
        SaveController::UpdateCoins(900);
    }
    persistence::AtomicFile::ClearWriteFaultsForTests();
    EXPECT_EQ(DecodedCoins(GameStateText::Read(ReadText(StatePath()))), 500);
    SaveController::ResetForTests();
    SaveController::Load();
    EXPECT_EQ(SaveController::GetCoins(), 500);
}

TEST_F(SaveControllerTest, AFailedDeferredWriteStaysDirty) {
    SaveController::Load();
    SaveController::SetFaceBookID("late");
    persistence::AtomicFile::FailWritesForTests("State.json", 0);
    // The failed write must leave the change marked as pending; otherwise the second CheckSave
    // would find nothing to do and the id would not reach State.json.
    SaveController::CheckSave();
    EXPECT_TRUE(Reported("OnApplicationPause CheckSave"));
    persistence::AtomicFile::ClearWriteFaultsForTests();
    SaveController::CheckSave();
    EXPECT_NE(ReadText(StatePath()).find("late"), std::string::npos);
}

}  // namespace
