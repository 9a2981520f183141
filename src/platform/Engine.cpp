/*
 * Builds the engine systems from a table filled by registration, then drives the scene, the
 * sequences and those systems through each frame. Registration has to come before the Engine is
 * constructed, because the constructor reads the table once. RunFrame first writes the shared
 * TimeState, and the Time accessors at the end read it back through the single running engine.
 * Scene loads and reloads notify the systems in the same sorted order as the frame hooks.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace pw {
namespace {
Engine* gEngine = nullptr;

struct SystemEntry {
    int order;
    EngineSystem* (*create)(Engine&);
};
// A function-local static, so the table exists on first use even when registrations run during
// static initialization of other source files.
std::vector<SystemEntry>& SystemTable() {
    static std::vector<SystemEntry> t;
    return t;
}

std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/printworks";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/printworks";
    return "printworks-data";
}
}  // namespace

// The returned index becomes the type's slot, which Engine::System uses to index systems_; the
// table must therefore never be reordered.
int detail::RegisterSystem(int order, EngineSystem* (*create)(Engine&)) {
    SystemTable().push_back({order, create});
    return int(SystemTable().size()) - 1;
}

Sequences& CurrentSequences() { return Engine::Get().sequences(); }

Engine& Engine::Get() {
    PW_ASSERT(gEngine && "no engine is running");
    return *gEngine;
}
Engine* Engine::TryGet() { return gEngine; }

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
    PW_ASSERT(!gEngine && "only one engine at a time");
    // Set before the scene and systems are created, so their constructors can already call
    // Engine::Get.
    gEngine = this;
    dataDir_ = config_.dataDir.empty() ? DefaultDataDir() : config_.dataDir;
    Random::Seed(config_.seed);
    scene_ = std::make_unique<Scene>();
    auto& table = SystemTable();
    systems_.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) systems_[i].reset(table[i].create(*this));
    std::vector<size_t> order(table.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, not systems_, to keep slots valid. Registered orders 20, 10, 10 give the hook
    // sequence 1, 2, 0; ties keep registration order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return table[a].order < table[b].order; });
    for (size_t i : order) ordered_.push_back(systems_[i].get());
}

// Systems shut down while the scene still exists, and gEngine is cleared last so that destructors
// can still reach the engine.
Engine::~Engine() {
    Shutdown();
    scene_->Clear();
    sequences_.Clear();
    scene_.reset();
    systems_.clear();
    gEngine = nullptr;
}

void Engine::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    for (auto* s : ordered_) s->Shutdown();
}

LoadResult Engine::LoadScene(const std::string& path) {
    LoadResult r = scene_->LoadFile(path);
    if (r)
        for (auto* s : ordered_) s->AfterSceneLoad();
    return r;
}

LoadResult Engine::LoadSceneText(std::string_view json, const std::string& name) {
    LoadResult r = scene_->LoadText(json, name);
    if (r)
        for (auto* s : ordered_) s->AfterSceneLoad();
    return r;
}

void Engine::ReloadNow() {
    for (auto* s : ordered_) s->BeforeSceneReload();
    LoadResult r = scene_->Reload();
    // Runs even when the reload failed.
    sequences_.DropDead();
    if (!r) {
        Log::Error(r.error);
        return;
    }
    for (auto* s : ordered_) s->AfterSceneLoad();
}

void Engine::RunFrame(float dt) {
    if (dt < 0) dt = 0;
    TimeState& t = time_;
    t.unscaledDeltaTime = dt;
    t.deltaTime = dt * t.timeScale;
    t.unscaledTime += dt;
    t.realtime += dt;
    for (auto* s : ordered_) s->BeginFrame();

    t.fixedAccumulator += t.deltaTime;
    int steps = 0;
    const float frameDelta = t.deltaTime;
    // With a 0.02 step, 0.05 accumulated runs two steps and carries 0.01 into the next frame. The
    // small tolerance keeps float rounding from postponing a step that is due.
    while (t.fixedAccumulator >= t.fixedDeltaTime - 1e-6f && steps < config_.maxFixedSteps) {
        t.fixedAccumulator -= t.fixedDeltaTime;
        ++steps;
        t.inFixedStep = true;
        // Code inside a step reads the fixed step as its delta time; the frame's value is put back
        // afterwards.
        t.deltaTime = t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        ++t.fixedStepCount;
        scene_->RunStarts();
        scene_->RunFixedUpdate();
        sequences_.FixedPass(t.fixedStepCount);
        for (auto* s : ordered_) s->FixedStep(t.fixedDeltaTime);
        t.inFixedStep = false;
        t.deltaTime = frameDelta;
    }
    // After a stall, drop the backlog rather than spiral.
    if (steps == config_.maxFixedSteps && t.fixedAccumulator > t.fixedDeltaTime) t.fixedAccumulator = 0;

    // Advances after the fixed steps, so they still see the previous frame's time and frame count.
    t.time += t.deltaTime;
    ++t.frameCount;
    // Covers components created during the fixed steps, and frames in which no fixed step ran.
    scene_->RunStarts();
    scene_->RunUpdate();
    sequences_.FramePass(t.time, t.realtime, t.frameCount);
    for (auto* s : ordered_) s->Update(t.deltaTime, dt);
    scene_->RunLateUpdate();
    for (auto* s : ordered_) s->LateUpdate();
    scene_->FlushDestroyed();
    // Waits until updates and deferred destroys are done, so the scene is not replaced while its
    // components are being run.
    if (scene_->reloadRequested()) ReloadNow();
    for (auto* s : ordered_) s->EndFrame(dt);
}

void Engine::Step(int frames, float dt) {
    for (int i = 0; i < frames && !quitRequested_; ++i) RunFrame(dt);
}

void Engine::RunFor(double seconds, float dt) {
    // Measured in scaled game time: at time scale 0.5 and dt 0.25, one second takes 8 frames. The
    // small margin avoids an extra frame from rounding.
    const double end = time_.time + seconds - 1e-9;
    while (time_.time < end && !quitRequested_) RunFrame(dt);
}

// ---------------------------------------------------------------------------------------------
float Time::deltaTime() { return Engine::Get().time().deltaTime; }
float Time::unscaledDeltaTime() { return Engine::Get().time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::Get().time().fixedDeltaTime; }
float Time::timeScale() { return Engine::Get().time().timeScale; }
// Negative scales become 0. RunFrame reads the scale once at its start, so a change made during a
// frame affects the next one.
void Time::SetTimeScale(float s) { Engine::Get().time().timeScale = s < 0 ? 0 : s; }
double Time::time() { return Engine::Get().time().time; }
double Time::unscaledTime() { return Engine::Get().time().unscaledTime; }
double Time::realtimeSinceStartup() { return Engine::Get().time().realtime; }
uint64_t Time::frameCount() { return Engine::Get().time().frameCount; }
bool Time::inFixedStep() { return Engine::Get().time().inFixedStep; }

}  // namespace pw
