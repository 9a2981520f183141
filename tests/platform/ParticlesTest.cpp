// The particle pool: bursts and continuous emission, motion and looks over a particle's life,
// emitters that take their particles with them, a full pool that refuses births without growing,
// the quality level's budget and thinning, and effects that leave the game's random stream alone.
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Particles.h"
#include "platform/Quality.h"
#include "platform/Random.h"
#include "support/AllocationCounter.h"

using namespace pw;

namespace {
// world is a reference taken from engine, and members are built in declaration order, so engine
// has to stay declared above it.
struct ParticlesFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/particles-test"}};
    ParticleWorld& world = engine.System<ParticleWorld>();
    // The level is set through Device, not through the engine, so a test that lowers it would
    // otherwise leave it low for the tests after it and thin their bursts.
    void TearDown() override { Device::SetQualityLevel(2); }  // the level a fresh process has

    // The scene owns the new object and its emitter; the returned pointer is borrowed and dangles
    // once the object is destroyed.
    ParticleEmitter* MakeEmitter(const char* name, Vec3 at = Vec3(0.f)) {
        SceneObject* o = engine.scene().Create({.name = name});
        o->transform().SetPosition(at);
        return o->AddComponent<ParticleEmitter>();
    }
};
}  // namespace

// Equal ends in the lifetime range and a zero speed leave nothing to chance, so the values halfway
// through can be worked out by hand.
TEST_F(ParticlesFixture, ABurstLivesItsLifetimeFallsUnderGravityAndBlendsSizeAndColourOverLife) {
    ParticleEmitter* e = MakeEmitter("Coins", Vec3(1, 2, 3));
    e->burstCount = 12;
    e->lifetime = {1.f, 1.f};
    e->speed = {0.f, 0.f};
    e->gravity = 10.f;
    e->sizeStart = 0.4f;
    e->sizeEnd = 0.2f;
    e->colorStart = Color{1, 0, 0, 1};
    e->colorEnd = Color{0, 0, 1, 0};
    e->offset = Vec3(0, 1, 0);
    e->Burst();
    ASSERT_EQ(world.count(), 12);
    EXPECT_EQ(e->liveCount(), 12);
    EXPECT_EQ(world.particles()[0].position, Vec3(1, 3, 3));  // the owner's point plus the offset

    // 30 frames of 1/60 s are 0.5 s of a one-second life. Halfway from 0.4 to 0.2 the size is 0.3,
    // and red, blue and alpha, which each run between 0 and 1, all stand at 0.5.
    engine.Step(30, 1.f / 60.f);  // half its life
    const Particle& p = world.particles()[0];
    EXPECT_NEAR(p.life(), 0.5f, 0.02f);
    EXPECT_NEAR(p.size(), 0.3f, 0.01f);
    EXPECT_NEAR(p.color().r, 0.5f, 0.02f);
    EXPECT_NEAR(p.color().b, 0.5f, 0.02f);
    EXPECT_NEAR(p.color().a, 0.5f, 0.02f);
    EXPECT_LT(p.position.y, 3.f - 1.f);  // fell about g t² / 2 = 1.25
    EXPECT_NEAR(p.position.x, 1.f, 1e-4f);

    // 62 frames in total are about 1.03 s, a little past the lifetime, so rounding in the summed
    // frame times cannot keep the particles alive. The reference p must not be read after this.
    engine.Step(32, 1.f / 60.f);
    EXPECT_EQ(world.count(), 0);
    EXPECT_EQ(world.countOf(ParticleMaterial::Alpha), 0);
}

TEST_F(ParticlesFixture, SpeedOverLifeSlowsAParticleTowardsItsEndShare) {
    ParticleEmitter* e = MakeEmitter("Puff");
    e->lifetime = {1.f, 1.f};
    e->speed = {2.f, 2.f};
    e->spread = 0.f;
    e->direction = {1, 0, 0};
    e->speedEnd = 0.f;
    e->Burst(1);
    // 59 frames stop just short of the one-second life, while the particle can still be read. At
    // that time t the distance is 2t - t², or about 0.9997.
    engine.Step(59, 1.f / 60.f);
    // Speed falls linearly from 2 to 0 over the second: about 1 unit travelled, not 2.
    EXPECT_NEAR(world.particles()[0].position.x, 1.f, 0.05f);
}

TEST_F(ParticlesFixture, ContinuousEmissionFollowsTheRateUntilStopped) {
    ParticleEmitter* e = MakeEmitter("Dust");
    e->rate = 30.f;
    // Ten seconds outlast the whole test, so no particle expires and the live count equals the
    // number of births: 30 a second for one second.
    e->lifetime = {10.f, 10.f};
    e->material = "glow";
    e->Awake();
    e->Play();
    engine.Step(60, 1.f / 60.f);
    EXPECT_NEAR(world.count(), 30, 1);
    EXPECT_EQ(world.countOf(ParticleMaterial::Glow), world.count());
    e->Stop();
    // No particle can expire in the next second, so a changed count could only come from a birth
    // after Stop.
    const int stopped = world.count();
    engine.Step(60, 1.f / 60.f);
    EXPECT_EQ(world.count(), stopped);
}

TEST_F(ParticlesFixture, EmittersDieWithTheirOwnerAndTakeTheirParticles) {
    ParticleEmitter* a = MakeEmitter("A");
    ParticleEmitter* b = MakeEmitter("B");
    a->lifetime = b->lifetime = {5.f, 5.f};
    a->rate = 20.f;
    a->Play();
    a->Burst(10);
    b->Burst(7);
    ASSERT_EQ(world.emitterCount(), 2);
    // The Ref can be asked whether the emitter still exists; the raw pointer a dangles after the
    // destroy.
    Ref<ParticleEmitter> aRef = a;

    // Destroy is deferred, so the frame after it is needed before the emitter and its particles
    // are gone.
    engine.scene().Destroy(&a->gameObject());
    engine.Step(1);
    EXPECT_FALSE(aRef);
    EXPECT_EQ(world.emitterCount(), 1);
    EXPECT_EQ(world.count(), 7) << "only the survivor's particles stay";
    engine.Step(30);
    EXPECT_EQ(world.count(), 7) << "a dead emitter emits nothing more";

    // An inactive owner silences its emitter too, and takes its particles away.
    b->gameObject().SetActive(false);
    // Read without a step in between: deactivating the owner has to empty its particles at once,
    // and the burst that follows must be ignored, not saved up for later.
    EXPECT_EQ(world.count(), 0);
    b->Burst(5);
    EXPECT_EQ(world.count(), 0);
    b->gameObject().SetActive(true);
    b->Burst(5);
    EXPECT_EQ(world.count(), 5);
}

TEST_F(ParticlesFixture, AFullPoolRefusesBirthsAndNeitherEmittingNorUpdatingAllocates) {
    ParticleEmitter* e = MakeEmitter("Flood");
    e->lifetime = {0.5f, 1.f};
    e->speed = {1.f, 3.f};
    e->spread = 180.f;
    e->colors = {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}};
    e->Burst(100);
    engine.Step(2);
    // Read after a first burst and two frames, so that allocations made on first use stay out of
    // the measured stretch.
    const uint64_t before = AllocationCounter::ThisThread();
    // Lives of 30 to 60 frames at 200 births a frame would keep between 6000 and 12000 particles
    // alive; the checks below count on that being more than the pool holds.
    for (int frame = 0; frame < 240; ++frame) {
        e->Burst(200);
        // The world is updated directly, not through engine.Step, so other systems' allocations
        // cannot enter the count.
        world.Update(1.f / 60.f, 1.f / 60.f);
    }
    EXPECT_EQ(AllocationCounter::ThisThread() - before, 0u);
    EXPECT_LE(world.count(), ParticleWorld::kCapacity);
    EXPECT_GT(world.dropped(), 0u);
    for (int i = 0; i < world.count(); ++i) {
        // Both palette colours have red or green at exactly 1, so a mix such as (0.5, 0.5, 0)
        // would fail. The birth colour is read because the current one changes over life.
        const Color c = world.particles()[i].colorStart;
        EXPECT_TRUE(c.r == 1.f || c.g == 1.f) << "a birth colour outside the palette";
    }
}

TEST_F(ParticlesFixture, TheLowestQualityThinsEachEmissionAndCapsTheLiveParticles) {
    ParticleEmitter* e = MakeEmitter("Sparks");
    e->lifetime = {5.f, 5.f};
    struct Case {
        int level, burst, expectLo, expectHi;
    };
    // The asserts guard the test itself: without a share below 1 and a budget below the capacity,
    // the lowest level would have nothing to show.
    const QualityPreset& low = QualityPresetFor(0);
    ASSERT_LT(low.particleShare, 1.f);
    ASSERT_LT(low.particleBudget, ParticleWorld::kCapacity);
    // A share of 0.5, for example, gives 100. The equal bounds below need 200 times the share to
    // be a whole number, as a fraction would be rounded at random.
    const int lowBorn = int(200 * low.particleShare);
    for (const Case c : {Case{2, 200, 200, 200}, Case{1, 200, 200, 200}, Case{0, 200, lowBorn, lowBorn}}) {
        Device::SetQualityLevel(c.level);
        e->Burst(c.burst);
        EXPECT_GE(world.count(), c.expectLo) << "level " << c.level;
        EXPECT_LE(world.count(), c.expectHi) << "level " << c.level;
        engine.Step(1);
        world.BeforeSceneReload();  // empties the pool
    }

    // Single births at the lowest level keep about the share on average (random rounding).
    Device::SetQualityLevel(0);
    // Rounding down would give no births at all and rounding up would give 400, so a count within
    // a quarter of the expected share shows that the rounding is random.
    for (int i = 0; i < 400; ++i) e->Burst(1);
    EXPECT_GT(world.count(), int(400 * low.particleShare * 0.75f));
    EXPECT_LT(world.count(), int(400 * low.particleShare * 1.25f));

    // The budget: bursts far beyond it stop at it, and the refused births are counted.
    const uint64_t droppedBefore = world.dropped();
    for (int i = 0; i < 20; ++i) e->Burst(400);
    EXPECT_EQ(world.count(), low.particleBudget);
    EXPECT_GT(world.dropped(), droppedBefore);
    // A higher level raises the budget for the next births.
    Device::SetQualityLevel(2);
    e->Burst(100);
    // The earlier particles are still alive, so the 100 births come on top of the low budget,
    // unthinned at this level.
    EXPECT_EQ(world.count(), low.particleBudget + 100);
}

TEST_F(ParticlesFixture, EffectsDrawFromTheirOwnRandomStreamNotTheGames) {
    Random::Seed(77);
    // The first draw after seeding with 77 is noted, then the seed is set again. If the burst,
    // with its random directions and start points, drew from this stream, the next draw would
    // differ.
    const uint64_t expected = Random::Next();
    Random::Seed(77);
    ParticleEmitter* e = MakeEmitter("Confetti");
    e->spread = 90.f;
    e->radius = 1.f;
    e->Burst(50);
    engine.Step(5);
    EXPECT_EQ(Random::Next(), expected);
}

TEST_F(ParticlesFixture, AuthoredEmittersLoadFromTheSceneAndPlayOnAwake) {
    const char* scene = R"({"objects": [{"name": "Smoke", "position": [0, 1, 0], "components": [
        {"type": "ParticleEmitter", "rate": 60, "playOnAwake": true, "lifetime": [2, 2], "shape": "spark",
         "material": "glow", "colors": ["#FF0000", "#00FF00"]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(scene, "particles.json"));
    // The test does not call Play or Burst, so the births must come from playOnAwake and the
    // authored rate.
    engine.Step(30);
    ASSERT_GT(world.count(), 20);
    EXPECT_EQ(world.particles()[0].shape, ParticleShape::Spark);
    EXPECT_EQ(world.particles()[0].material, ParticleMaterial::Glow);
}
