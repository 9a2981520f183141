// The full factory scene, headless, played by the autopilot: simulated seconds per wall second on
// one core, and heap allocations per frame once play has settled.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/App.h"
#include "app/Autopilot.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "../tests/support/AllocationCounter.h"

namespace {
constexpr float kFrame = 1.f / 60.f;

void BM_FactoryAutoplay(benchmark::State& state) {
    pw::Log::SetEcho(false);
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/pw-bench-autoplay";
    std::system(("rm -rf " + dir).c_str());
    pw::Engine engine{pw::EngineConfig{.dataDir = dir, .seed = 5}};
    if (!engine.LoadScene(pw::DefaultScenePath())) {
        state.SkipWithError("the factory scene did not load");
        return;
    }
    engine.scene().Create({.name = "Autopilot"})->AddComponent<pw::Autopilot>();
    // Settle: the tutorial done, a few products sold, printers bought.
    for (int i = 0; i < int(state.range(0) * 60); ++i) engine.RunFrame(kFrame);
    const uint64_t allocBefore = pw::AllocationCounter::Total();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.RunFrame(kFrame);
        ++frames;
    }
    const uint64_t allocs = pw::AllocationCounter::Total() - allocBefore;
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(double(frames) * kFrame, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = double(allocs) / double(frames ? frames : 1);
    engine.Shutdown();
}
BENCHMARK(BM_FactoryAutoplay)->Arg(300)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
