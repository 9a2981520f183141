/*
 * Runs particle effects in a fixed pool shared by every emitter. An emitter takes a slot in the
 * world's table when it is enabled, and without a slot it emits nothing. Bursts and continuous
 * emission both end in Emit, which copies the emitter's look into pool entries, so later edits to
 * the emitter change new births only. Each Update first adds the births owed by continuous
 * emitters, then ages, moves and kills particles. Live particles fill the front of the pool
 * without gaps, and the per-material counts change with each birth and death.
 */
#include "platform/Particles.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/Quality.h"

namespace pw {
namespace {
constexpr float kPi = 3.14159265358979f;

ParticleShape ShapeFromName(const std::string& s) {
    if (s == "disc") return ParticleShape::Disc;
    if (s == "coin") return ParticleShape::Coin;
    if (s == "square") return ParticleShape::Square;
    if (s == "spark") return ParticleShape::Spark;
    return ParticleShape::Soft;
}

// Any vector orthogonal to `d` (unit length).
Vec3 Orthogonal(Vec3 d) {
    // Crossing with the up axis degenerates when `d` is nearly vertical, so beyond 0.9 the x axis
    // is used. `d` must be unit length for that threshold to hold.
    const Vec3 a = std::abs(d.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    return glm::normalize(glm::cross(d, a));
}

}  // namespace

Color Particle::color() const {
    // With colorHold 0.6, a life of 0.8 gives (0.8 - 0.6) / 0.4 = 0.5, halfway between the
    // colours. Earlier lives go negative and clamp to colorStart; a hold of 1 keeps colorStart to
    // the end and avoids dividing by zero.
    const float t = colorHold < 1.f ? (life() - colorHold) / (1.f - colorHold) : 0.f;
    return Lerp(colorStart, colorEnd, std::clamp(t, 0.f, 1.f));
}

// ---- ParticleEmitter -----------------------------------------------------------------------
ParticleEmitter::~ParticleEmitter() {
    // Normally gone already (OnDisable, OnDestroy); a component torn down without them must not
    // leave a dangling slot.
    if (state_.slot >= 0)
        if (ParticleWorld* w = ParticleWorld::Current()) w->RemoveEmitter(state_.slot);
}

void ParticleEmitter::Visit(Fields& f) {
    f("burstCount", burstCount);
    f("rate", rate);
    f("playOnAwake", playOnAwake);
    f("lifetime", lifetime);
    f("speed", speed);
    f("direction", direction);
    f("spread", spread);
    f("radius", radius);
    f("offset", offset);
    f("gravity", gravity);
    f("drag", drag);
    f("speedEnd", speedEnd);
    f("sizeStart", sizeStart);
    f("sizeEnd", sizeEnd);
    f("colorStart", colorStart);
    f("colorEnd", colorEnd);
    f("colorHold", colorHold);
    f("colors", colors);
    f("spin", spin);
    f("shape", shape);
    f("material", material);
}

// Turns the authored names into the enums that Emit copies. It runs only on Awake and OnEnable, so
// a name changed in between shows after the next enable. Unknown names fall back to Soft and
// Alpha.
void ParticleEmitter::Resolve() {
    shape_ = ShapeFromName(shape);
    material_ = material == "glow" ? ParticleMaterial::Glow : ParticleMaterial::Alpha;
}

void ParticleEmitter::Awake() { Resolve(); }

void ParticleEmitter::OnEnable() {
    Resolve();
    ParticleWorld* w = ParticleWorld::Current();
    // The slot must come before Play, which does nothing without one.
    if (w && state_.slot < 0) state_.slot = w->AddEmitter(this);
    if (playOnAwake) Play();
}

void ParticleEmitter::OnDisable() {
    if (state_.slot < 0) return;
    if (ParticleWorld* w = ParticleWorld::Current()) w->RemoveEmitter(state_.slot);
    state_.slot = -1;
    // RemoveEmitter has already taken the slot off the emitting list, so only the flag is left to
    // clear.
    state_.emitting = false;
}

void ParticleEmitter::OnDestroy() { OnDisable(); }

void ParticleEmitter::Burst(int count) { BurstAt(transform().TransformPoint(offset), count); }

void ParticleEmitter::BurstAt(Vec3 worldPoint, int count) {
    ParticleWorld* w = ParticleWorld::Current();
    if (!w || state_.slot < 0 || !isActiveAndEnabled()) return;
    w->Emit(*this, worldPoint, count < 0 ? burstCount : count);
}

void ParticleEmitter::Play() {
    ParticleWorld* w = ParticleWorld::Current();
    // Refusing a second Play keeps each slot on the list at most once; a duplicate would emit
    // twice per step and could outgrow the reserved room.
    if (!w || state_.slot < 0 || state_.emitting) return;
    state_.emitting = true;
    state_.pending = 0;
    w->emitting_.push_back(state_.slot);  // reserved for every slot: never allocates
}

void ParticleEmitter::Stop() {
    if (!state_.emitting) return;
    state_.emitting = false;
    if (ParticleWorld* w = ParticleWorld::Current()) {
        auto& list = w->emitting_;
        list.erase(std::remove(list.begin(), list.end(), state_.slot), list.end());
    }
}

// Scans all live particles, so its cost grows with the whole pool's load and not just this
// emitter's.
int ParticleEmitter::liveCount() const {
    const ParticleWorld* w = ParticleWorld::Current();
    if (!w || state_.slot < 0) return 0;
    int n = 0;
    for (int i = 0; i < w->count(); ++i) n += w->particles()[i].emitter == state_.slot;
    return n;
}

PW_COMPONENT(ParticleEmitter);

// ---- ParticleWorld -------------------------------------------------------------------------
ParticleWorld::ParticleWorld(Engine&) {
    particles_.resize(kCapacity);
    emitters_.assign(kMaxEmitters, nullptr);
    emitting_.reserve(kMaxEmitters);
}

ParticleWorld* ParticleWorld::Current() {
    Engine* e = Engine::TryGet();
    return e ? &e->System<ParticleWorld>() : nullptr;
}

int ParticleWorld::AddEmitter(ParticleEmitter* e) {
    for (int i = 0; i < kMaxEmitters; ++i)
        if (!emitters_[size_t(i)]) {
            emitters_[size_t(i)] = e;
            ++emitterCount_;
            return i;
        }
    static bool reported = false;
    if (!reported)
        Log::Error("particles: more than " + std::to_string(kMaxEmitters) + " emitters; the rest stay silent");
    reported = true;
    return -1;
}

// Also removes the emitter's live particles at once: slots are reused, and leftovers would be
// counted as the next owner's.
void ParticleWorld::RemoveEmitter(int slot) {
    if (slot < 0 || slot >= kMaxEmitters || !emitters_[size_t(slot)]) return;
    emitters_[size_t(slot)] = nullptr;
    --emitterCount_;
    emitting_.erase(std::remove(emitting_.begin(), emitting_.end(), slot), emitting_.end());
    KillParticlesOf(slot);
}

void ParticleWorld::KillParticlesOf(int slot) {
    // Runs backwards because Kill moves the last particle into the gap, and that one has already
    // been checked.
    for (int i = count_ - 1; i >= 0; --i)
        if (particles_[size_t(i)].emitter == slot) Kill(i);
}

void ParticleWorld::Kill(int index) {
    // Must come before the overwrite below, which replaces the dying particle's material.
    --perMaterial_[int(particles_[size_t(index)].material)];
    particles_[size_t(index)] = particles_[size_t(count_ - 1)];
    --count_;
}

float ParticleWorld::Rand01() {
    // xorshift64*: the effects' own stream, so the game's replays do not depend on them.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
}

void ParticleWorld::Emit(ParticleEmitter& e, Vec3 at, int count) {
    if (count <= 0) return;
    // The quality level thins each emission (rounding at random, so a stream of single births
    // keeps its average) and caps the live particles below the pool's size.
    const QualityPreset& quality = CurrentQualityPreset();
    // A count of 10 at a share of 0.25 wants 2.5: 2 are born for certain and a third half of the
    // time.
    if (quality.particleShare < 1.f) {
        const float want = float(count) * std::max(0.f, quality.particleShare);
        const int born = int(want);
        count = born + (Rand01() < want - float(born) ? 1 : 0);
        if (count <= 0) return;
    }
    const int budget = std::clamp(quality.particleBudget, 0, kCapacity);
    const Transform& t = e.transform();
    Vec3 dir = t.TransformDirection(e.direction);
    dir = glm::length(dir) > 1e-6f ? glm::normalize(dir) : Vec3(0, 1, 0);
    const Vec3 side = Orthogonal(dir);
    const Vec3 side2 = glm::cross(dir, side);
    const float cone = std::clamp(e.spread, 0.f, 180.f) * kDeg2Rad;
    for (int n = 0; n < count; ++n) {
        // Lowering the budget kills nothing; births are refused until enough particles have died.
        // A count of 10 stopped at n = 4 adds 6 to the dropped total.
        if (count_ >= budget) {
            dropped_ += uint64_t(count - n);
            return;
        }
        Particle& p = particles_[size_t(count_++)];
        // A direction inside the cone: uniform over the cap's solid angle.
        const float cosT = 1.f - Rand01() * (1.f - std::cos(cone));
        // Rounding can push the difference slightly below zero, which would make the root NaN.
        const float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
        const float phi = Rand01() * 2.f * kPi;
        const Vec3 v = dir * cosT + (side * std::cos(phi) + side2 * std::sin(phi)) * sinT;
        // The square root spreads births evenly over the disc's area; a plain random radius would
        // crowd the centre. A draw of 0.25 lands at half the radius.
        const float r = e.radius * std::sqrt(Rand01());
        const float a = Rand01() * 2.f * kPi;
        p.position = at + Vec3(std::cos(a) * r, 0.f, std::sin(a) * r);
        p.velocity = v * Rand(e.speed.x, e.speed.y);
        p.age = 0;
        p.lifetime = std::max(0.01f, Rand(e.lifetime.x, e.lifetime.y));
        p.sizeStart = e.sizeStart;
        p.sizeEnd = e.sizeEnd;
        p.colorStart = e.colorStart;
        p.colorEnd = e.colorEnd;
        p.colorHold = std::clamp(e.colorHold, 0.f, 1.f);
        if (!e.colors.empty()) {
            // A palette colour at birth; the end keeps the authored end alpha.
            const size_t pick = std::min(e.colors.size() - 1, size_t(Rand01() * float(e.colors.size())));
            p.colorStart = e.colors[pick];
            p.colorEnd = Color{p.colorStart.r, p.colorStart.g, p.colorStart.b, e.colorEnd.a};
        }
        p.rotation = Rand01() * 2.f * kPi;
        p.spin = Rand(-e.spin, e.spin) * kDeg2Rad;
        p.gravity = e.gravity;
        p.drag = std::max(0.f, e.drag);
        p.speedEnd = std::max(0.f, e.speedEnd);
        p.emitter = int16_t(e.state_.slot);
        p.shape = e.shape_;
        p.material = e.material_;
        ++perMaterial_[int(p.material)];
    }
}

void ParticleWorld::Update(float dt, float) {
    if (dt <= 0) return;
    for (int slot : emitting_) {
        ParticleEmitter* e = emitters_[size_t(slot)];
        if (!e || e->rate <= 0) continue;
        // Carries the fraction between steps: rate 10 with dt 0.25 owes 2.5, so 2 are born and 0.5
        // stays; the next step reaches 3.0 and gives 3.
        e->state_.pending += e->rate * dt;
        const int n = int(e->state_.pending);
        if (n > 0) {
            // Paid off before the burst whatever its outcome, so births refused by a full budget
            // are not retried later.
            e->state_.pending -= float(n);
            e->Burst(n);
        }
    }
    // Backwards for the same reason as in KillParticlesOf: the particle swapped into a freed place
    // has already been stepped. Those born just above are stepped here too.
    for (int i = count_ - 1; i >= 0; --i) {
        Particle& p = particles_[size_t(i)];
        p.age += dt;
        if (p.age >= p.lifetime) {
            Kill(i);
            continue;
        }
        p.velocity.y -= p.gravity * dt;
        // The floor at zero stops a large drag * dt from reversing the motion.
        p.velocity *= std::max(0.f, 1.f - p.drag * dt);
        // speedEnd scales only the distance covered, not the stored velocity, so gravity and drag
        // work on the unscaled value. With speedEnd 0, a particle at half its life covers half the
        // distance.
        p.position += p.velocity * (dt * (1.f + (p.speedEnd - 1.f) * p.life()));
        p.rotation += p.spin * dt;
    }
}

// Empties the pool but leaves the emitter table alone; emitters give up their slots through
// OnDisable or their destructor.
void ParticleWorld::BeforeSceneReload() {
    count_ = 0;
    for (int& n : perMaterial_) n = 0;
}

void ParticleWorld::Shutdown() { BeforeSceneReload(); }

PW_ENGINE_SYSTEM(ParticleWorld, 25);

}  // namespace pw
