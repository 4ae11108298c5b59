// Shared pieces of the quiz model tests: a fresh save folder and engine on
// virtual time, the server clock at noon UTC, a signed-in local player, the
// headless quiz screen attached to the model, log capture.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "HeadlessField.h"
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
#include "platform/AnalyticController.h"
#include "platform/AnalyticsSink.h"
#include "quiz/BotController.h"
#include "quiz/QuizController.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

namespace quiz_test {

// 2026-03-01 12:00:00 UTC: the server clock reads 43 200 s of its day.
constexpr std::int64_t kServerStart = 1772366400;
constexpr double kNoon = 43200.0;
inline const std::string kLocal = "local-player";

// A snapshot of `json` under `key`, as the cloud client hands it out.
inline quiz::IMode::Snapshot SnapshotOf(std::string key, const nlohmann::json& json) {
    std::string error;
    auto node = cloud::Node::fromJson(json, cloud::TreeLimits{}, 0, &error);
    return node ? quiz::IMode::Snapshot(std::move(key), std::move(*node)) : quiz::IMode::Snapshot();
}

using LogCapture = testsupport::LogCapture;

// Starts everything a match needs; `frame` is the length of one frame.
class QuizWorld {
public:
    explicit QuizWorld(const std::string& name, double frame = 0.1) : _frame(frame) {
        _dir = std::filesystem::temp_directory_path() / ("quizmap-quiz-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        engine::Application::SetPersistentDataPath(_dir);
        engine::Application::SetResourcesPath(testsupport::AssetsDir() / "resources");
        engine::Random::Seed(11);
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        persistence::SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        engine.emplace();
        engine->SetFrameClock(std::make_unique<engine::FixedFrameClock>(frame));
        _wall = std::make_shared<engine::ManualWallClock>(kServerStart * 1000, true);
        engine::Clock::SetWallClock(_wall);
        online::FireBaseController::Instance()->SetServerTimeForTests(
            std::chrono::system_clock::time_point(std::chrono::seconds(kServerStart)));
        online::FireBaseAuthController::SignInForTests(kLocal, "token");
        persistence::SaveController::Load();
        field = &engine::GameObject::Create("QuizPlayingField").AddComponent<HeadlessField>();
        Quiz().SetField(field);
        Bots().Init();
    }
    ~QuizWorld() {
        Quiz().SetField(nullptr);
        engine.reset();
        engine::Clock::ResetWallClock();
        core::SingletonRegistry::ResetForTests();
        online::FireBaseAuthController::ResetForTests();
        persistence::SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        std::filesystem::remove_all(_dir);
    }
    QuizWorld(const QuizWorld&) = delete;
    QuizWorld& operator=(const QuizWorld&) = delete;

    static quiz::QuizController& Quiz() { return *quiz::QuizController::Instance(); }
    static quiz::BotController& Bots() { return *quiz::BotController::Instance(); }
    double Now() const { return Quiz().GetSetverTimer(); }
    void Run(double seconds) {
        const int frames = static_cast<int>(seconds / FrameLength() + 0.5);
        for (int i = 0; i < frames; ++i) engine->Step();
    }
    // Frames until `done` holds (at most `limit` seconds); answers whether it held.
    template <class F>
    bool RunUntil(F done, double limit) {
        for (double t = 0; t <= limit; t += FrameLength()) {
            if (done()) return true;
            engine->Step();
        }
        return done();
    }
    // Sets the saved match counter to `n`.
    static void SetMatchCounter(int n) {
        while (persistence::SaveController::GetQuizCounter() < n) persistence::SaveController::QuizCounter();
    }
    // An offline match as the game starts it: mode, questions, start, bots,
    // badges, the first question.
    void StartOfflineMatch() {
        Quiz().Init();
        Quiz().CurrentMode->UpdateData("", quiz::IMode::Snapshot());
        Quiz().CurrentMode->Init();
        Bots().InitializedExtraTry();
        field->CreateQuestion();
    }
    double FrameLength() const { return _frame; }

    std::optional<engine::Engine> engine;
    HeadlessField* field = nullptr;

private:
    double _frame;
    std::filesystem::path _dir;
    std::shared_ptr<engine::ManualWallClock> _wall;
};

}  // namespace quiz_test
