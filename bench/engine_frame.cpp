// Cost of one engine frame with N updating components, each with a routine
// waiting on game time (the usual load of the map and quiz screens).
#include <string>

#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/RoutineWaits.h"

namespace {

class Ticker : public engine::Component {
public:
    int updates = 0;

protected:
    void Start() override { StartRoutine(Wait()); }
    void Update(float) override { ++updates; }

private:
    engine::Routine Wait() {
        for (;;) co_await engine::WaitForSeconds(0.5);
    }
};

void BM_EngineFrame(benchmark::State& state) {
    engine::Engine engine;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        engine::GameObject& parent = engine::GameObject::Create("Parent" + std::to_string(i));
        engine::GameObject::Create("Child", parent).AddComponent<Ticker>();
    }
    engine.RunFrames(3, 1.0 / 60.0);
    for (auto _ : state) engine.Step(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EngineFrame)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
