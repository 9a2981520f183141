// Loading and tearing down big scenes: 10,000 and 100,000 objects. Half of them are roots, each
// with one child; every root's component refers to the previous root by name, so the loader's
// name lookups are on the path too. Both phases should grow linearly: compare the time per
// object (the items_per_second counter) of the 10k and the 100k runs.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Engine.h"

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

BENCHMARK(BM_SceneLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SceneTeardown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

BENCHMARK_MAIN();
