// Physics and navigation on a floor the size of the factory: 48 machines (solid boxes), 48 zones
// (trigger boxes), a worker (controller and trigger volume) walking a loop through them, and
// customers walking between two desks. Reports simulated seconds per wall second and heap
// allocations per frame in the steady state (which must be zero).
//
// BM_PlainBox2DFloor is the peer: the same bodies in a bare Box2D world, moved the same way, with
// sensor contacts standing in for trigger reports. BM_FactoryFloorFrame / BM_PlainBox2DFloor with
// the same arguments is the overhead of the engine's physics layer (and of its frame) over Box2D
// itself; with customers on paths (second argument 0) the engine also pays for navigation, which
// the peer does not do.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "../tests/support/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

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

// Walks a rigid body to and fro along a lane by setting its velocity each fixed step, as the
// bare Box2D peer moves its customers.
class LaneWalker final : public Component {
public:
    Vec3 a{0.f}, b{0.f};
    void FixedUpdate() override {
        auto* rb = GetComponent<Rigidbody>();
        if (!rb) return;
        const Vec3 target = toB_ ? b : a;
        Vec3 d = target - transform().position();
        d.y = 0;
        const float len = glm::length(d);
        if (len <= 0.05f) toB_ = !toB_;
        rb->velocity = len > 0 ? d / len * 3.f : Vec3(0.f);
    }

private:
    bool toB_ = true;
};
PW_COMPONENT(LaneWalker);

// Customer c's lane runs along the row of zones in front of machine row c % 6 (clear of the
// machines), from one side of the floor to the other.
Vec3 LaneStart(int c) { return {-16.f, 0.f, float(c % 6) * 4.f - 8.5f}; }
Vec3 LaneEnd(int c) { return {16.f, 0.f, float(c % 6) * 4.f - 8.5f}; }

enum class Customers { OnPaths, AlongLanes };

void BuildFloor(Scene& s, int customers, Customers how = Customers::OnPaths) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 6; ++j) {
            const Vec3 at(float(i) * 4.f - 14.f, 0.f, float(j) * 4.f - 10.f);
            SceneObject* machine = s.Create({.name = "Machine", .localPosition = at});
            machine->AddComponent<BoxCollider>()->size = {1.5f, 2.f, 1.5f};
            SceneObject* zone =
                s.Create({.name = "Zone", .parent = &machine->transform(), .localPosition = {0, 0, 1.5f}});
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
    for (int c = 0; c < customers && how == Customers::AlongLanes; ++c) {
        SceneObject* o = s.Create({.name = "Customer", .localPosition = LaneStart(c)});
        auto* rb = o->AddComponent<Rigidbody>();
        rb->useGravity = false;
        o->AddComponent<SphereCollider>()->radius = 0.4f;
        auto* walker = o->AddComponent<LaneWalker>();
        walker->a = LaneStart(c);
        walker->b = LaneEnd(c);
    }
    for (int c = 0; c < customers && how == Customers::OnPaths; ++c) {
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

// One frame with one fixed step: the physics step, trigger reports and the customers' walk.
// Arguments: customers, and how they walk: 0 on paths (NavAgent: path searches, turning, moved
// through the transform), 1 as rigid bodies along lanes, moved by velocity as the peer moves them.
void BM_FactoryFloorFrame(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine{EngineConfig{.dataDir = "/tmp/pw-bench-physics"}};
    BuildFloor(engine.scene(), int(state.range(0)), state.range(1) ? Customers::AlongLanes : Customers::OnPaths);
    engine.Step(600, 0.02f);  // warm up: every path, pair and buffer has been seen once
    const uint64_t before = pw::AllocationCounter::Total();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine.Step(1, 0.02f);
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t allocs = pw::AllocationCounter::Total() - before;
    state.counters["allocs/frame"] = double(allocs) / double(std::max<int64_t>(frames, 1));
    state.counters["sim s per wall s"] = wall > 0 ? double(frames) * 0.02 / wall : 0.0;
}
BENCHMARK(BM_FactoryFloorFrame)->Args({0, 0})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMicrosecond);

// Counts sensor contacts as they begin and end, as a bare game would for its zones.
class SensorCounter final : public b2ContactListener {
public:
    void BeginContact(b2Contact* c) override { enters += c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor(); }
    void EndContact(b2Contact* c) override { exits += c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor(); }
    int64_t enters = 0, exits = 0;
};

// The floor of BuildFloor in a bare Box2D world (x = world x, y = world z): static machines and
// sensor zones, the worker as a heavy dynamic circle with a sensor circle, customers as dynamic
// circles moved by velocity. Arguments: customers, and their walk: 0 straight across the floor
// from the engine's path ends, passing through the machines (the engine walks around them on
// paths instead), 1 along the same lanes as the engine's rigid-body customers. Each step sets
// velocities, steps, reads the moved bodies back and walks the touching sensor contacts (the
// "stay" reports).
void BM_PlainBox2DFloor(benchmark::State& state) {
    const int customers = int(state.range(0));
    const bool lanes = state.range(1) != 0;
    constexpr float dt = 0.02f;
    b2World world(b2Vec2(0, 0));
    world.SetAllowSleeping(true);
    SensorCounter counter;
    world.SetContactListener(&counter);
    constexpr uint16 kMachine = 1, kZone = 2, kWorker = 4, kCustomer = 8;
    auto addStatic = [&](float x, float z, float hx, float hz, bool sensor, uint16 category) {
        b2BodyDef bd;
        bd.position.Set(x, z);
        b2Body* b = world.CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(hx, hz);
        if (sensor) box.m_radius = 0.f;
        b2FixtureDef fd;
        fd.shape = &box;
        fd.isSensor = sensor;
        fd.friction = 0.f;
        fd.filter.categoryBits = category;
        b->CreateFixture(&fd);
    };
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x = float(i) * 4.f - 14.f, z = float(j) * 4.f - 10.f;
            addStatic(x, z, 0.75f, 0.75f, false, kMachine);
            addStatic(x, z + 1.5f, 1.f, 0.6f, true, kZone);
        }
    auto addMover = [&](float x, float z, float radius, float mass, uint16 category, uint16 mask, float sensorRadius) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.fixedRotation = true;
        bd.position.Set(x, z);
        b2Body* b = world.CreateBody(&bd);
        b2CircleShape circle;
        circle.m_radius = radius;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.density = 1.f;
        fd.friction = 0.f;
        fd.filter.categoryBits = category;
        fd.filter.maskBits = mask;
        b->CreateFixture(&fd);
        if (sensorRadius > 0) {
            circle.m_radius = sensorRadius;
            fd.isSensor = true;
            fd.density = 0.f;
            b->CreateFixture(&fd);
        }
        b2MassData md;
        md.mass = mass;
        md.center.SetZero();
        md.I = 0;
        b->SetMassData(&md);
        return b;
    };
    b2Body* worker = addMover(0.f, -2.f, 0.4f, 1000.f, kWorker, 0xFFFF, 0.6f);
    struct Walker {
        b2Body* body;
        b2Vec2 a, b;
        bool toB;
    };
    std::vector<Walker> walkers;
    for (int c = 0; c < customers; ++c) {
        if (lanes) {
            const b2Vec2 a(LaneStart(c).x, LaneStart(c).z), b(LaneEnd(c).x, LaneEnd(c).z);
            walkers.push_back({addMover(a.x, a.y, 0.4f, 1.f, kCustomer, 0xFFFF, 0.f), a, b, true});
        } else {
            const b2Vec2 a(-16.f, float(c) * 2.f - 6.f), b(16.f, 6.f - float(c) * 2.f);
            walkers.push_back({addMover(a.x, a.y, 0.4f, 1.f, kCustomer, uint16(0xFFFF & ~kMachine), 0.f), a, b, true});
        }
    }
    std::vector<b2Vec2> readBack(walkers.size() + 1);
    float angle = 0;
    int64_t stays = 0;
    auto step = [&] {
        angle += 0.01f;
        worker->SetLinearVelocity(0.1f / dt * b2Vec2(std::cos(angle), std::sin(angle)));
        for (Walker& w : walkers) {
            const b2Vec2 target = w.toB ? w.b : w.a;
            b2Vec2 d = target - w.body->GetPosition();
            const float len = d.Normalize();
            if (len <= 0.05f) w.toB = !w.toB;
            w.body->SetLinearVelocity(3.f * d);
        }
        world.Step(dt, 8, 3);
        readBack[0] = worker->GetPosition();
        worker->SetLinearVelocity(b2Vec2(0, 0));
        for (size_t i = 0; i < walkers.size(); ++i) readBack[i + 1] = walkers[i].body->GetPosition();
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
            if (c->IsTouching() && (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor())) ++stays;
    };
    for (int i = 0; i < 600; ++i) step();  // the same warm-up as the engine's floor
    const uint64_t before = pw::AllocationCounter::Total();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step();
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(readBack.data());
    benchmark::DoNotOptimize(stays);
    state.counters["allocs/frame"] =
        double(pw::AllocationCounter::Total() - before) / double(std::max<int64_t>(frames, 1));
    state.counters["sim s per wall s"] = wall > 0 ? double(frames) * dt / wall : 0.0;
    state.counters["sensor events"] = double(counter.enters + counter.exits);
}
BENCHMARK(BM_PlainBox2DFloor)->Args({0, 0})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMicrosecond);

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
