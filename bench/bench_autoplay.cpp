// The full factory scene, headless, played by the autopilot: simulated seconds per wall second on
// one core, and heap allocations per frame (operator new and malloc, every thread) over an hour of
// simulated play once the factory has settled. The program exits non-zero when that steady state
// allocated anything.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/AllocationCounter.h"
#include "app/App.h"
#include "app/Autopilot.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace {
constexpr float kFrame = 1.f / 60.f;
constexpr int64_t kMeasuredFrames = 3600 * 60;  // one hour of simulated play

uint64_t gSteadyStateAllocations = 0;

void BM_FactoryAutoplay(benchmark::State& state) {
    pw::Log::SetEcho(false);
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/pw-bench-autoplay";
    std::system(("rm -rf " + dir).c_str());
    pw::Engine engine{pw::EngineConfig{.dataDir = dir, .seed = 5}};
    if (!engine.LoadScene(pw::DefaultScenePath())) {
        state.SkipWithError("the factory scene did not load");
        return;
    }
    // A finished level's "Next" reloads the scene and the autopilot with it: a new one takes over,
    // as the program does, so the measured hour is play and not an idle floor.
    auto ensureAutopilot = [&engine] {
        if (!engine.scene().FindFirst<pw::Autopilot>())
            engine.scene().Create({.name = "Autopilot"})->AddComponent<pw::Autopilot>();
    };
    // Settle: the tutorial done, a few products sold, printers bought.
    for (int i = 0; i < int(state.range(0) * 60); ++i) {
        ensureAutopilot();
        engine.RunFrame(kFrame);
    }
    const int salesBefore = pw::PlayerController::productsSoldThisRun();
    const uint64_t allocBefore = pw::AllocationCounter::Total();
    const uint64_t mainBefore = pw::AllocationCounter::ThisThread();
    int64_t frames = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ensureAutopilot();
        engine.RunFrame(kFrame);
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const uint64_t allocs = pw::AllocationCounter::Total() - allocBefore;
    const uint64_t mainAllocs = pw::AllocationCounter::ThisThread() - mainBefore;
    gSteadyStateAllocations += allocs;
    const double n = double(frames ? frames : 1);
    // Divided by the wall clock, not by CPU time: the rate a player's (or a soak's) run would see.
    state.counters["sim_s_per_wall_s"] = double(frames) * kFrame / (wall > 0 ? wall : 1e-9);
    state.counters["allocs_per_frame"] = double(allocs) / n;
    state.counters["main_thread_allocs_per_frame"] = double(mainAllocs) / n;
    state.counters["sales"] = double(pw::PlayerController::productsSoldThisRun() - salesBefore);
    engine.Shutdown();
}
BENCHMARK(BM_FactoryAutoplay)->Arg(300)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gSteadyStateAllocations != 0) {
        std::fprintf(stderr, "bench_autoplay: %llu heap allocations in steady state (%s); the goal is none\n",
                     (unsigned long long)gSteadyStateAllocations,
                     pw::AllocationCounter::CountsMalloc() ? "operator new and malloc" : "operator new only");
        return 1;
    }
    return 0;
}
