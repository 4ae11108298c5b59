// The game controller with scripted start-up services in a test engine:
// a temporary save folder, a manual UTC clock that follows the frames, the
// log captured, and requests whose answers come at set game times.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "dialogs/StoreLauncher.h"
#include "dialogs/UpdateAdapter.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ManualWallClock.h"
#include "engine/NetworkReachability.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticController.h"
#include "platform/AnalyticsSink.h"
#include "core/SingletonRegistry.h"
#include "shell/GameController.h"
#include "support/ProcessState.h"

namespace shelltest {

// One polled request: every issue is answered `outcomes[i]` after its start
// (the last outcome repeats); a negative delay never answers.
struct ScriptedRequest {
    struct Outcome {
        double afterSeconds = 0.0;
        core::TaskStatus status = core::TaskStatus::Complete;
    };
    std::vector<Outcome> outcomes{{0.0, core::TaskStatus::Complete}};
    // Sets the "done already" flag at this game time without changing the
    // status (a request completed behind the poller's back).
    std::optional<double> doneAt;

    core::TaskStatus status = core::TaskStatus::NonStart;
    bool done = false;
    int starts = 0;
    double startedAt = 0.0;
    bool answered = true;

    void Issue(double now) {
        status = core::TaskStatus::Start;
        startedAt = now;
        answered = false;
        ++starts;
    }
    void Tick(double now) {
        if (doneAt && now >= *doneAt) done = true;
        if (answered) return;
        const Outcome& o = outcomes[std::min<std::size_t>(starts - 1, outcomes.size() - 1)];
        if (o.afterSeconds < 0.0 || now < startedAt + o.afterSeconds) return;
        status = o.status;
        done = done || o.status == core::TaskStatus::Complete;
        answered = true;
    }
    shell::StartupServices::Request Bind() {
        return {.isDone = [this] { return done; },
                .start = [this] { Issue(engine::Engine::Current().Time()); },
                .status = [this] { return status; }};
    }
};

// Moves the scripted requests on at every frame.
class ScriptTicker : public engine::Component {
public:
    std::vector<ScriptedRequest*> requests;

protected:
    void Update(float) override {
        for (ScriptedRequest* r : requests) r->Tick(engine::Engine::Current().Time());
    }
};

class ShellTest : public testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    ShellTest()
        : _logs([this](engine::LogLevel, std::string_view text) { logLines.emplace_back(text); }) {
        engine::Application::SetPersistentDataPath(folder.Path());
        clock = std::make_shared<engine::ManualWallClock>(1'790'000'000'000LL, true);
        engine::Clock::SetWallClock(clock);
        engine::NetworkReachability::Reset();
        engine::SoundManager::Reset();
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        dialogs::StoreLauncher::ResetForTests();
        dialogs::StoreLauncher::SetLaunchEnabled(false);
        dialogs::UpdateAdapter::ResetForTests();
        persistence::SaveController::ResetForTests();
        engine.emplace();
    }
    ~ShellTest() override {
        engine.reset();
        testsupport::ResetProcessState();
    }

    // Builds the controller with the scripted services (before any frame).
    shell::GameController& Game() {
        if (_game != nullptr) return *_game;
        _game = shell::GameController::Instance();
        shell::StartupServices s = extra;
        s.cloud = cloud.Bind();
        s.userData = userData.Bind();
        s.serverTime = serverTime.Bind();
        s.initializeAuth = [this] { auth.Issue(engine->Time()); };
        s.anonymousLogin = [this] {
            ++anonymousLogins;
            auth.Issue(engine->Time());
        };
        s.authStatus = [this] { return auth.status; };
        _game->Configure(std::move(s));
        auto& ticker = engine::GameObject::Create("Script").AddComponent<ScriptTicker>();
        ticker.requests = {&cloud, &userData, &serverTime, &auth};
        return *_game;
    }

    void Run(double seconds) { engine->RunFor(seconds, kFrame); }
    // Runs until start-up has ended; false after `limit` game seconds.
    bool RunStartup(double limit = 120.0) {
        Game();
        for (double t = 0; t < limit && !_game->IsStartupComplete(); t += 0.1) Run(0.1);
        return _game->IsStartupComplete();
    }
    // Start-up, policy accepted, Play pressed: the bare map.
    void EnterMap() {
        ASSERT_TRUE(RunStartup());
        if (!persistence::SaveController::GetPolicy()) persistence::SaveController::SetPolicy();
        _game->_LoadingWindow->LoadingComplete();
        _game->_LoadingWindow->GetGameObject().GetComponent<ui::UIWindow>()->Show("hidden");
        _game->ToMap();
        Run(1.0);
    }

    [[nodiscard]] int Logged(const std::string& text) const {
        int n = 0;
        for (const std::string& line : logLines) n += line == text ? 1 : 0;
        return n;
    }
    [[nodiscard]] std::vector<std::string> EventNames(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.name.rfind(prefix, 0) == 0) names.push_back(e.name);
        return names;
    }

    TempFolder folder;
    std::shared_ptr<engine::ManualWallClock> clock;
    std::optional<engine::Engine> engine;
    ScriptedRequest cloud, userData, serverTime, auth;
    shell::StartupServices extra;  // the other slots a test fills
    int anonymousLogins = 0;
    std::vector<std::string> logLines;

private:
    engine::LogSubscription _logs;
    shell::GameController* _game = nullptr;
};

}  // namespace shelltest
