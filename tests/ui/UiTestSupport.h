// Shared pieces of the user-interface tests: an engine per test, templates
// built from JSON text, log capture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "core/SingletonRegistry.h"
#include "ui/TemplateBuilder.h"
#include "ui/TemplateLoader.h"
#include "support/ProcessState.h"

namespace ui_test {

// Gives each UI test a live engine, a builder for JSON templates and the warnings and errors
// logged so far. The constructor starts the engine, Load or Build turns JSON text into templates
// or objects, and the destructor stops the engine and resets the process state for the next test.
constexpr double kFrame = 1.0 / 60.0;

class UiTest : public testing::Test {
protected:
    // The log subscription is a member initialiser, so it listens before the engine is emplaced in
    // the body.
    UiTest()
        : _logs([this](engine::LogLevel level, std::string_view text) {
              if (level != engine::LogLevel::Log) logLines.emplace_back(text);
          }) {
        engine.emplace();
        engine::SoundManager::Reset();
    }
    ~UiTest() override {
        engine.reset();
        testsupport::ResetProcessState();
    }

    // Loads `text` (it must be free of mistakes) and keeps the template.
    ui::TemplatePtr Load(std::string_view text) {
        ui::TemplateLoadResult result = ui::TemplateLoader::FromText("Fixture.json", text);
        // ADD_FAILURE marks the test as failed but does not stop it, so all loader errors get
        // printed.
        for (const std::string& error : result.errors) ADD_FAILURE() << error;
        templates.push_back(result.value);
        return result.value;
    }
    engine::GameObject& Build(std::string_view text, engine::GameObject* parent = nullptr) {
        return builder.Instantiate(*Load(text), parent);
    }
    static engine::GameObject& Node(engine::GameObject& root, const std::string& path) {
        engine::GameObject* found = ui::TemplateBuilder::ResolvePath(root, path);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    bool Logged(std::string_view part) const {
        for (const std::string& line : logLines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    std::optional<engine::Engine> engine;
    ui::TemplateBuilder builder;
    std::vector<ui::TemplatePtr> templates;
    std::vector<std::string> logLines;

private:
    // Declared after logLines: members are destroyed in reverse order, so the vector outlives the
    // callback that writes to it.
    engine::LogSubscription _logs;
};

}  // namespace ui_test
