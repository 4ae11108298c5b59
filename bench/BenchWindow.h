// The window the render benchmarks draw into: the software renderer under
// the dummy video driver, sized by the benchmark's two arguments, with the
// built pictures; and the measured loop of one stepped, drawn frame.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "render/GameWindow.h"

namespace bench {

// Null (the benchmark marked skipped with the reason) when no window opens.
inline std::unique_ptr<render::GameWindow> OpenBenchWindow(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    render::GameWindow::Options options;
    options.artFolder = std::string(QUIZMAP_BINARY_DIR) + "/assets/art";
    options.width = static_cast<int>(state.range(0));
    options.height = static_cast<int>(state.range(1));
    std::string error;
    std::unique_ptr<render::GameWindow> window = render::GameWindow::Open(options, error);
    if (!window) state.SkipWithError(error.c_str());
    return window;
}

// Two frames to settle and one drawn unmeasured (pictures and texts load
// once), then one 60 Hz frame stepped and drawn per iteration.
inline void MeasureFrames(engine::Engine& engine, render::GameWindow& window, benchmark::State& state) {
    engine.RunFrames(2, 1.0 / 60.0);
    window.Render(engine);
    for (auto _ : state) {
        engine.Step(1.0 / 60.0);
        window.Render(engine);
    }
}

}  // namespace bench
