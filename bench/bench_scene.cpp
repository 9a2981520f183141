// Loading and tearing down big scenes: 10,000 and 100,000 objects. Half of them are roots, each
// with one child; every root's component refers to the previous root by name, so the loader's
// name lookups are on the path too. Both phases should grow linearly: compare the time per
// object (the items_per_second counter) of the 10k and the 100k runs.
//
// The shipped factory (assets/scenes/factory.json) as the game starts it, each run on a fresh
// engine and save folder on a phone-shaped screen:
//   BM_FactoryLoad        reading the file, parsing it, building the objects and activating them
//                         (Awake, OnEnable) and the systems' after-load step: Engine::LoadScene.
//   BM_FactoryFirstFrame  the first frame after that load (every Start, the camera's framing, the
//                         first update and the UI's first layout), without drawing.
// Read them as ratios from one run against an earlier build, pinned to one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Screen.h"

namespace {
using namespace pw;

class BenchProbe final : public Component {
public:
    int n = 0;
    Ref<SceneObject> other;
    void Visit(Fields& f) override {
        f("n", n);
        f("other", other);
    }
    void Update() override { ++n; }
};
PW_COMPONENT(BenchProbe);

std::string SceneText(int objects) {
    std::string s = R"({"objects": [)";
    const int roots = objects / 2;
    for (int i = 0; i < roots; ++i) {
        if (i) s += ',';
        s += R"({"name": "O)" + std::to_string(i) + R"(", "position": [1, 0, 2], "components": [{"type": "BenchProbe")";
        if (i) s += R"(, "other": "O)" + std::to_string(i - 1) + '"';
        s += R"(}], "children": [{"name": "C", "components": [{"type": "BenchProbe", "n": 3}]}]})";
    }
    s += "]}";
    return s;
}

EngineConfig BenchConfig() { return EngineConfig{.dataDir = "/tmp/printworks-bench-scene"}; }

void BM_SceneLoad(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string text = SceneText(n);
    Engine engine(BenchConfig());
    for (auto _ : state) {
        const LoadResult r = engine.LoadSceneText(text, "bench.json");
        if (!r) state.SkipWithError(r.error.c_str());
        state.PauseTiming();
        engine.scene().Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_SceneTeardown(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string text = SceneText(n);
    Engine engine(BenchConfig());
    for (auto _ : state) {
        state.PauseTiming();
        const LoadResult r = engine.LoadSceneText(text, "bench.json");
        if (!r) state.SkipWithError(r.error.c_str());
        engine.RunFrame(1.f / 60.f);  // Start and one update, as in play
        state.ResumeTiming();
        engine.scene().Clear();
        benchmark::DoNotOptimize(engine.scene().objectCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

std::string FactoryPath() { return std::string(PW_ASSETS_DIR) + "/scenes/factory.json"; }

// A fresh engine with an empty save, as a first start finds it (outside the timed part).
std::unique_ptr<Engine> FreshEngine() {
    Log::SetEcho(false);
    Screen::Set(390, 844, 460);
    const std::string dir = "/tmp/printworks-bench-factory";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return std::make_unique<Engine>(EngineConfig{.dataDir = dir, .seed = 5});
}

void BM_FactoryLoad(benchmark::State& state) {
    const std::string path = FactoryPath();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Engine> engine = FreshEngine();
        state.ResumeTiming();
        const LoadResult r = engine->LoadScene(path);
        if (!r) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(engine->scene().objectCount());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}

void BM_FactoryFirstFrame(benchmark::State& state) {
    const std::string path = FactoryPath();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Engine> engine = FreshEngine();
        const LoadResult r = engine->LoadScene(path);
        if (!r) state.SkipWithError(r.error.c_str());
        state.ResumeTiming();
        engine->RunFrame(1.f / 60.f);
        benchmark::DoNotOptimize(engine->time().frameCount);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FactoryLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FactoryFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SceneTeardown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

BENCHMARK_MAIN();
