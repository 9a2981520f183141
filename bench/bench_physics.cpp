// Physics and navigation on a floor the size of the factory: 48 machines (solid boxes), 48 zones
// (trigger boxes), a worker (controller and trigger volume) walking a loop through them, and
// customers walking between two desks. Reports simulated seconds per wall second and heap
// allocations per frame in the steady state (which must be zero).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "../tests/support/AllocationCounter.h"

namespace pw {
namespace {

// Walks a circle of the floor through the machines and zones.
class LoopWalker final : public Component {
public:
    void FixedUpdate() override {
        angle_ += 0.01f;
        if (auto* cc = GetComponent<CharacterController>())
            cc->Move(Vec3(std::cos(angle_), 0.f, std::sin(angle_)) * 0.1f);
    }
    void OnTriggerStay(Collider&) override { ++stays; }
    int stays = 0;

private:
    float angle_ = 0;
};
PW_COMPONENT(LoopWalker);

// Walks between two desks, asking for a new path at each end.
class Commuter final : public Component {
public:
    Vec3 a{0.f}, b{0.f};
    void Update() override {
        auto* agent = GetComponent<NavAgent>();
        if (!agent || agent->pathPending()) return;
        if (!agent->hasPath() || agent->remainingDistance() <= 0.05f) {
            toB_ = !toB_;
            agent->SetDestination(toB_ ? b : a);
        }
    }

private:
    bool toB_ = false;
};
PW_COMPONENT(Commuter);

void BuildFloor(Scene& s, int customers) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 6; ++j) {
            const Vec3 at(float(i) * 4.f - 14.f, 0.f, float(j) * 4.f - 10.f);
            SceneObject* machine = s.Create({.name = "Machine", .localPosition = at});
            machine->AddComponent<BoxCollider>()->size = {1.5f, 2.f, 1.5f};
            SceneObject* zone = s.Create({.name = "Zone", .parent = &machine->transform(), .localPosition = {0, 0, 1.5f}});
            auto* z = zone->AddComponent<BoxCollider>();
            z->isTrigger = true;
            z->size = {2.f, 0.1f, 1.2f};
        }
    }
    SceneObject* worker = s.Create({.name = "Worker", .localPosition = {0, 0, -2}});
    worker->AddComponent<CharacterController>()->radius = 0.4f;
    auto* volume = worker->AddComponent<SphereCollider>();
    volume->isTrigger = true;
    volume->radius = 0.6f;
    worker->AddComponent<LoopWalker>();
    for (int c = 0; c < customers; ++c) {
        SceneObject* o = s.Create({.name = "Customer", .localPosition = {-16.f, 0, float(c) * 2.f - 6.f}});
        auto* agent = o->AddComponent<NavAgent>();
        agent->speed = 3.f;
        agent->radius = 0.4f;
        o->AddComponent<CapsuleCollider>()->radius = 0.4f;
        auto* commuter = o->AddComponent<Commuter>();
        commuter->a = o->transform().position();
        commuter->b = Vec3(16.f, 0, 6.f - float(c) * 2.f);
    }
}

// One frame with one fixed step: the physics step, trigger reports and the agents' walk.
void BM_FactoryFloorFrame(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine{EngineConfig{.dataDir = "/tmp/pw-bench-physics"}};
    BuildFloor(engine.scene(), int(state.range(0)));
    engine.Step(600, 0.02f);  // warm up: every path, pair and buffer has been seen once
    const uint64_t before = pw::AllocationCounter::Total();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.Step(1, 0.02f);
        ++frames;
    }
    const uint64_t allocs = pw::AllocationCounter::Total() - before;
    state.counters["allocs/frame"] = double(allocs) / double(std::max<int64_t>(frames, 1));
    state.counters["sim s per wall s"] =
        benchmark::Counter(double(frames) * 0.02, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FactoryFloorFrame)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

// A path across the whole floor, with the grid already built.
void BM_CalculatePathAcrossFloor(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine{EngineConfig{.dataDir = "/tmp/pw-bench-physics"}};
    BuildFloor(engine.scene(), 0);
    engine.Step(1, 0.02f);
    NavPath path;
    Navigation::CalculatePath({-16, 0, -12}, {16, 0, 12}, 0.4f, path);
    for (auto _ : state) {
        Navigation::CalculatePath({-16, 0, -12}, {16, 0, 12}, 0.4f, path);
        benchmark::DoNotOptimize(path.corners.data());
    }
    state.counters["corners"] = double(path.corners.size());
}
BENCHMARK(BM_CalculatePathAcrossFloor)->Unit(benchmark::kMicrosecond);

// Raycasts of the kind a pointer pick makes, against the same floor.
void BM_Raycast(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine{EngineConfig{.dataDir = "/tmp/pw-bench-physics"}};
    BuildFloor(engine.scene(), 0);
    engine.Step(1, 0.02f);
    RaycastHit hit;
    int hits = 0;
    for (auto _ : state) hits += Physics::Raycast({0, 20, -25}, {0.2f, -1, 1}, 500.f, kAllLayers, &hit);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pw

BENCHMARK_MAIN();
