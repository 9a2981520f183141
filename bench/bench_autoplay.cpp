// The full factory scene, headless, played by the autopilot: simulated seconds per wall second on
// one core, and heap allocations per frame (operator new and malloc, every thread) over an hour of
// simulated play, with the frames that reload the scene (a level's "Next") counted apart as
// allocations per reload. The steady state is play once a level has settled: the frames from a
// minute after each reload on, when the level's pools, buffers and first-use room are made. The
// program exits non-zero when the steady state allocated anything, or when the measured run did
// not take place. A reload and its first minute are a level's loading, reported but not held to 0.
//
// Also reported: every frame of the hour (reloads included), the frames between reloads, and the
// scene's object count at the start and the end of the hour (the scene stays bounded: nothing left
// behind per sale).
//
// PW_ALLOC_SAMPLE=N writes the call stack of every Nth allocation of the measured hour to
// PW_ALLOC_SAMPLE_FILE (default alloc-samples.txt) for tools/alloc-report (run from this folder);
// PW_ALLOC_SAMPLE_RELOADS=0 leaves the reloads out, PW_ALLOC_SAMPLE_SETTLED=1 keeps only the
// settled frames. PW_SEED=N plays with another seed than 5 (other plays, to look for sources the
// default play does not meet).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

uint64_t gSteadyStateAllocations = 0;  // in the settled frames
uint64_t gSettledFrames = 0;
bool gMeasured = false;

void BM_FactoryAutoplay(benchmark::State& state) {
    pw::Log::SetEcho(false);
    // A folder of this run's own: two runs at once must not share (and rewrite) one save.
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/pw-bench-autoplay-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    pw::Engine engine{pw::EngineConfig{
        .dataDir = dir, .seed = std::getenv("PW_SEED") ? uint64_t(std::atoll(std::getenv("PW_SEED"))) : 5}};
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
    // PW_ALLOC_SAMPLE_RELOADS=0 leaves the reloads out of the samples; PW_ALLOC_SAMPLE_SETTLED=1
    // keeps only the settled frames (from a minute after each reload on).
    uint64_t sampleEvery = 0;
    int sampleFd = -1;
    const bool settledOnly = std::getenv("PW_ALLOC_SAMPLE_SETTLED") && std::getenv("PW_ALLOC_SAMPLE_SETTLED")[0] == '1';
    const bool sampleReloads =
        !settledOnly && (!std::getenv("PW_ALLOC_SAMPLE_RELOADS") || std::getenv("PW_ALLOC_SAMPLE_RELOADS")[0] != '0');
    if (const char* every = std::getenv("PW_ALLOC_SAMPLE")) {
        const char* file = std::getenv("PW_ALLOC_SAMPLE_FILE");
        sampleFd = ::open(file ? file : "alloc-samples.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        sampleEvery = std::strtoull(every, nullptr, 10);
        if (sampleFd >= 0) pw::AllocationCounter::StartSampling(sampleEvery, sampleFd);
        if (!sampleReloads) engine.scene().onBeforeReload = [] { pw::AllocationCounter::StartSampling(0, -1); };
    }
    const size_t objectsBefore = engine.scene().objectCount();
    constexpr int64_t kLevelWarmUp = 60 * 60;  // frames after a reload not counted as "settled"
    int64_t frames = 0, settledFrames = 0, sinceReload = kLevelWarmUp;
    uint64_t reloads = 0, reloadAllocs = 0, settledAllocs = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ensureAutopilot();
        const uint64_t loads = engine.scene().loadCount();
        if (sampleFd >= 0 && settledOnly)
            pw::AllocationCounter::StartSampling(sinceReload >= kLevelWarmUp ? sampleEvery : 0, sampleFd);
        const uint64_t a0 = pw::AllocationCounter::Total();
        engine.RunFrame(kFrame);
        if (engine.scene().loadCount() != loads) {
            ensureAutopilot();  // the new autopilot is part of the reload's cost
            ++reloads;
            if (sampleFd >= 0 && !sampleReloads && !settledOnly)
                pw::AllocationCounter::StartSampling(sampleEvery, sampleFd);
            reloadAllocs += pw::AllocationCounter::Total() - a0;
            sinceReload = 0;
        } else if (++sinceReload > kLevelWarmUp) {
            ++settledFrames;
            settledAllocs += pw::AllocationCounter::Total() - a0;
        }
        ++frames;
    }
    pw::AllocationCounter::StartSampling(0, -1);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const uint64_t allocs = pw::AllocationCounter::Total() - allocBefore;
    const uint64_t mainAllocs = pw::AllocationCounter::ThisThread() - mainBefore;
    gSteadyStateAllocations += settledAllocs;
    gSettledFrames += uint64_t(settledFrames);
    const double n = double(frames ? frames : 1);
    // Divided by the wall clock, not by CPU time: the rate a player's (or a soak's) run would see.
    state.counters["sim_s_per_wall_s"] = double(frames) * kFrame / (wall > 0 ? wall : 1e-9);
    state.counters["allocs_per_frame"] = double(allocs) / n;
    // Frames without a reload, and the reloads on their own.
    state.counters["allocs_per_frame_between_reloads"] =
        double(allocs - reloadAllocs) / double(frames - int64_t(reloads) > 0 ? frames - int64_t(reloads) : 1);
    state.counters["reloads"] = double(reloads);
    state.counters["allocs_per_reload"] = reloads ? double(reloadAllocs) / double(reloads) : 0.;
    state.counters["allocs_per_frame_settled"] = double(settledAllocs) / double(settledFrames ? settledFrames : 1);
    state.counters["main_thread_allocs_per_frame"] = double(mainAllocs) / n;
    state.counters["objects_at_start"] = double(objectsBefore);
    state.counters["objects_at_end"] = double(engine.scene().objectCount());
    gMeasured = frames > 0;
    state.counters["sales"] = double(pw::PlayerController::productsSoldThisRun() - salesBefore);
    engine.Shutdown();
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_FactoryAutoplay)->Arg(300)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!gMeasured) {
        std::fprintf(stderr, "bench_autoplay: the factory was not played (skipped, failed or filtered out)\n");
        return 1;
    }
    if (gSettledFrames == 0) {
        std::fprintf(stderr, "bench_autoplay: no frame of the hour was a minute past a reload\n");
        return 1;
    }
    if (gSteadyStateAllocations != 0) {
        std::fprintf(stderr, "bench_autoplay: %llu heap allocations in the settled frames (%s); the goal is none\n",
                     (unsigned long long)gSteadyStateAllocations,
                     pw::AllocationCounter::CountsMalloc() ? "operator new and malloc" : "operator new only");
        return 1;
    }
    return 0;
}
