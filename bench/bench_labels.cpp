// The factory scene's world labels: one frame of the headless factory with the label pass off (as
// a headless run has it) and on (as a drawn run has it), and the heap allocations per frame with
// the pass on. The difference is the cost of placing every label once per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "../tests/support/AllocationCounter.h"
#include "app/App.h"
#include "game/frame/WorldLabel.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Ui.h"

namespace {
constexpr float kFrame = 1.f / 60.f;

void BM_FactoryFrameLabels(benchmark::State& state) {
    pw::Log::SetEcho(false);
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/pw-bench-labels";
    std::system(("rm -rf " + dir).c_str());
    pw::Engine engine{pw::EngineConfig{.dataDir = dir, .seed = 5}};
    engine.System<pw::WorldLabelSystem>().SetActive(state.range(0) != 0);
    if (!engine.LoadScene(pw::DefaultScenePath())) {
        state.SkipWithError("the factory scene did not load");
        return;
    }
    for (int i = 0; i < 120; ++i) engine.RunFrame(kFrame);
    const uint64_t allocBefore = pw::AllocationCounter::Total();
    const uint64_t passesBefore = pw::Ui::System().layoutPasses();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.RunFrame(kFrame);
        ++frames;
    }
    const uint64_t allocs = pw::AllocationCounter::Total() - allocBefore;
    state.counters["allocs_per_frame"] = double(allocs) / double(frames ? frames : 1);
    state.counters["layout_passes_per_frame"] =
        double(pw::Ui::System().layoutPasses() - passesBefore) / double(frames ? frames : 1);
    state.counters["labels_placed"] = engine.System<pw::WorldLabelSystem>().placedCount();
    engine.Shutdown();
}
BENCHMARK(BM_FactoryFrameLabels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
}  // namespace

BENCHMARK_MAIN();
