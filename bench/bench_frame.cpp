// Frame cost with many tweens, our tween pass against the peer library tweeny on the same work,
// and heap allocations per frame in steady state (counted by the global operator new below).
//
// Read the figures as ratios from one run, at each tween count (1k to 256k): items_per_second of
// BM_TweensPass (transform tweens) against BM_TweenyTransforms and against BM_FloorTransforms (a
// plain loop over arrays doing the same ease and write), and of BM_TweensValues (values written
// into an array by a setter, no transforms) and BM_TweensValuesAt (the same stored into a place)
// against BM_TweenyValues and BM_FloorValues (the setter form also against BM_FloorValuesSetter,
// the same loop calling a setter per value). BM_TweensValuesMixed is the setter form with setters
// of two types side by side, which the pass cannot take as one run of a type.
#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>  // Debian installs it under tweeny/

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "../tests/support/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Tweens.h"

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

// Tween counts for the per-tween cost curve: it should stay flat from a thousand tweens to a
// quarter million (the largest working set no longer fits the core's own caches).
void TweenCounts(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 65536, 262144}) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

// Every benchmark below moves n properties with an endless yoyo, OutQuad, durations of 1 to
// 1.6 s, after a second of warm-up frames. Transform tweens: a local move and a scale per
// object (n / 2 objects). Value tweens: one Vec3 per tween written into an array.
int ObjectsFor(int tweens) { return (tweens + 1) / 2; }

// (b) Our tween pass alone on transform tweens: the clock is advanced by hand.
void BM_TweensPass(benchmark::State& state) {
    const int n = int(state.range(0));
    Engine engine(BenchConfig());
    Tweens& tweens = Tweens::Get();
    for (int i = 0; i < ObjectsFor(n); ++i) {
        SceneObject* o = engine.scene().Create({.name = "Crate", .localPosition = Home(i)});
        tweens.LocalMove(o, Home(i) + Vec3(0, 1, 0), Duration(i)).Loops(-1, LoopType::Yoyo);
        if (2 * i + 1 < n) tweens.Scale(o, 1.5f, Duration(i + 3)).Loops(-1, LoopType::Yoyo);
    }
    engine.Step(60, kDt);
    TimeState& time = engine.time();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        time.time += kDt;
        time.unscaledTime += kDt;
        tweens.Update(kDt, kDt);
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_TweensPass)->Apply(TweenCounts);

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
    if (p.scale)
        p.object->transform().SetLocalScale(value);
    else
        p.object->transform().SetLocalPosition(value);
}

void BM_TweenyTransforms(benchmark::State& state) {
    const int n = int(state.range(0));
    Engine engine(BenchConfig());
    std::vector<PeerTween> peers;
    peers.reserve(size_t(n));
    for (int i = 0; i < ObjectsFor(n); ++i) {
        SceneObject* o = engine.scene().Create({.name = "Crate", .localPosition = Home(i)});
        peers.push_back({MakeTweeny(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i)), o, kDt / Duration(i), false});
        if (2 * i + 1 < n)
            peers.push_back({MakeTweeny(Vec3(1.f), Vec3(1.5f), Duration(i + 3)), o, kDt / Duration(i + 3), true});
    }
    for (int f = 0; f < 60; ++f)
        for (PeerTween& p : peers) StepPeer(p);
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state)
        for (PeerTween& p : peers) StepPeer(p);
    ReportAllocations(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_TweenyTransforms)->Apply(TweenCounts);

// The floor: a plain loop over arrays doing the same yoyo, the same ease and the same write,
// with none of a tween system's bookkeeping (no handles, no liveness, no options).
struct FloorArrays {
    std::vector<Vec3> from, to;
    std::vector<float> invDuration, elapsed;

    void Add(Vec3 a, Vec3 b, float seconds) {
        from.push_back(a);
        to.push_back(b);
        invDuration.push_back(1.f / seconds);
        elapsed.push_back(0.f);
    }
    // The eased fraction of tween i after this frame.
    float Step(size_t i, float dt) {
        const float e = elapsed[i] + dt;
        elapsed[i] = e;
        const float cycles = e * invDuration[i];
        const int k = int(cycles);
        float f = cycles - float(k);
        if (k & 1) f = 1.f - f;
        const float u = 1.f - f;
        return 1.f - u * u;  // OutQuad
    }
};

void BM_FloorTransforms(benchmark::State& state) {
    const int n = int(state.range(0));
    Engine engine(BenchConfig());
    FloorArrays a;
    std::vector<Transform*> targets;
    std::vector<uint8_t> isScale;
    for (int i = 0; i < ObjectsFor(n); ++i) {
        SceneObject* o = engine.scene().Create({.name = "Crate", .localPosition = Home(i)});
        a.Add(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i));
        targets.push_back(&o->transform());
        isScale.push_back(0);
        if (2 * i + 1 < n) {
            a.Add(Vec3(1.f), Vec3(1.5f), Duration(i + 3));
            targets.push_back(&o->transform());
            isScale.push_back(1);
        }
    }
    auto frame = [&] {
        for (size_t i = 0; i < targets.size(); ++i) {
            const float s = a.Step(i, kDt);
            const Vec3 v = a.from[i] + (a.to[i] - a.from[i]) * s;
            if (isScale[i])
                targets[i]->SetLocalScale(v);
            else
                targets[i]->SetLocalPosition(v);
        }
    };
    for (int f = 0; f < 60; ++f) frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_FloorTransforms)->Apply(TweenCounts);

// Value tweens into a plain array: the cost of the tween machinery without transforms, each
// tween storing through a setter or (`byPlace`) into its array slot directly, with no setter call.
// With `mixed`, neighbouring tweens have setters of two different types (as tweens made at
// different places in the code are), so no two in a row share a setter's loop.
void RunValueTweens(benchmark::State& state, bool byPlace, bool mixed = false) {
    const int n = int(state.range(0));
    Engine engine(BenchConfig());
    Tweens& tweens = Tweens::Get();
    std::vector<Vec3> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Vec3* slot = &out[size_t(i)];
        const Vec3 from = Home(i), to = Home(i) + Vec3(0, 1, 0);
        if (byPlace)
            tweens.Vec3To(from, to, Duration(i), slot).Loops(-1, LoopType::Yoyo);
        else if (mixed && i % 2)
            tweens.Vec3To(from, to, Duration(i), [slot](const Vec3& v) { *slot = v; }).Loops(-1, LoopType::Yoyo);
        else
            tweens.Vec3To(from, to, Duration(i), [slot](Vec3 v) { *slot = v; }).Loops(-1, LoopType::Yoyo);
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
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
void BM_TweensValues(benchmark::State& state) { RunValueTweens(state, false); }
BENCHMARK(BM_TweensValues)->Apply(TweenCounts);
void BM_TweensValuesAt(benchmark::State& state) { RunValueTweens(state, true); }
BENCHMARK(BM_TweensValuesAt)->Apply(TweenCounts);
void BM_TweensValuesMixed(benchmark::State& state) { RunValueTweens(state, false, true); }
BENCHMARK(BM_TweensValuesMixed)->Apply(TweenCounts);

void BM_TweenyValues(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Vec3> out(static_cast<size_t>(n));
    std::vector<Tweeny3> peers;
    std::vector<float> steps;
    peers.reserve(size_t(n));
    steps.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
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
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_TweenyValues)->Apply(TweenCounts);

void BM_FloorValues(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Vec3> out(static_cast<size_t>(n));
    FloorArrays a;
    for (int i = 0; i < n; ++i) a.Add(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i));
    auto frame = [&] {
        for (size_t i = 0; i < out.size(); ++i) {
            const float s = a.Step(i, kDt);
            out[i] = a.from[i] + (a.to[i] - a.from[i]) * s;
        }
        benchmark::ClobberMemory();
    };
    for (int f = 0; f < 60; ++f) frame();
    for (auto _ : state) frame();
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_FloorValues)->Apply(TweenCounts);

// The floor of the setter form: the same plain loop, handing each value to its own setter, held
// in a callable of the size the tween system stores, with one indirect call per value. Read
// BM_TweensValues against both floors: against BM_FloorValues for the whole price of the setter
// form, against this one for what a loop of stored setters costs anyway. (The pass itself makes
// one indirect call per run of setters of one type, so it can come closer to the plain floor.)
void BM_FloorValuesSetter(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Vec3> out(static_cast<size_t>(n));
    FloorArrays a;
    std::vector<TweenFn<void(const void*)>> setters;
    setters.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        a.Add(Home(i), Home(i) + Vec3(0, 1, 0), Duration(i));
        Vec3* slot = &out[size_t(i)];
        setters.emplace_back([slot](const void* v) { *slot = *static_cast<const Vec3*>(v); });
    }
    auto frame = [&] {
        for (size_t i = 0; i < setters.size(); ++i) {
            const float s = a.Step(i, kDt);
            const Vec3 v = a.from[i] + (a.to[i] - a.from[i]) * s;
            setters[i](&v);
        }
        benchmark::ClobberMemory();
    };
    for (int f = 0; f < 60; ++f) frame();
    for (auto _ : state) frame();
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_FloorValuesSetter)->Apply(TweenCounts);

// (c) Creating tweens in steady state: 1,000 short moves with a small completion callback per
// frame, each completing and returning its record to the pool.
void BM_CreateInSteadyState(benchmark::State& state) {
    Engine engine(BenchConfig());
    Tweens& tweens = Tweens::Get();
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 1000; ++i)
        objects.push_back(engine.scene().Create({.name = "Piece", .localPosition = Home(i)}));
    int completed = 0;
    auto frame = [&] {
        for (size_t i = 0; i < objects.size(); ++i)
            tweens.Move(objects[i], Home(int(i)) + Vec3(0, 2, 0), 0.f).OnComplete([&completed, i] {
                completed += int(i & 1);
            });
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
