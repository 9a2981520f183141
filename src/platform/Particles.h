#pragma once
// Particles: emitters authored on scene objects, simulated by one engine system in a fixed pool,
// and drawn by the GPU renderer as camera-facing quads, one instanced draw per particle material.
//
// A particle is plain data in world space: position, velocity, age, its emitter's look (size and
// colour from birth to death, shape, material) copied at birth. The pool is allocated once when
// the engine starts (kCapacity particles, kMaxEmitters emitters); emitting when it is full takes
// nothing, so steady state never allocates. The quality level (platform/Quality.h) sets a
// lower budget of live particles and may thin each emission. The system draws from its own
// random source, never from the game's seeded one: effects cannot change what the game does.
//
// Authored:
//   {"type": "ParticleEmitter", "burstCount": 24, "rate": 0, "playOnAwake": false,
//    "lifetime": [0.6, 1.1], "speed": [3, 5], "direction": [0, 1, 0], "spread": 35,
//    "radius": 0.2, "offset": [0, 0.5, 0], "gravity": 9, "drag": 0.5, "speedEnd": 1,
//    "sizeStart": 0.25, "sizeEnd": 0.1, "colorStart": "#FFD34D", "colorEnd": "#FFD34D00", "colorHold": 0.6,
//    "colors": ["#FF5A5A", "#4DA6FF"], "spin": 360, "shape": "coin", "material": "alpha"}
// Shapes: "soft" (a blurred disc: dust, puffs), "disc", "coin" (a gold disc with a rim and a
// shine), "square" (confetti), "spark" (a four-pointed star). Materials: "alpha" (blended over
// the scene) and "glow" (added to it).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

enum class ParticleShape : uint8_t { Soft = 0, Disc = 1, Coin = 2, Square = 3, Spark = 4 };
enum class ParticleMaterial : uint8_t { Alpha = 0, Glow = 1 };
constexpr int kParticleMaterialCount = 2;

class ParticleEmitter final : public Component {
public:
    int burstCount = 10;           // particles of one Burst()
    float rate = 0;                // particles per second while emitting; 0: bursts only
    bool playOnAwake = false;      // emitting (at `rate`) from the start
    Vec2 lifetime{0.6f, 1.f};      // seconds, a random value in [x, y] per particle
    Vec2 speed{2.f, 4.f};          // scene units per second at birth, random in [x, y]
    Vec3 direction{0, 1, 0};       // main direction of travel, in the owner's space
    float spread = 30.f;           // degrees: half-angle of the cone around `direction`
    float radius = 0.f;            // scene units: births are spread over a horizontal disc
    Vec3 offset{0.f};              // birth point relative to the owner, in the owner's space
    float gravity = 0.f;           // scene units per second squared, downwards
    float drag = 0.f;              // 1/s: the share of speed lost per second
    float speedEnd = 1.f;          // speed at death as a share of the speed it would have (1: none)
    float sizeStart = 0.2f;        // scene units across at birth
    float sizeEnd = 0.2f;          // ... and at death (linear in between)
    Color colorStart{1, 1, 1, 1};  // colour at birth
    Color colorEnd{1, 1, 1, 0};    // colour at death (the alpha fades the particle out)
    float colorHold = 0.f;         // share of the life (0..1) spent at colorStart before blending
    std::vector<Color> colors;     // when set, each particle's birth colour is one of these
    float spin = 0.f;              // degrees per second, the largest random spin either way
    std::string shape = "soft";
    std::string material = "alpha";

    ~ParticleEmitter() override;

    void Visit(Fields& f) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Emits `count` particles at once (burstCount when negative) from the current birth point.
    void Burst(int count = -1);
    // Emits from a given world point instead of the owner's (a sale's coins rise from the desk).
    void BurstAt(Vec3 worldPoint, int count = -1);
    // Continuous emission at `rate`.
    void Play();
    void Stop();
    bool emitting() const { return state_.emitting; }
    // This emitter's live particles.
    int liveCount() const;

private:
    friend class ParticleWorld;
    void Resolve();
    // Run-time state; a copy (a template's clone) starts unregistered and silent.
    struct State {
        State() = default;
        State(const State&) {}
        State& operator=(const State&) { return *this; }
        int slot = -1;  // in the world's emitter table while registered
        bool emitting = false;
        float pending = 0;  // fractional particles owed by `rate`
    };
    State state_;
    ParticleShape shape_ = ParticleShape::Soft;
    ParticleMaterial material_ = ParticleMaterial::Alpha;
};

// One live particle, as the renderer reads it.
struct Particle {
    Vec3 position{0.f};
    Vec3 velocity{0.f};
    float age = 0, lifetime = 1;  // seconds
    float sizeStart = 0, sizeEnd = 0;
    Color colorStart, colorEnd;
    float colorHold = 0;
    float rotation = 0, spin = 0;  // radians, radians per second
    float gravity = 0, drag = 0;
    float speedEnd = 1;
    int16_t emitter = -1;  // slot of the emitter that owns it
    ParticleShape shape = ParticleShape::Soft;
    ParticleMaterial material = ParticleMaterial::Alpha;

    float life() const { return lifetime > 0 ? age / lifetime : 1.f; }  // 0 at birth, 1 at death
    float size() const { return sizeStart + (sizeEnd - sizeStart) * life(); }
    Color color() const;
};

class ParticleWorld final : public EngineSystem {
public:
    static constexpr int kCapacity = 4096;
    static constexpr int kMaxEmitters = 512;

    explicit ParticleWorld(Engine& engine);

    // The world of the running engine, or nullptr when no engine runs.
    static ParticleWorld* Current();

    // Live particles, densely packed (order not meaningful).
    const Particle* particles() const { return particles_.data(); }
    int count() const { return count_; }
    int countOf(ParticleMaterial m) const { return perMaterial_[int(m)]; }
    // Births refused because the pool, or the quality level's budget of live particles, was full,
    // since the engine started (the births a low level thins out are not counted).
    uint64_t dropped() const { return dropped_; }
    int emitterCount() const { return emitterCount_; }

    void Update(float deltaTime, float unscaledDeltaTime) override;
    void BeforeSceneReload() override;
    void Shutdown() override;

private:
    friend class ParticleEmitter;
    int AddEmitter(ParticleEmitter* e);
    void RemoveEmitter(int slot);
    void KillParticlesOf(int slot);
    void Emit(ParticleEmitter& e, Vec3 worldPoint, int count);
    void Kill(int index);
    float Rand01();
    float Rand(float a, float b) { return a + (b - a) * Rand01(); }

    std::vector<Particle> particles_;  // kCapacity, allocated once
    int count_ = 0;
    int perMaterial_[kParticleMaterialCount] = {0, 0};
    std::vector<ParticleEmitter*> emitters_;  // kMaxEmitters slots, null when free
    std::vector<int> emitting_;               // slots with continuous emission, reserved once
    int emitterCount_ = 0;
    uint64_t dropped_ = 0;
    uint64_t rng_ = 0x2545F4914F6CDD1Dull;
};

}  // namespace pw
