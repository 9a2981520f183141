#pragma once
// The engine: one scene, the clock, the sequencer and the engine systems (physics, tweens, UI,
// preferences, ...), stepped one frame at a time by the host through RunFrame. No loop lives in
// here, so a browser can drive it from its own frame callback.
//
// One frame: fixed steps (accumulated game time, at most maxFixedSteps per frame), each with
// Start of new components, FixedUpdate, fixed-step sequences and the systems' fixed step (physics
// and its trigger reports); then Start, Update, sequences, the systems' update (tweens),
// LateUpdate, the systems' late update (UI layout), deferred destroys, a pending scene reload,
// and the systems' end of frame (debounced saving).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "platform/Time.h"

namespace pw {

class Engine;

struct EngineConfig {
    std::string dataDir;  // empty: $XDG_DATA_HOME/printworks (or ~/.local/share/printworks)
    uint64_t seed = 1;
    bool headless = true;
    int maxFixedSteps = 5;
};

// A subsystem with hooks in the frame. Systems are created with the engine, in their order.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(float fixedDeltaTime) {}
    virtual void Update(float deltaTime, float unscaledDeltaTime) {}
    virtual void LateUpdate() {}
    virtual void EndFrame(float unscaledDeltaTime) {}
    virtual void BeforeSceneReload() {}
    virtual void AfterSceneLoad() {}
    virtual void Shutdown() {}
};

namespace detail {
int RegisterSystem(int order, EngineSystem* (*create)(Engine&));
template <class S>
int& SystemSlot() {
    static int slot = -1;
    return slot;
}
}  // namespace detail

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Get();
    static Engine* TryGet();

    Scene& scene() { return *scene_; }
    Sequences& sequences() { return sequences_; }
    TimeState& time() { return time_; }
    const EngineConfig& config() const { return config_; }
    const std::string& dataDir() const { return dataDir_; }

    template <class S>
    S& System() {
        return *static_cast<S*>(systems_[size_t(detail::SystemSlot<S>())].get());
    }

    // Loads the scene file and tells the systems. A bad file leaves the scene empty.
    LoadResult LoadScene(const std::string& path);
    LoadResult LoadSceneText(std::string_view json, const std::string& name);

    // Advances one frame by `unscaledDeltaTime` real seconds.
    void RunFrame(float unscaledDeltaTime);
    // Runs `frames` frames of `dt` each (tests and headless runs).
    void Step(int frames, float dt = 1.f / 60.f);
    // Runs frames of `dt` until `seconds` of game time have passed.
    void RunFor(double seconds, float dt = 1.f / 60.f);

    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    void Shutdown();

private:
    void ReloadNow();

    EngineConfig config_;
    std::string dataDir_;
    TimeState time_;
    Sequences sequences_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::vector<EngineSystem*> ordered_;
    bool quitRequested_ = false;
    bool shutDown_ = false;
};

}  // namespace pw

// Registers an engine system type; `order` sorts the hooks of all systems (low runs first).
#define PW_ENGINE_SYSTEM(S, order)                       \
    static const int PW_CONCAT(pwSystemReg_, __LINE__) = \
        (::pw::detail::SystemSlot<S>() =                 \
             ::pw::detail::RegisterSystem(order, [](::pw::Engine& e) -> ::pw::EngineSystem* { return new S(e); }))
