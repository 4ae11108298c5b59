// Shared pieces of the persistence tests: a fresh data folder per test, a
// capture of the error log, file helpers.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "persistence/AtomicFile.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"

namespace persistence_test {

// Collects the lines of one log level while alive.
class LogCapture {
public:
    // The callback keeps a raw pointer to this object and a copy of the level. It stores a line
    // only when the levels are equal, so a capture for one level ignores more severe lines as well
    // as milder ones.
    explicit LogCapture(engine::LogLevel level = engine::LogLevel::Error)
        : _subscription([this, level](engine::LogLevel l, std::string_view text) {
              if (l != level) return;
              // Pairs with the lock in Lines(), so a line logged on another thread cannot change
              // the vector while it is being copied.
              std::lock_guard lock(_mutex);
              // Copies the text into an owned string, because a view is only good for as long as
              // the logger's own buffer.
              _lines.emplace_back(text);
          }) {}
    // Returns a copy, so callers can walk the lines without holding the lock while logging goes
    // on.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(_mutex);
        return _lines;
    }
    // Looks for the part inside single lines of one snapshot; a text that spans two log lines is
    // not found.
    bool Contains(std::string_view part) const {
        for (const auto& line : Lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    // Declared last so that it is constructed after the mutex and the list its callback uses, and
    // destroyed before them.
    engine::LogSubscription _subscription;
};

// A missing file gives an empty string, the same as an empty file; tests that care about the
// difference have to check for existence.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on file before the
// function returns. It truncates in place rather than replacing, so an existing file keeps its
// inode. The parent folder must exist already.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every atomic replace gives the file a new inode, so an unchanged inode
// proves that no write happened.
inline ino_t Inode(const std::filesystem::path& path) {
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat info {};
    // Zero stands for a file that cannot be read by stat, so two readings of a missing file also
    // compare equal.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A fresh data and resources folder per test; persistence state reset.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have slashes in their names, which would turn into nested folders:
        // "All/Save-Load/0" becomes "All_Save-Load_0".
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        _dir = std::filesystem::temp_directory_path() /
               ("quizmap-persist-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir / "resources");
        engine::Application::SetPersistentDataPath(_dir);
        engine::Application::SetResourcesPath(_dir / "resources");
        engine::Random::Seed(7);
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        persistence::SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        // Freezes the local clock at the second that RichState uses as its duel's StartTime, so
        // results do not depend on when the tests run.
        persistence::Misc::SetLocalClock([] { return persistence::Misc::UnixTimeStampToDateTime(1700000000); });
    }
    // Runs even after a fatal assertion in the test body, so injected write faults are cleared in
    // that case too.
    void TearDown() override {
        persistence::AtomicFile::ClearWriteFaultsForTests();
        persistence::SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        std::filesystem::remove_all(_dir);
    }

    const std::filesystem::path& Dir() const { return _dir; }
    std::filesystem::path StatePath() const { return _dir / "State.json"; }
    std::filesystem::path BackupPath() const { return _dir / "backup.json"; }
    void WriteResource(const std::string& name, const std::string& text) const {
        WriteText(_dir / "resources" / (name + ".json"), text);
    }
    // Matches part of the name, and only for events of kind "error". SetUp empties the sink, so
    // reports from earlier tests do not count.
    static bool Reported(std::string_view text) {
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.kind == "error" && e.name.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::filesystem::path _dir;
};

}  // namespace persistence_test

namespace persistence_test {

// A played-in record: three locations of 40 cells, three missions, a duel
// task, frames, and texts that need escaping.
inline persistence::GameState RichState() {
    using namespace persistence;
    GameState g = GameState::NewRecord();
    g.LastWindow = "Window:Missions";
    g.saveOpenLastCell = "MapLocation_2:7";
    // A quote, a backslash, a tab and a control character each need their own escape. The space
    // after \x01 ends the hex escape; a hex digit there would become part of it.
    g.FacebookID = "fb \"quoted\" \\ back\tslash \x01 ok";
    g.Coins = SafeInt(1234).ToString();
    g.Stars = SafeInt(56).ToString();
    g.Energy = SafeInt(4).ToString();
    g.Key = SafeInt(3).ToString();
    g.FiftyFifty = SafeInt(2).ToString();
    g.Immunity = std::nullopt;
    g.SaveLanguage = "Русский";
    g._LoginType = LoginType::Facebook;
    for (int l = 1; l <= 3; ++l) {
        SaveLocation location{"MapLocation_" + std::to_string(l), {}};
        // Stores 40 values in descending order, from 39 * 6 = 234 down to 0. The factor keeps them
        // all within one byte; more than 43 cells would wrap.
        for (int c = 39; c >= 0; --c) location.openCell.push_back(static_cast<std::uint8_t>(c * 6));
        g._SaveLocations.push_back(location);
    }
    g.Frames = {"Frame_1", "Frame_King"};
    g.CurrentFrame = "Frame_King";
    UserDuelTask duel;
    duel._DuelTypeTask = DuelTypeTask::Winners;
    duel.isStart = true;
    duel.Count = 5;
    duel.StartTime = 1700000000;
    duel.EndTime = 1700086400;
    // One reward has numbers and no text, the other has text and no numbers, so the empty and the
    // filled form of both parts are present.
    duel._duelReward = {RewardParams{bonuses::Coins, SafeInt(300), "", {10, 20}},
                        RewardParams{bonuses::Frame, SafeInt(1), "Frame_Duel", {}}};
    g._CurrentTask = duel;
    UserMissions missions;
    missions.useTimer = false;
    for (int m = 0; m < 3; ++m) {
        SaveMission mission;
        mission._MissionType = static_cast<MissionType>(m + 1);
        mission.LocalizeID = "Mission_" + std::to_string(m);
        mission.Targets = {10 * (m + 1), 2};
        mission.MinMax = {TargetsContainer{{5, 15}, 5}, TargetsContainer{{1, 3}, 0}};
        mission.TroffeiMinMax = {1, 4};
        mission.CurrentCount = m;
        mission.rewards = {RewardParams{bonuses::Stars, SafeInt(7), "", {3, 9}}};
        mission.Trophies = RewardParams{bonuses::Trophies, SafeInt(2), "", {}};
        mission._localizeParams = {"a", "b"};
        // Gives 4, 5 and 6 for list positions 0, 1 and 2, so a mix-up of index and position shows.
        mission.Index = m + 4;
        missions._Missions.push_back(mission);
    }
    g.UserMissions = missions;
    g.Trophies = 17;
    g.OfferKingTimer = 1700003600;
    g.OfferBlackFridaySaleEndTimer = -1;
    g.quizCounter = 42;
    return g;
}

}  // namespace persistence_test
