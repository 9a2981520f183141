// Frame cost with many tweens, our tween pass against the peer library tweeny on the same work,
// and heap allocations per frame in steady state (counted by the global operator new below).
//
// Read the figures as ratios from one run: items_per_second of BM_TweensPass against
// BM_TweenyTransforms (both tween 10,000 transform properties per iteration), and of
// BM_TweensValues against BM_TweenyValues (values written into an array, no transforms).
#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>  // Debian installs it under tweeny/

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/Engine.h"
#include "platform/Tweens.h"
#include "../tests/support/AllocationCounter.h"

namespace {
using namespace pw;

constexpr int kObjects = 5000;
constexpr int kTweens = 2 * kObjects;  // one move and one scale per object
constexpr float kDt = 1.f / 60.f;

EngineConfig BenchConfig() { return EngineConfig{.dataDir = "/tmp/printworks-bench-frame"}; }

Vec3 Home(int i) { return {float(i % 100), 0.f, float(i / 100)}; }
float Duration(int i) { return 1.f + 0.1f * float(i % 7); }

// 5,000 objects, each with an endless yoyo move and scale; a second of frames so every tween
// has started and every pool and list has reached its steady size.
std::vector<SceneObject*> Populate(Engine& engine) {
    std::vector<SceneObject*> objects;
    objects.reserve(kObjects);
    Tweens& tweens = Tweens::Get();
    for (int i = 0; i < kObjects; ++i) {
        SceneObject* o = engine.scene().Create({.name = "Crate", .localPosition = Home(i)});
        objects.push_back(o);
        tweens.LocalMove(o, Home(i) + Vec3(0, 1, 0), Duration(i)).Loops(-1, LoopType::Yoyo);
        tweens.Scale(o, 1.5f, Duration(i + 3)).Loops(-1, LoopType::Yoyo);
    }
    engine.Step(60, kDt);
    return objects;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(pw::AllocationCounter::Total() - before), benchmark::Counter::kAvgIterations);
}

// (a) One whole engine frame.
void BM_EngineFrame(benchmark::State& state) {
    Engine engine(BenchConfig());
    Populate(engine);
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) engine.RunFrame(kDt);
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTweens);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

// (b) The tween pass alone, on the same scene: the clock is advanced by hand.
void BM_TweensPass(benchmark::State& state) {
    Engine engine(BenchConfig());
    Populate(engine);
    Tweens& tweens = Tweens::Get();
    TimeState& time = engine.time();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        time.time += kDt;
        time.unscaledTime += kDt;
        tweens.Update(kDt, kDt);
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTweens);
}
BENCHMARK(BM_TweensPass)->Unit(benchmark::kMicrosecond);

// The same motions with tweeny: one three-float tween per property, stepped by the frame's
// fraction, turned round at either end, written to the transform.
using Tweeny3 = tweeny::tween<float, float, float>;
struct PeerTween {
    Tweeny3 tween;
    SceneObject* object;
    float step;  // progress per frame, signed by direction
    bool scale;
};

Tweeny3 MakeTweeny(Vec3 from, Vec3 to, float seconds) {
    return tweeny::from(from.x, from.y, from.z)
        .to(to.x, to.y, to.z)
        .during(uint32_t(seconds * 1000.f))
        .via(tweeny::easing::quadraticOut);
}

void StepPeer(PeerTween& p) {
    const auto& v = p.tween.step(p.step);
    const float progress = p.tween.progress();
    if ((p.step > 0 && progress >= 1.f) || (p.step < 0 && progress <= 0.f)) p.step = -p.step;
    const Vec3 value(v[0], v[1], v[2]);
    if (p.scale) p.object->transform().SetLocalScale(value);
    else p.object->transform().SetLocalPosition(value);
}

void BM_TweenyTransforms(benchmark::State& state) {
    Engine engine(BenchConfig());
    std::vector<PeerTween> peers;
    peers.reserve(kTweens);
    for (int i = 0; i < kObjects; ++i) {
        SceneObject* o = engine.scene().Create({.name = "Crate", .localPosition = Home(i)});
        peers.push_back({MakeTweeny(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i)), o, kDt / Duration(i), false});
        peers.push_back({MakeTweeny(Vec3(1.f), Vec3(1.5f), Duration(i + 3)), o, kDt / Duration(i + 3), true});
    }
    for (int f = 0; f < 60; ++f)
        for (PeerTween& p : peers) StepPeer(p);
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state)
        for (PeerTween& p : peers) StepPeer(p);
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTweens);
}
BENCHMARK(BM_TweenyTransforms)->Unit(benchmark::kMicrosecond);

// Value tweens into a plain array: the cost of the tween machinery without transforms.
void BM_TweensValues(benchmark::State& state) {
    Engine engine(BenchConfig());
    Tweens& tweens = Tweens::Get();
    std::vector<Vec3> out(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        Vec3* slot = &out[size_t(i)];
        tweens.Vec3To(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i), [slot](Vec3 v) { *slot = v; })
            .Loops(-1, LoopType::Yoyo);
    }
    engine.Step(60, kDt);
    TimeState& time = engine.time();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        time.time += kDt;
        time.unscaledTime += kDt;
        tweens.Update(kDt, kDt);
    }
    benchmark::DoNotOptimize(out.data());
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTweens);
}
BENCHMARK(BM_TweensValues)->Unit(benchmark::kMicrosecond);

void BM_TweenyValues(benchmark::State& state) {
    std::vector<Vec3> out(kTweens);
    std::vector<Tweeny3> peers;
    std::vector<float> steps;
    peers.reserve(kTweens);
    steps.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        peers.push_back(MakeTweeny(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i)));
        steps.push_back(kDt / Duration(i));
    }
    auto frame = [&] {
        for (size_t i = 0; i < peers.size(); ++i) {
            const auto& v = peers[i].step(steps[i]);
            const float progress = peers[i].progress();
            if ((steps[i] > 0 && progress >= 1.f) || (steps[i] < 0 && progress <= 0.f)) steps[i] = -steps[i];
            out[i] = Vec3(v[0], v[1], v[2]);
        }
    };
    for (int f = 0; f < 60; ++f) frame();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) frame();
    benchmark::DoNotOptimize(out.data());
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTweens);
}
BENCHMARK(BM_TweenyValues)->Unit(benchmark::kMicrosecond);

// (c) Creating tweens in steady state: 1,000 short moves with a small completion callback per
// frame, each completing and returning its record to the pool.
void BM_CreateInSteadyState(benchmark::State& state) {
    Engine engine(BenchConfig());
    Tweens& tweens = Tweens::Get();
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 1000; ++i) objects.push_back(engine.scene().Create({.name = "Piece", .localPosition = Home(i)}));
    int completed = 0;
    auto frame = [&] {
        for (size_t i = 0; i < objects.size(); ++i)
            tweens.Move(objects[i], Home(int(i)) + Vec3(0, 2, 0), 0.f).OnComplete([&completed, i] { completed += int(i & 1); });
        engine.RunFrame(kDt);
    };
    for (int f = 0; f < 10; ++f) frame();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) frame();
    benchmark::DoNotOptimize(completed);
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_CreateInSteadyState)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
