// Cost of one frame of a running offline match with five seats (the local
// player and four bots): the bots' step, the model's answer table, early
// ends, time-outs, the removal rules and the seats' timed steps, on the
// headless quiz screen of the quiz tests. Goal: under 0.2 ms median.
//
// Matches run back to back on 60 frames a second; each frame is one engine
// step, so the measured time also holds the engine's own frame work.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../tests/quiz/HeadlessField.h"
#include "core/SingletonRegistry.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/FixedFrameClock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ManualWallClock.h"
#include "engine/Random.h"
#include "online/FireBaseAuthController.h"
#include "online/FireBaseController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"

namespace {

constexpr std::int64_t kServerStart = 1772366400;  // 2026-03-01 12:00 UTC
constexpr double kFrame = 1.0 / 60.0;

void StartMatch(quiz_test::HeadlessField& field) {
    auto& quiz = *quiz::QuizController::Instance();
    quiz.Clear();
    field.Clear();
    quiz.Init();
    quiz.CurrentMode->UpdateData("", quiz::IMode::Snapshot());
    quiz.CurrentMode->Init();
    quiz::BotController::Instance()->InitializedExtraTry();
    field.CreateQuestion();
}

void BM_QuizMatchFrame(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("quizmap-bench-quiz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::Application::SetPersistentDataPath(dir);
    engine::Application::SetResourcesPath(std::filesystem::path(QUIZMAP_ASSETS_DIR) / "resources");
    platform::AnalyticsSink::SetFileEnabled(false);
    engine::Random::Seed(1);
    {
        engine::Engine engine;
        engine.SetFrameClock(std::make_unique<engine::FixedFrameClock>(kFrame));
        engine::Clock::SetWallClock(std::make_shared<engine::ManualWallClock>(kServerStart * 1000, true));
        online::FireBaseController::Instance()->SetServerTimeForTests(
            std::chrono::system_clock::time_point(std::chrono::seconds(kServerStart)));
        online::FireBaseAuthController::SignInForTests("bench-player", "token");
        persistence::SaveController::Load();
        auto& field = engine::GameObject::Create("QuizPlayingField").AddComponent<quiz_test::HeadlessField>();
        quiz::QuizController::Instance()->SetField(&field);
        quiz::BotController::Instance()->Init();
        // A player right three times in four, so that matches run long and
        // see answers, errors, immunities and removals.
        int answers = 0;
        field.playerRight = [&](int) { return ++answers % 4 != 0; };
        field.answerDelay = 6.0;
        StartMatch(field);
        std::int64_t matches = 1;
        for (auto _ : state) {
            engine.Step();
            if (field.result) {
                state.PauseTiming();
                StartMatch(field);
                ++matches;
                state.ResumeTiming();
            }
        }
        state.counters["matches"] = static_cast<double>(matches);
        quiz::QuizController::Instance()->SetField(nullptr);
    }
    engine::Clock::ResetWallClock();
    core::SingletonRegistry::ResetForTests();
    online::FireBaseAuthController::ResetForTests();
    persistence::SaveController::ResetForTests();
    persistence::Misc::ResetForTests();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_QuizMatchFrame)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
