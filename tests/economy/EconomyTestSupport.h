// Shared pieces of the economy tests: a fresh save folder and engine per
// test, a loaded game, the server clock on virtual time, HUD refresh
// counting, log capture.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ServerClockControl.h"
#include "economy/RewardController.h"
#include "economy/TimerController.h"
#include "economy/TimerManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/FixedFrameClock.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"
#include "core/SingletonRegistry.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "support/ProcessState.h"

namespace economy_test {

// A fixed start of the server clock: 2026-03-01 12:00:00 UTC.
constexpr std::int64_t kServerStart = 1772366400;

using LogCapture = testsupport::LogCapture;

class EconomyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        _dir = std::filesystem::temp_directory_path() /
               ("quizmap-economy-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        engine::Application::SetPersistentDataPath(_dir);
        engine::Application::SetResourcesPath(testsupport::AssetsDir() / "resources");
        engine::Random::Seed(11);
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        persistence::SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        StartEngine();
        persistence::SaveController::Load();
    }
    void TearDown() override {
        StopEngine();
        testsupport::ResetProcessState();
        std::filesystem::remove_all(_dir);
    }

    // A new engine on one-second frames, the server clock at kServerStart
    // (known unless told otherwise), and the HUD refresh of both
    // controllers counted.
    void StartEngine(bool serverClockKnown = true) {
        engine.emplace();
        engine->SetFrameClock(std::make_unique<engine::FixedFrameClock>(1.0));
        server.Install(kServerStart, serverClockKnown);
        hudRefreshes = 0;
        Timers().SetUpdateHud([this] { ++hudRefreshes; });
        Rewards().SetUpdateHud([this] { ++hudRefreshes; });
    }
    void StopEngine() {
        engine.reset();
        server.Uninstall();
        core::SingletonRegistry::ResetForTests();
    }
    // A new player: the save files are removed and the app started again.
    void NewGame(bool serverClockKnown = true) {
        std::filesystem::remove(StatePath());
        std::filesystem::remove(_dir / "backup.json");
        Restart(serverClockKnown);
    }
    // The app is closed and started again: only the save files survive.
    void Restart(bool serverClockKnown = true) {
        StopEngine();
        persistence::SaveController::ResetForTests();
        StartEngine(serverClockKnown);
        persistence::SaveController::Load();
    }

    static economy::TimerController& Timers() { return *economy::TimerController::Instance(); }
    static economy::TimerManager& Manager() { return *economy::TimerManager::Instance(); }
    static economy::RewardController& Rewards() { return *economy::RewardController::Instance(); }

    // Runs whole frames of one second; the clocks move at each frame's start.
    void RunSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) engine->Step();
    }

    std::int64_t Now() const { return server.Now(); }
    std::filesystem::path StatePath() const { return _dir / "State.json"; }
    static bool Reported(std::string_view text) {
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.kind == "error" && e.name.find(text) != std::string::npos) return true;
        return false;
    }

    std::optional<engine::Engine> engine;
    ServerClockControl server;
    int hudRefreshes = 0;

private:
    std::filesystem::path _dir;
};

}  // namespace economy_test
