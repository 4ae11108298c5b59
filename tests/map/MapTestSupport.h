// Shared pieces of the map tests: a fresh save folder and engine per test,
// the real window registry, templates and authored map, the map built, and
// helpers that click element ids and restart the app (only the save files
// survive a restart).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/SingletonRegistry.h"
#include "economy/CollectionController.h"
#include "economy/EconomyBehaviours.h"
#include "economy/EconomyHooks.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/FixedFrameClock.h"
#include "engine/Localization.h"
#include "engine/Random.h"
#include "map/CellBase.h"
#include "map/Location.h"
#include "map/MapBehaviours.h"
#include "map/MapController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"
#include "support/TestPaths.h"

namespace map_test {

using persistence::SaveController;

// Holds no pointer of its own and asks Instance() at each call, so it needs the app running. Fetch
// the controller again after Restart() instead of keeping the reference, because Stop() tears down
// the engine and the singleton registry.
inline map::MapController& Map() { return *map::MapController::Instance(); }
// Uses EXPECT_NE because the ASSERT macros return void and cannot stand in a function that returns
// a reference. The failure message carries the id, which has to be one that the built map holds.
inline map::Location& Loc(const std::string& id) {
    map::Location* location = Map().FindLocation(id);
    EXPECT_NE(location, nullptr) << id;
    return *location;
}
inline map::CellBase& Cell(const std::string& location, int index) { return *Loc(location).CellAt(index); }
// The view's current state wins. While that is an empty string, the view's _State is reported
// instead.
inline std::string State(const map::CellBase& cell) {
    const std::string& current = cell.View()->GetCurrentState();
    return current.empty() ? cell.View()->_State : current;
}
inline ui::UIWindow& Window(const std::string& id) { return *ui::WindowController::Instance()->GetWindow(id); }
// T has to be a component on the window's own game object, since the lookup result is dereferenced
// directly.
template <class T>
inline T& Dialog(const std::string& id) {
    return *Window(id).GetGameObject().GetComponent<T>();
}

// SetUp() and TearDown() own the folder and the process-wide settings, while Start() and Stop()
// own the engine and the services wired to it. Restart() goes through the second pair alone, so
// files under _dir outlive it while the counters below begin again at zero. A test reads those
// counters to see which services the game called.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have slashes in their names, which would turn into nested folders:
        // "Inst/Suite-Test/0" becomes "Inst_Suite-Test_0".
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps test processes running side by side apart, and the test name keeps
        // tests within one process apart.
        _dir = std::filesystem::temp_directory_path() / ("quizmap-map-" + std::to_string(::getpid()) + "-" + name);
        // The same path can come up again, for example when tests are repeated in one process, so
        // leftovers are removed before the folder is made.
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        const std::filesystem::path assets = testsupport::AssetsDir();
        // The paths have to be set before Start(), which loads the save and reads AssetsPath().
        engine::Application::SetPersistentDataPath(_dir);
        engine::Application::SetResourcesPath(assets / "resources");
        engine::Application::SetAssetsPath(assets);
        engine::Localization::SetFolder(assets / "localization");
        engine::Localization::SetLanguage("English");
        // A fixed seed gives every test the same starting point. It is set here and not in
        // Start(), so Restart() does not seed again.
        engine::Random::Seed(7);
        platform::AnalyticsSink::SetFileEnabled(false);
        // Events() counts whatever the sink holds, so events of earlier tests must go. Restart()
        // does not clear the sink, so a count can span both runs.
        platform::AnalyticsSink::Clear();
        SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        Start();
    }
    void TearDown() override {
        Stop();
        SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        std::filesystem::remove_all(_dir);
    }

    // The app starts: the save is loaded, the windows registered and the map built.
    void Start() {
        // The engine comes first, and its clock is replaced before a frame is stepped. At a fixed
        // 1/60 s, Frames(60) is one second of game time, however fast the machine is.
        engine.emplace();
        engine->SetFrameClock(std::make_unique<engine::FixedFrameClock>(1.0 / 60.0));
        SaveController::Load();
        ui::WindowController& windows = *ui::WindowController::Instance();
        // Both sets of behaviours are registered before windows.Init() below, so the builder knows
        // them by then.
        economy::RegisterEconomyBehaviours(windows.Builder());
        map::RegisterMapBehaviours(windows.Builder());
        fades = 0;
        fadeOn = false;
        switchedToQuiz = 0;
        inventoryShown = 0;
        // The lambdas write to the fixture's counters through this, which stays valid because the
        // fixture outlives the engine.
        economy::EconomyHooks::Instance()->SetServices({.enableFade = [this](bool on) { Fade(on); },
                                                         .showTransition = {},
                                                         .switchToQuiz = [this] { ++switchedToQuiz; },
                                                         .showInventory = [this] { ++inventoryShown; }});
        windows.Init();
        if (auto* collections = economy::CollectionController::Instance()) {
            collections->LoadAuthored(engine::Application::AssetsPath() / "templates");
            collections->Init();
        }
        // Map fades go to the same Fade() as the economy ones, so the counter does not tell which
        // side asked.
        Map().SetServices({.updateHud = {}, .enableFade = [this](bool on) { Fade(on); }, .tutorialStep = {},
                           .tutorialCompleteStep = {}});
        ASSERT_TRUE(Map().CreateLocation());
    }
    void Stop() {
        engine.reset();
        core::SingletonRegistry::ResetForTests();
    }
    // Closed and started again: only the save files survive.
    void Restart() {
        // Stop() runs first so that the old engine is gone before the in-memory save state is
        // reset and Start() loads again.
        Stop();
        SaveController::ResetForTests();
        persistence::Misc::ResetForTests();
        Start();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }

    // Clicks the one live button of widget `id`; false when there is none.
    bool Click(const std::string& id) {
        for (ui::UIWidget* widget : engine->FindObjectsOfType<ui::UIWidget>(true)) {
            if (widget->GetID() != id) continue;
            auto* button = widget->GetGameObject().GetComponent<engine::Button>();
            // Widgets may share an id, so one whose button is hidden or disabled is passed over
            // and the search goes on. The result is the button's own Click() value.
            if (button != nullptr && button->IsActiveAndEnabled() && button->Interactable()) return button->Click();
        }
        ADD_FAILURE() << "no live button " << id;
        return false;
    }
    static int Events(const std::string& name) {
        int n = 0;
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.name == name || e.name == "plimo_" + name) ++n;
        return n;
    }

    // Optional so that Stop() can destroy the engine and Start() can build a new one inside the
    // same test.
    std::optional<engine::Engine> engine;
    // Counts calls for fading on and off alike; fadeOn keeps the direction of the last one.
    int fades = 0;
    bool fadeOn = false;
    int switchedToQuiz = 0;
    int inventoryShown = 0;

private:
    void Fade(bool on) {
        ++fades;
        fadeOn = on;
    }
    std::filesystem::path _dir;
};

}  // namespace map_test
