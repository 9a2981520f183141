// The effects on the shipped factory under the autopilot: over a long run the particle pool
// settles and its frame update allocates nothing, the bursts the game asks for are seen, and the
// game's outcome (wallet, save) is the same with the effects as without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/App.h"
#include "app/Autopilot.h"
#include "platform/Engine.h"
#include "platform/Particles.h"
#include "platform/Prefs.h"
#include "support/AllocationCounter.h"

using namespace pw;

namespace {

// Two probes around the particle system's update (order 25) read the allocation counter, so the
// figure is the particle update's own, whatever the rest of the frame does.
struct Probe {
    uint64_t mark = 0;
    uint64_t allocations = 0;  // inside the particle update since `counting` was set
    bool counting = false;
    int maxLive = 0;
    int shapesSeen[5] = {0, 0, 0, 0, 0};
};
Probe gProbe;

class ProbeBefore final : public EngineSystem {
public:
    explicit ProbeBefore(Engine&) {}
    void Update(float, float) override { gProbe.mark = AllocationCounter::ThisThread(); }
};
class ProbeAfter final : public EngineSystem {
public:
    explicit ProbeAfter(Engine&) {}
    void Update(float, float) override {
        if (gProbe.counting) gProbe.allocations += AllocationCounter::ThisThread() - gProbe.mark;
        ParticleWorld* w = ParticleWorld::Current();
        gProbe.maxLive = std::max(gProbe.maxLive, w->count());
        for (int i = 0; i < w->count(); ++i) gProbe.shapesSeen[int(w->particles()[i].shape)] = 1;
    }
};
PW_ENGINE_SYSTEM(ProbeBefore, 24);
PW_ENGINE_SYSTEM(ProbeAfter, 26);

std::string DataDir(const char* name) { return ::testing::TempDir() + "/" + name + "-" + std::to_string(getpid()); }

}  // namespace

TEST(EffectsAutoplay, OverALongRunTheParticlePoolSettlesAndItsFrameUpdateAllocatesNothing) {
    gProbe = {};
    Engine engine{EngineConfig{.dataDir = DataDir("fx-alloc"), .seed = 5}};
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.scene().Create({.name = "Autopilot"})->AddComponent<Autopilot>();
    engine.RunFor(20.0);  // warm-up: every emitter registered, first bursts seen
    gProbe.counting = true;
    engine.RunFor(400.0);
    EXPECT_EQ(gProbe.allocations, 0u);
    ParticleWorld& w = engine.System<ParticleWorld>();
    EXPECT_EQ(w.dropped(), 0u) << "the pool was full at some point";
    EXPECT_GT(gProbe.maxLive, 0);
    EXPECT_TRUE(gProbe.shapesSeen[int(ParticleShape::Coin)]) << "no coins from a sale";
    EXPECT_TRUE(gProbe.shapesSeen[int(ParticleShape::Spark)]) << "no sparkles from a finished print";
    EXPECT_TRUE(gProbe.shapesSeen[int(ParticleShape::Square)]) << "no confetti for a finished product";
    EXPECT_TRUE(gProbe.shapesSeen[int(ParticleShape::Soft)]) << "no dust or purchase puff";
}

TEST(EffectsAutoplay, TheWalletAndTheSaveAreTheSameWithTheEffectsAsWithout) {
    struct Outcome {
        float money = 0;
        std::string gameData;
    };
    auto play = [](bool effects, const char* dir) {
        Engine engine{EngineConfig{.dataDir = DataDir(dir), .seed = 9}};
        EXPECT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
        if (!effects) engine.scene().Destroy(engine.scene().Find("Effects"));
        engine.scene().Create({.name = "Autopilot"})->AddComponent<Autopilot>();
        engine.RunFor(240.0);
        if (effects)
            EXPECT_GT(engine.System<ParticleWorld>().emitterCount(), 0);
        else
            EXPECT_EQ(engine.System<ParticleWorld>().emitterCount(), 0);
        return Outcome{Prefs::GetFloat("TotalMoney", -1.f), Prefs::GetString("GameData", "")};
    };
    const Outcome with = play(true, "fx-with");
    const Outcome without = play(false, "fx-without");
    EXPECT_GT(with.money, 0.f);
    EXPECT_EQ(with.money, without.money);
    EXPECT_FALSE(with.gameData.empty());
    EXPECT_EQ(with.gameData, without.gameData);
}
