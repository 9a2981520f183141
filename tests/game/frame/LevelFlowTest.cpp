// The scene singletons and the level flow: registration, the stored level and its environment,
// level completion with its reward, the random loop after the last level, and scene reloads.
#include <set>

#include "game/GameFixture.h"
#include "platform/Random.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

// The tests drive the scene through its manager singletons and read the outcome back from the
// stored keys, the wallet, the active objects and the HUD texts.
struct LevelFlowFixture : GameFixture {
    // A key that was never written reads as -99, which none of the tests expects, so a missing key
    // cannot pass for a stored value.
    int Stored(const char* key) { return Prefs::GetInt(key, -99); }
    LevelManager* Levels() { return LevelManager::Instance(); }
};

// Counts how often an event was raised.
struct Tally {
    int n = 0;
    void Hit() { ++n; }
};

TEST_F(LevelFlowFixture, FirstRunStartsAtLevelOneWithOnlyItsEnvironment) {
    Start();
    EXPECT_EQ(Stored("CurrentLevel"), 1);
    EXPECT_EQ(Stored("CurrentLevelForUI"), 1);
    // The loop marker stays unset until the game has to advance beyond the last level.
    EXPECT_FALSE(Prefs::HasKey("LoopLevels"));
    EXPECT_TRUE(Active("Env1"));
    EXPECT_FALSE(Active("Env2"));
    EXPECT_FALSE(Active("Env3"));
    EXPECT_EQ(Levels()->environment.Get(), Find("Env1"));
    EXPECT_FLOAT_EQ(Levels()->moneyToAdd, 100.f);
    // The stored level counts from 1 and GetCurrentLevel from 0, so level 1 reads as 0 here.
    EXPECT_EQ(Levels()->GetCurrentLevel(), 0);
    EXPECT_EQ(TextOf("LevelTextTop"), "Level 1");
}

TEST_F(LevelFlowFixture, CompletingALevelPaysItsRewardAndTheReloadPlaysTheNextOne) {
    Start();
    GameManager* gm = GameManager::Instance();
    gm->StartLevelComplete(0.5f);
    // At 0.4 s the 0.5 s delay is still running; the next 0.2 s bring the clock to 0.6 s and past
    // it.
    engine->RunFor(0.4);
    EXPECT_FALSE(gm->isLevelComplete()) << "the event waits for its delay in game time";
    engine->RunFor(0.2);
    EXPECT_TRUE(gm->isLevelComplete());
    EXPECT_TRUE(gm->isLevelEnd());
    EXPECT_FALSE(gm->isLevelFail());
    EXPECT_EQ(Stored("CurrentLevel"), 2);
    EXPECT_EQ(Stored("CurrentLevelForUI"), 2);
    EXPECT_FLOAT_EQ(Wallet(), 100.f);
    EXPECT_TRUE(Active("Env1")) << "the new level takes effect at the next load";

    Reload();
    // The reload replaces the managers, so the pointer taken before it must not be used again.
    gm = GameManager::Instance();
    EXPECT_FALSE(gm->isLevelComplete()) << "a reload clears the flags";
    EXPECT_FALSE(gm->isLevelEnd());
    EXPECT_FALSE(Active("Env1"));
    EXPECT_TRUE(Active("Env2"));
    EXPECT_FLOAT_EQ(Levels()->moneyToAdd, 200.f);
    EXPECT_EQ(TextOf("LevelTextTop"), "Level 2");
    EXPECT_EQ(TextOf("MoneyText"), "100") << "the wallet survives the reload";
}

TEST_F(LevelFlowFixture, TheFlagsOfStartFailAndEndGame) {
    Start();
    GameManager* gm = GameManager::Instance();
    gm->StartLevel();
    EXPECT_TRUE(gm->isLevelStart());
    EXPECT_FALSE(gm->isLevelEnd());
    // Start and end game each set their own flag and leave isLevelEnd alone; only a fail or a
    // completion ends the level.
    gm->StartEndGame();
    EXPECT_TRUE(gm->isEndGame());
    EXPECT_FALSE(gm->isLevelEnd());
    // Unlike StartLevelComplete, a fail takes no delay here: its flags are checked with no frame
    // in between.
    gm->StartLevelFail();
    EXPECT_TRUE(gm->isLevelFail());
    EXPECT_TRUE(gm->isLevelEnd());
    EXPECT_FALSE(gm->isLevelComplete());
    EXPECT_EQ(Stored("CurrentLevel"), 1) << "a failed level is not advanced";
    EXPECT_FLOAT_EQ(Wallet(), 0.f);
}

// Both raises reach the handlers, but the second one must not move the stored level to 3 or the
// wallet to 200.
TEST_F(LevelFlowFixture, LevelCompleteTwiceInOneLoadAdvancesAndPaysOnceButEveryHandlerRunsTwice) {
    Start();
    GameManager* gm = GameManager::Instance();
    Tally tally;
    gm->OnLevelComplete().Add(&tally, &Tally::Hit);
    gm->StartLevelComplete(0.1f);
    gm->StartLevelComplete(0.3f);
    // By 0.5 s both delayed events, due at 0.1 s and 0.3 s, have been raised.
    engine->RunFor(0.5);
    EXPECT_EQ(tally.n, 2);
    EXPECT_EQ(Stored("CurrentLevel"), 2);
    EXPECT_EQ(Stored("CurrentLevelForUI"), 2);
    EXPECT_FLOAT_EQ(Wallet(), 100.f);
    // The tally lives on this test's stack while the manager lives on with the engine, so the
    // handler comes off before the tally goes.
    gm->OnLevelComplete().Remove(&tally, &Tally::Hit);
}

// IncreaseLevel from a stored state; levels 1..3 in order, then random for good.
TEST_F(LevelFlowFixture, AdvancingInOrderThenLooping) {
    // With the marker stored, even levels 1 and 2 lead to a random level instead of the next one.
    // Level 3 without a marker is the step that starts the loop and stores it.
    struct Case {
        int level;
        bool looping;
        int expected;  // 0: random in 1..3 with the loop marker stored
    } cases[] = {{1, false, 2}, {2, false, 3}, {3, false, 0}, {1, true, 0}, {2, true, 0}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.looping ? " looping" : ""));
        Prefs::SetInt("CurrentLevel", c.level);
        // 41 is unrelated to the level under test, which shows that the displayed number goes up
        // by one on its own, whichever way the level is chosen.
        Prefs::SetInt("CurrentLevelForUI", 41);
        if (c.looping)
            Prefs::SetInt("LoopLevels", 5);
        else
            Prefs::DeleteKey("LoopLevels");
        Levels()->IncreaseLevel();
        EXPECT_EQ(Stored("CurrentLevelForUI"), 42) << "the shown number keeps counting";
        // A random pick can only be held to its range; the ordered cases must hit their level
        // exactly and leave the marker unset.
        if (c.expected != 0) {
            EXPECT_EQ(Stored("CurrentLevel"), c.expected);
            EXPECT_FALSE(Prefs::HasKey("LoopLevels"));
        } else {
            EXPECT_EQ(Stored("LoopLevels"), 5);
            EXPECT_GE(Stored("CurrentLevel"), 1);
            EXPECT_LE(Stored("CurrentLevel"), 3);
        }
    }
}

TEST_F(LevelFlowFixture, TheLoopPicksEveryLevelAtRandomAndRepeatsSome) {
    Start();
    Prefs::SetInt("CurrentLevel", 3);
    // A fixed seed gives the same draws on each run, so the checks for all three levels and for a
    // repeat do not depend on luck.
    Random::Seed(7);
    std::set<int> seen;
    int repeats = 0;
    for (int i = 0; i < 40; ++i) {
        const int before = Stored("CurrentLevel");
        Levels()->IncreaseLevel();
        const int now = Stored("CurrentLevel");
        ASSERT_GE(now, 1);
        ASSERT_LE(now, 3);
        seen.insert(now);
        // The comparison adds 1 when the draw gives the level that was just played.
        repeats += now == before;
    }
    EXPECT_EQ(seen.size(), 3u) << "1 and 3 included";
    EXPECT_GT(repeats, 0) << "the same level can come again";
    // The displayed number starts at 1 and takes 40 steps, so it ends at 41 although the level
    // itself stays within 1 to 3.
    EXPECT_EQ(Stored("CurrentLevelForUI"), 41);
}

TEST_F(LevelFlowFixture, ASingleLevelStaysLevelOne) {
    SceneBuilder b(kGameScene);
    SceneJson& levels = b.BaseComponent("Managers", "LevelManager")["levelItems"];
    // With one level left, level 1 is also the last, so the first completion already enters the
    // loop and each draw can only give 1.
    levels.erase(levels.begin() + 1, levels.end());  // Env1 (100) alone
    Start(b.Text());
    for (int i = 0; i < 3; ++i) {
        GameManager::Instance()->StartLevelComplete(0);
        engine->Step(2);
        EXPECT_EQ(Stored("CurrentLevel"), 1);
        EXPECT_EQ(Stored("CurrentLevelForUI"), 2 + i);
        // A second completion within one load neither advances nor pays, so each round needs a
        // fresh load. Three rounds at 100 make the 300 checked at the end.
        Reload();
        EXPECT_TRUE(Active("Env1"));
    }
    EXPECT_EQ(Stored("LoopLevels"), 5);
    EXPECT_FLOAT_EQ(Wallet(), 300.f);
}

TEST_F(LevelFlowFixture, TestLevelForcesItsLevelAtEveryLoad) {
    SceneBuilder b(kGameScene);
    b.BaseComponent("Managers", "LevelManager")["testLevel"] = 2;
    Start(b.Text());
    EXPECT_TRUE(Active("Env2"));
    EXPECT_EQ(Stored("CurrentLevel"), 2);
    GameManager::Instance()->StartLevelComplete(0);
    engine->Step(2);
    // Completion advances from the forced level as usual, from 2 to 3; the next load then
    // overwrites the 3 with 2 again.
    EXPECT_EQ(Stored("CurrentLevel"), 3);
    Reload();
    EXPECT_EQ(Stored("CurrentLevel"), 2);
    EXPECT_TRUE(Active("Env2"));
    EXPECT_FALSE(Active("Env3"));
    // This 2 does not come from testLevel: the displayed number began at 1 and went up with the
    // one completion.
    EXPECT_EQ(TextOf("LevelTextTop"), "Level 2") << "the shown number still counts completions";
}

// A level outside 1..N (a hand-edited save, a scene with fewer levels, a testLevel past the end)
// is brought back into range and stored, so the level loop keeps working from there.
TEST_F(LevelFlowFixture, ALevelOutOfRangeIsBroughtBackIntoRange) {
    // A testLevel of 0 leaves the stored level in charge. Any other value replaces it before the
    // range is applied: 7 becomes 3, and -1 becomes 1 even though the stored 2 was valid.
    struct Case {
        int stored;
        int testLevel;
        int expected;
    } cases[] = {{0, 0, 1}, {-4, 0, 1}, {9, 0, 3}, {1, 7, 3}, {2, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " testLevel " << c.testLevel);
        // Each case gets a new engine on an emptied data directory, so no key from the case before
        // is left. The old engine is released before its directory is deleted.
        engine.reset();
        std::filesystem::remove_all(dataDir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        // The level has to be stored before Start, because loading the scene is what reads and
        // corrects it.
        Prefs::SetInt("CurrentLevel", c.stored);
        SceneBuilder b(kGameScene);
        b.BaseComponent("Managers", "LevelManager")["testLevel"] = c.testLevel;
        Start(b.Text());
        EXPECT_EQ(Stored("CurrentLevel"), c.expected);
        const std::string env = "Env" + std::to_string(c.expected);
        EXPECT_TRUE(Active(env.c_str()));
        EXPECT_EQ(Levels()->GetCurrentLevel(), c.expected - 1);
    }
}

TEST_F(LevelFlowFixture, StartResetsATimeScaleLeftByThePreviousScene) {
    Start();
    Time::SetTimeScale(0.5f);
    Reload();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}

// A second copy of a manager destroys its whole object at creation: its start grant never
// reaches the wallet and the first copy stays the instance.
TEST_F(LevelFlowFixture, ADuplicateManagerIsDestroyedAtCreation) {
    SceneBuilder b(kGameScene);
    // The spare asks for a grant of 50, so a wallet that stays at 0 shows that its start never
    // ran.
    b.ObjectBefore("Env1", "Spare").With("MoneyManager", {{"addMoney", 50}}).With("Text");
    Load(b.Text());
    MoneyManager* first = Get<MoneyManager>("Managers");
    EXPECT_EQ(MoneyManager::Instance(), first);
    EXPECT_EQ(Find("Spare"), nullptr) << "the duplicate's object is gone";
    // These frames give a grant that is paid after loading the time to show up in the wallet.
    engine->Step(3);
    EXPECT_EQ(MoneyManager::Instance(), first);
    EXPECT_FLOAT_EQ(Wallet(), 0.f);
    EXPECT_EQ(TextOf("MoneyText"), "0");
}

TEST_F(LevelFlowFixture, InstanceAfterAReloadIsTheNewSceneOneAndNothingOnceDestroyed) {
    Start();
    // A Ref can still be asked whether its object is alive after the reload, which a plain pointer
    // could not answer.
    Ref<GameManager> oldGm = GameManager::Instance();
    Ref<UIManager> oldUi = UIManager::Instance();
    Reload();
    EXPECT_FALSE(oldGm.IsAlive());
    EXPECT_FALSE(oldUi.IsAlive());
    ASSERT_NE(GameManager::Instance(), nullptr);
    EXPECT_EQ(GameManager::Instance(), Get<GameManager>("Managers"));
    EXPECT_EQ(UIManager::Instance(), Get<UIManager>("UI"));
    // The new GameManager's events reach the new UIManager: level start shows its gameplay panel.
    GameManager::Instance()->StartLevel();
    EXPECT_TRUE(Active("GamePlayPanel"));

    scene().Destroy(Find("UI"));
    EXPECT_EQ(UIManager::Instance(), nullptr) << "a destroyed instance reads as absent at once";
    engine->Step(1);
    GameManager::Instance()->StartLevelFail();  // the destroyed HUD unsubscribed itself
    // 120 frames are 2 s, longer than the 1.5 s a live HUD takes from the fail event to its panel.
    engine->Step(120);
    EXPECT_FALSE(Active("LevelFailPanel"));
}

TEST_F(LevelFlowFixture, InstanceFindsAManagerCreatedAfterLoading) {
    Start();
    EXPECT_EQ(CameraManager::Instance(), Get<CameraManager>("Main Camera"));
    scene().Destroy(Find("Main Camera"));
    engine->Step(1);
    // An empty answer must not be remembered: the same call has to find the manager added below,
    // without a frame in between.
    EXPECT_EQ(CameraManager::Instance(), nullptr);
    SceneObject* rig = scene().Create({.name = "Rig"});
    CameraManager* cm = rig->AddComponent<CameraManager>();
    EXPECT_EQ(CameraManager::Instance(), cm);
}

}  // namespace
