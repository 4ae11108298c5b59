// Save and load of a played-in record: three locations of 40 cells, three
// missions, a duel task. One immediate save writes both files (two forms,
// two atomic replaces with fsync); one load reads and decodes "State.json".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "engine/Application.h"
#include "engine/Log.h"
#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"

namespace {

using namespace persistence;

// Times saving and loading against a real folder and, apart from the disk, the forming of the two
// texts. Each benchmark function holds its own static Setup, built when the function first runs
// and kept when the library calls it again to settle the iteration count, so filling the record is
// not part of the measured loop. The Setups share the static SaveController and this folder: the
// process id in the name keeps parallel runs apart, and create_directories accepts a folder that
// already exists.
std::filesystem::path BenchFolder() {
    const auto dir = std::filesystem::temp_directory_path() / ("quizmap-bench-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Fills the loaded record through the save controller's own operations.
void PlayIn() {
    // Opens cells 0 to 39 of MapLocation_1 to MapLocation_3, 120 calls in all.
    for (int l = 1; l <= 3; ++l)
        for (int c = 0; c < 40; ++c) SaveController::OpenLocation("MapLocation_" + std::to_string(l), static_cast<std::uint8_t>(c));
    UserMissions missions;
    for (int m = 0; m < 3; ++m) {
        SaveMission mission;
        // The cast passes over enum value 0: m = 0 gives type 1 with "Mission_Collect_0" and Index
        // 0, m = 2 gives type 3.
        mission._MissionType = static_cast<MissionType>(m + 1);
        mission.LocalizeID = "Mission_Collect_" + std::to_string(m);
        mission.Targets = {25, 3};
        mission.MinMax = {TargetsContainer{{10, 50}, 5}, TargetsContainer{{1, 3}, 0}};
        mission.rewards = {RewardParams{bonuses::Coins, SafeInt(150), "", {100, 200}}};
        mission.Trophies = RewardParams{bonuses::Trophies, SafeInt(3), "", {2, 4}};
        mission.Index = m;
        missions._Missions.push_back(mission);
    }
    SaveController::SetMissions(missions);
    UserDuelTask duel;
    duel._DuelTypeTask = DuelTypeTask::Stars;
    duel.isStart = true;
    duel.Count = 120;
    duel._duelReward = {RewardParams{bonuses::Key, SafeInt(2), "", {}}};
    SaveController::SetUserDuelTask(duel);
    SaveController::UpdateKeys(7);
    SaveController::SaveFrame("Frame_King");
}

struct Setup {
    // The order matters: the data path is set before Load, and PlayIn comes last because it
    // changes the record that Load put in place.
    Setup() {
        platform::AnalyticsSink::SetFileEnabled(false);
        engine::Application::SetPersistentDataPath(BenchFolder());
        SaveController::ResetForTests();
        SaveController::Load();
        PlayIn();
    }
};

void BM_SaveBothFiles(benchmark::State& state) {
    static Setup setup;
    for (auto _ : state) benchmark::DoNotOptimize(SaveController::Save());
    // Read after the loop, so the sizes are those of the last save and add nothing to the measured
    // time; file_size throws when the file is missing.
    state.counters["State.json bytes"] = static_cast<double>(std::filesystem::file_size(SaveController::GetPath()));
    state.counters["backup.json bytes"] =
        static_cast<double>(std::filesystem::file_size(SaveController::GetBackupPath()));
}
BENCHMARK(BM_SaveBothFiles)->Unit(benchmark::kMicrosecond);

void BM_LoadStateFile(benchmark::State& state) {
    static Setup setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveController::Load(SaveController::GetPath(), false, "(Default Save System)"));
    }
}
BENCHMARK(BM_LoadStateFile)->Unit(benchmark::kMicrosecond);

void BM_LoadBackupFile(benchmark::State& state) {
    static Setup setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveController::Load(SaveController::GetBackupPath(), true, "(New Save System)"));
    }
}
BENCHMARK(BM_LoadBackupFile)->Unit(benchmark::kMicrosecond);

// Both texts of one save without the disk, to tell serialising from fsync.
void BM_FormBothTexts(benchmark::State& state) {
    static Setup setup;
    // Reading and decoding happen once, before the loop, so an iteration costs just the two Writes
    // of the same unchanged record.
    std::ifstream in(SaveController::GetPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const GameState record = GameStateText::Read(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameStateText::Write(record));
        benchmark::DoNotOptimize(GameStateJson::Write(record));
    }
}
BENCHMARK(BM_FormBothTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
