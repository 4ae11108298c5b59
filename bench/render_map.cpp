// Frame time of the map screen in the window with SDL's software renderer:
// first a stand-in scene, then the game's authored map.
// (dummy video, no display): the HUD window over a location background with
// a grid of cells, their star prices and the drifting clouds, drawn and
// presented once per iteration. Arguments: the window's pixel size (540 x
// 960, and a high-DPI 1080 x 1920).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchWindow.h"

#include "economy/EconomyBehaviours.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/TextLabel.h"
#include "map/CloudController.h"
#include "map/MapBehaviours.h"
#include "map/MapController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "render/GameWindow.h"
#include "core/SingletonRegistry.h"
#include "ui/WindowController.h"

namespace {

engine::RectTransform& Place(engine::GameObject& object, float x, float y, float w, float h) {
    auto& rect = object.AddComponent<engine::RectTransform>();
    rect.anchorMin = rect.anchorMax = {0.0f, 0.0f};
    rect.pivot = {0.0f, 0.0f};
    rect.anchoredPosition = {x, y};
    rect.sizeDelta = {w, h};
    return rect;
}

// A location as the map shows it: background, 4 x 6 cells with a price
// label each, three clouds.
void BuildMap(engine::GameObject& layer) {
    engine::GameObject& map = engine::GameObject::Create("Map", layer);
    Place(map, 0, 0, 540, 960);
    map.AddComponent<engine::Image>().sprite = "MapLocation_1";
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 4; ++col) {
            engine::GameObject& cell = engine::GameObject::Create("Cell", map);
            Place(cell, 20.0f + static_cast<float>(col) * 128.0f, 120.0f + static_cast<float>(row) * 125.0f, 120, 120);
            cell.AddComponent<engine::Image>().sprite = (row + col) % 3 == 0 ? "cell_complete" : "cell_open";
            engine::GameObject& price = engine::GameObject::Create("Price", cell);
            Place(price, 0, 0, 120, 40);
            auto& label = price.AddComponent<engine::TextLabel>();
            label.text = std::to_string(5 + row * 4 + col);
            label.fontSize = 26.0f;
        }
    for (int i = 0; i < 3; ++i) {
        engine::GameObject& cloud = engine::GameObject::Create("Cloud", map);
        Place(cloud, 40.0f + static_cast<float>(i) * 160.0f, 700.0f - static_cast<float>(i) * 220.0f, 200, 110);
        cloud.AddComponent<engine::Image>().sprite = "cloud_" + std::to_string(i + 1);
    }
}

void BM_MapScreenFrame(benchmark::State& state) {
    {
        engine::Engine engine;
        std::unique_ptr<render::GameWindow> window = bench::OpenBenchWindow(state);
        if (!window) return;
        ui::WindowController* windows = ui::WindowController::Instance();
        windows->Init();
        BuildMap(*windows->Layer("Game"));
        windows->GetWindow("Window:Menu")->Show("visible", false);
        bench::MeasureFrames(engine, *window, state);
    }
    core::SingletonRegistry::ResetForTests();
}
BENCHMARK(BM_MapScreenFrame)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

// The game's own map screen: the authored locations (all six open, the
// worst case of a long-playing player, each with its background, cells,
// price labels, chests and gateway), the clouds drifting, the HUD over it,
// the view gliding after a drag; one frame stepped, drawn and presented
// per iteration.
void BM_AuthoredMapScreenFrame(benchmark::State& state) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("quizmap-bench-map-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    engine::Application::SetPersistentDataPath(data);
    engine::Application::SetResourcesPath(std::filesystem::path(QUIZMAP_ASSETS_DIR) / "resources");
    engine::Application::SetAssetsPath(QUIZMAP_ASSETS_DIR);
    persistence::SaveController::ResetForTests();
    persistence::Misc::ResetForTests();
    {
        engine::Engine engine;
        std::unique_ptr<render::GameWindow> window = bench::OpenBenchWindow(state);
        if (!window) return;
        persistence::SaveController::Load();
        for (int i = 1; i <= 6; ++i) persistence::SaveController::SaveJustLocation("MapLocation_" + std::to_string(i));
        ui::WindowController* windows = ui::WindowController::Instance();
        economy::RegisterEconomyBehaviours(windows->Builder());
        map::RegisterMapBehaviours(windows->Builder());
        windows->Init();
        map::MapController& map = *map::MapController::Instance();
        if (!map.CreateLocation()) {
            state.SkipWithError("the map could not be built");
            return;
        }
        if (auto* clouds = map.Screen()->GetGameObject().GetComponentInChildren<map::CloudController>(true))
            clouds->isReady = [] { return true; };
        map.UpdateCamera();
        windows->GetWindow("Window:Menu")->Show("visible", false);
        engine.RunFrames(600, 1.0 / 60.0);  // the cloud pool fills
        window->Render(engine);
        int frame = 0;
        for (auto _ : state) {
            if (++frame % 120 == 0) {
                map.Scroll()->DragBy(frame % 240 == 0 ? 400.0f : -400.0f);
                map.Scroll()->EndDrag(frame % 240 == 0 ? 1500.0f : -1500.0f);
            }
            engine.Step(1.0 / 60.0);
            window->Render(engine);
        }
    }
    core::SingletonRegistry::ResetForTests();
    persistence::SaveController::ResetForTests();
    persistence::Misc::ResetForTests();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_AuthoredMapScreenFrame)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
