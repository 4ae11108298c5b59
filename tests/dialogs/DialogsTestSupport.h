// Shared pieces of the dialog tests: an engine, a fresh data folder with a
// loaded new game, the real localization tables, and a device language set
// through the locale environment.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"
#include "core/SingletonRegistry.h"
#include "support/ProcessState.h"

namespace dialogs_test {

constexpr double kFrame = 1.0 / 60.0;

class DialogTest : public testing::Test {
protected:
    DialogTest()
        : _logs([this](engine::LogLevel level, std::string_view text) {
              if (level == engine::LogLevel::Error) errors.emplace_back(text);
          }) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        _dir = std::filesystem::temp_directory_path() / ("quizmap-dialogs-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        engine::Application::SetPersistentDataPath(_dir);
        platform::AnalyticsSink::SetFileEnabled(false);
        platform::AnalyticsSink::Clear();
        persistence::SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        engine::Localization::SetFolder(engine::Application::AssetsPath() / "localization");
        engine::SoundManager::Reset();
        SetDeviceLocale("en_US.UTF-8");
        engine.emplace();
    }
    ~DialogTest() override {
        engine.reset();
        testsupport::ResetProcessState();
        engine::Localization::SetFolder(engine::Application::AssetsPath() / "localization");
        std::filesystem::remove_all(_dir);
    }

    // The device language comes from LC_ALL first; the others are cleared
    // so the machine's own settings do not leak in. Empty: no locale at all.
    static void SetDeviceLocale(const std::string& locale) {
        ::unsetenv("LC_MESSAGES");
        ::unsetenv("LANG");
        if (locale.empty()) ::unsetenv("LC_ALL");
        else ::setenv("LC_ALL", locale.c_str(), 1);
    }
    // A new game, loaded (the state a first start is in).
    static void LoadNewGame() {
        persistence::SaveController::Load();
        ASSERT_TRUE(persistence::SaveController::IsLoad());
    }

    const std::filesystem::path& Dir() const { return _dir; }

    std::optional<engine::Engine> engine;
    std::vector<std::string> errors;

private:
    std::filesystem::path _dir;
    engine::LogSubscription _logs;
};

}  // namespace dialogs_test
