// Particle cost, to read against the 16.7 ms of a 60 fps frame:
//
//   BM_ParticleUpdate/N   the simulation of N live particles (gravity, drag, spin, ageing, deaths
//                         and the births that keep N alive) for one frame. Counter: heap
//                         allocations per frame (expected 0).
//   BM_ParticleFrameGl/N  a whole offscreen frame of a small scene with N particles in both
//                         materials against the same frame without them. Counters: draw calls
//                         with and without particles (one more per material in use).
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/support/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Particles.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/Window.h"

namespace {
using namespace pw;

constexpr int kWidth = 540, kHeight = 960;
constexpr float kFrame = 1.f / 60.f;

// A fountain that keeps about `live` particles alive: rate x lifetime.
ParticleEmitter* Fountain(Engine& engine, int live, const char* material, Vec3 at) {
    auto* e = engine.scene().Create({.name = "Fountain", .localPosition = at})->AddComponent<ParticleEmitter>();
    e->lifetime = {1.f, 1.f};
    e->rate = float(live);
    e->speed = {2.f, 5.f};
    e->spread = 40.f;
    e->gravity = 9.f;
    e->drag = 0.5f;
    e->spin = 360.f;
    e->sizeStart = 0.3f;
    e->sizeEnd = 0.1f;
    e->material = material;
    e->shape = "spark";
    e->Awake();
    e->Play();
    return e;
}

void BM_ParticleUpdate(benchmark::State& state) {
    Engine engine{EngineConfig{.dataDir = "/tmp/printworks-bench-particles"}};
    Fountain(engine, int(state.range(0)), "alpha", Vec3(0.f));
    ParticleWorld& w = engine.System<ParticleWorld>();
    for (int i = 0; i < 90; ++i) w.Update(kFrame, kFrame);  // reach the steady count
    const uint64_t before = AllocationCounter::Total();
    for (auto _ : state) {
        w.Update(kFrame, kFrame);
        benchmark::DoNotOptimize(w.count());
    }
    state.counters["live"] = double(w.count());
    state.counters["allocs_per_frame"] = double(AllocationCounter::Total() - before) / double(state.iterations());
}
BENCHMARK(BM_ParticleUpdate)->Arg(512)->Arg(4000)->Unit(benchmark::kMicrosecond);

Window* BenchWindow(std::string& error) {
    static std::string why;
    static Window* window = Window::Open({.width = kWidth, .height = kHeight, .forceOffscreen = true}, &why).release();
    error = why;
    return window;
}

void BM_ParticleFrameGl(benchmark::State& state) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Screen::Set(kWidth, kHeight, 320);
    {
        Engine engine{EngineConfig{.dataDir = "/tmp/printworks-bench-particles"}};
        SceneObject* floor = engine.scene().Create({.name = "Floor", .localScale = {20, 1, 20}});
        auto* r = floor->AddComponent<MeshRenderer>();
        r->SetMesh("plane");
        r->SetMaterials({"Floor"});
        SceneObject* c = engine.scene().Create({.name = "Camera", .localPosition = {0, 8, -10}, .tag = "MainCamera"});
        c->transform().LookAt({0, 1, 0});
        c->AddComponent<Camera>()->fieldOfView = 50;
        GlRenderer renderer;
        if (!renderer.Init(&error)) {
            state.SkipWithError(error.c_str());
            Screen::Reset();
            return;
        }
        RenderTexture target;
        target.Create(kWidth, kHeight);
        renderer.RenderFrame(engine.System<RenderWorld>(), kWidth, kHeight, &target);
        const int callsWithout = renderer.stats().drawCalls;
        const int n = int(state.range(0));
        Fountain(engine, n / 2, "alpha", {-2, 0, 0});
        Fountain(engine, n / 2, "glow", {2, 0, 0});
        ParticleWorld& w = engine.System<ParticleWorld>();
        for (int i = 0; i < 90; ++i) w.Update(kFrame, kFrame);
        renderer.RenderFrame(engine.System<RenderWorld>(), kWidth, kHeight, &target);
        renderer.Finish();
        const uint64_t before = AllocationCounter::Total();
        for (auto _ : state) {
            w.Update(kFrame, kFrame);
            renderer.RenderFrame(engine.System<RenderWorld>(), kWidth, kHeight, &target);
            renderer.Finish();
        }
        state.counters["live"] = double(w.count());
        state.counters["draw_calls_without"] = double(callsWithout);
        state.counters["draw_calls_with"] = double(renderer.stats().drawCalls);
        state.counters["allocs_per_frame"] = double(AllocationCounter::Total() - before) / double(state.iterations());
    }
    Screen::Reset();
}
BENCHMARK(BM_ParticleFrameGl)->Arg(0)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
