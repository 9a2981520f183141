// Hired helpers: hiring and their upgrades spend and store like the other upgrades, helpers on the
// shipped floor feed printers without passing a capacity or setting off the player's zones, and
// away earnings credit a capped pause once and never a short or backwards one.
#include "app/App.h"
#include "game/GameFixture.h"
#include "game/frame/ObjectPool.h"
#include "game/production/MaterialProductor.h"
#include "game/progression/HelperManager.h"
#include "game/projects/ProductManager.h"
#include "game/worker/HelperWorker.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

// Three hires (100, 200, 400); speed 3 -> 6 (50); capacity 2 -> 4 (80); $6 per helper-minute.
std::string HelperScene() {
    SceneBuilder b(kGameScene);
    b.ObjectBefore("Env1", "Helpers")
        .With("HelperManager", {{"hirePrices", {100, 200, 400}},
                                {"upgrade",
                                 {{"upgradeType", 2},
                                  {"speedLevelValues", {3, 6}},
                                  {"speedUpgradePrices", {50}},
                                  {"capacityLevelValues", {2, 4}},
                                  {"capacityUpgradePrices", {80}},
                                  {"speedUpgradeButton", "HSpdBuy"},
                                  {"speedUpgradePriceText", "HSpdPrice"}}},
                                {"hireButton", "HireBuy"},
                                {"hirePriceText", "HirePrice"},
                                {"hireCountText", "HireCount"},
                                {"awayIncomePerHelperMinute", 6},
                                {"awayRateFraction", 0.5},
                                {"awayMinSeconds", 60},
                                {"awayCapSeconds", 7200},
                                {"awayPanel", "AwayPanel"},
                                {"awayText", "AwayText"},
                                {"awayTextKey", "Away: {0}"}});
    b.ObjectBefore("Env1", "HireBuy").With("Button");
    b.ObjectBefore("Env1", "HirePrice").With("Text");
    b.ObjectBefore("Env1", "HireCount").With("Text");
    b.ObjectBefore("Env1", "HSpdBuy").With("Button");
    b.ObjectBefore("Env1", "HSpdPrice").With("Text");
    b.ObjectBefore("Env1", "AwayPanel").Active(false).Child("AwayText").With("Text");
    return b.Text();
}

int64_t gNow = 1'800'000'000;

struct HelperFixture : GameFixture {
    std::function<int64_t()> realClock = HelperManager::WallClock();
    HelperFixture() {
        sceneText = HelperScene();
        HelperManager::WallClock() = [] { return gNow; };
    }
    ~HelperFixture() override { HelperManager::WallClock() = realClock; }
    HelperManager* Helpers() { return HelperManager::Instance(); }
    // A save of `count` helpers whose clock was last stored `ago` seconds before now.
    void SavedHelpers(int count, int64_t ago) {
        Prefs::SetInt(HelperManager::kCountKey, count);
        Prefs::SetString(HelperManager::kAwayClockKey, std::to_string(gNow - ago));
        Prefs::Save();
    }
};

TEST_F(HelperFixture, HiringSpendsStoresAndStopsAtTheLastHire) {
    Start();
    EXPECT_EQ(TextOf("HirePrice"), "$100");
    EXPECT_EQ(TextOf("HireCount"), "0 / 3");
    EXPECT_FALSE(Interactable("HireBuy"));
    Helpers()->HireHelper();
    EXPECT_EQ(Helpers()->helperCount(), 0) << "no money, no hire";

    SetWallet(1000);
    engine->Step(1);
    EXPECT_TRUE(Interactable("HireBuy"));
    for (int i = 0; i < 4; ++i) Helpers()->HireHelper();
    EXPECT_EQ(Helpers()->helperCount(), 3);
    EXPECT_FLOAT_EQ(Wallet(), 300.f) << "100 + 200 + 400, the fourth press buys nothing";
    EXPECT_EQ(TextOf("HirePrice"), "MAX");
    EXPECT_FALSE(Interactable("HireBuy"));

    Helpers()->UpgradeHelperSpeed();
    Helpers()->UpgradeHelperSpeed();
    EXPECT_FLOAT_EQ(Helpers()->helperSpeed(), 6.f);
    EXPECT_FLOAT_EQ(Wallet(), 250.f);
    EXPECT_EQ(TextOf("HSpdPrice"), "MAX");

    Prefs::Save();
    Restart();
    EXPECT_EQ(Helpers()->helperCount(), 3);
    EXPECT_FLOAT_EQ(Helpers()->helperSpeed(), 6.f);
    EXPECT_EQ(Helpers()->helperCapacity(), 2);
}

TEST_F(HelperFixture, AnOldSaveWithoutHelperKeysHasNoHelpersAndNoAwayEarnings) {
    Start();
    Prefs::DeleteKey(HelperManager::kCountKey);
    Prefs::Save();
    Restart();
    EXPECT_EQ(Helpers()->helperCount(), 0);
    EXPECT_FLOAT_EQ(Helpers()->helperSpeed(), 3.f);
    EXPECT_FLOAT_EQ(Helpers()->awayPending(), 0.f);
    EXPECT_FALSE(Active("AwayPanel"));
}

struct AwayCase {
    const char* what;
    int helpers;
    int64_t ago;  // seconds since the stored clock; negative: the clock went backwards
    float pending;
};

TEST_F(HelperFixture, AwayEarningsFollowThePauseTheHelpersAndTheCap) {
    const AwayCase cases[] = {
        {"no helpers", 0, 3600, 0.f},
        {"a clock that went backwards", 2, -5000, 0.f},
        {"a pause under a minute", 2, 30, 0.f},
        {"ten minutes: 10 min x $6 x 2 helpers x 0.5", 2, 600, 60.f},
        {"three days are capped at two hours", 2, 3 * 86400, 720.f},
    };
    for (const AwayCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        std::filesystem::remove_all(dataDir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        SavedHelpers(c.helpers, c.ago);
        Start();
        EXPECT_FLOAT_EQ(Helpers()->awayPending(), c.pending);
        EXPECT_EQ(Active("AwayPanel"), c.pending > 0);
    }
}

TEST_F(HelperFixture, AwayEarningsAreCollectedOnceAndSurviveAKillBeforeCollecting) {
    SavedHelpers(1, 1200);  // 20 min x $6 x 0.5 = $60
    Start();
    EXPECT_EQ(TextOf("AwayText"), "Away: $60");
    // Killed before collecting: the next start offers the same amount, not more.
    Prefs::Save();
    Restart();
    EXPECT_FLOAT_EQ(Helpers()->awayPending(), 60.f);
    const float before = Wallet();
    Helpers()->CollectAwayEarnings();
    Helpers()->CollectAwayEarnings();
    EXPECT_FLOAT_EQ(Wallet(), before + 60.f);
    EXPECT_FALSE(Active("AwayPanel"));
    Prefs::Save();
    Restart();
    EXPECT_FLOAT_EQ(Helpers()->awayPending(), 0.f);
}

TEST_F(HelperFixture, ADamagedClockOrLevelsOutOfRangeStartSafely) {
    Prefs::SetInt(HelperManager::kCountKey, 99);
    Prefs::SetInt(HelperManager::kSpeedLevelKey, -4);
    Prefs::SetString(HelperManager::kAwayClockKey, "12ab");
    Prefs::Save();
    Start();
    EXPECT_EQ(Helpers()->helperCount(), 3) << "clamped to the hires that exist";
    EXPECT_FLOAT_EQ(Helpers()->helperSpeed(), 3.f);
    EXPECT_FLOAT_EQ(Helpers()->awayPending(), 0.f);
}

// The shipped floor, nobody at the controls, two helpers: blocks reach printers, no printer ever
// holds more than it can, and none of the player's zones reacts.
TEST(HelpersOnTheShippedFloor, FeedPrintersWithinCapacityAndNeverTouchThePlayersZones) {
    const std::string dir = ::testing::TempDir() + "/helpers-floor-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    Engine engine{EngineConfig{.dataDir = dir}};
    Prefs::SetInt(HelperManager::kCountKey, 2);
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.Step(1);
    HelperManager* hm = HelperManager::Instance();
    ASSERT_NE(hm, nullptr);
    ASSERT_EQ(hm->helpers().size(), 2u);
    PrinterManager* pm = PrinterManager::Instance();
    UIManager* ui = UIManager::Instance();
    int delivered = 0;
    for (int step = 0; step < 60 * 90; ++step) {
        engine.Step(1);
        int held = 0;
        for (auto& r : pm->printers) {
            Printer* p = r.Get();
            ASSERT_LE(p->materialCount(), p->materialCapacity()) << "printer " << p->id;
            held += p->materialCount();
        }
        delivered = std::max(delivered, held);
        // A block taken while it still bounces on the tray is carried at its true size.
        for (auto& h : hm->helpers())
            for (auto& b : h->carriedBlocks())
                if (SceneObject* o = b.Get()) {
                    ASSERT_NEAR(o->transform().localScale().x, 1.f, 1e-4f) << "a carried block at step " << step;
                }
        for (SceneObject* panel : {ui->productSelectPanel.Get(), ui->printerUpgradePanel.Get(),
                                   ui->machineUpgradePanel.Get(), ui->playerUpgradePanel.Get(), hm->panel.Get()})
            ASSERT_FALSE(panel && panel->activeSelf()) << "a helper opened " << panel->name;
    }
    EXPECT_GT(delivered, 0) << "no block reached a printer in 90 s";
    EXPECT_EQ(ProductManager::Instance()->currentProduct(), nullptr) << "nobody chose a project";
}

// Two helpers that carry more than the floor can take, arriving at the machine together: between
// them they never take more blocks than the printers have room for, so none are kept from the
// player for nobody.
TEST(HelpersOnTheShippedFloor, TogetherNeverTakeMoreBlocksThanThePrintersHaveRoomFor) {
    const std::string dir = ::testing::TempDir() + "/helpers-room-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    Engine engine{EngineConfig{.dataDir = dir}};
    Prefs::SetInt(HelperManager::kCountKey, 2);
    Prefs::SetInt(HelperManager::kCapacityLevelKey, 5);
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.Step(1);
    HelperManager* hm = HelperManager::Instance();
    ASSERT_EQ(hm->helpers().size(), 2u);
    PrinterManager* pm = PrinterManager::Instance();
    int room = 0;
    for (auto& r : pm->printers)
        if (Printer* p = r.Get(); p && p->isUnlocked) room += p->materialCapacity();
    ASSERT_LT(room, 2 * hm->helperCapacity()) << "the case needs helpers that could overfill the floor";
    int mostCarried = 0;
    for (int step = 0; step < 60 * 60; ++step) {
        engine.Step(1);
        int blocks = 0, carried = 0;
        for (auto& r : pm->printers)
            if (Printer* p = r.Get(); p && p->isUnlocked) blocks += p->materialCount();
        for (auto& h : hm->helpers()) carried += h->carried();
        mostCarried = std::max(mostCarried, carried);
        ASSERT_LE(blocks + carried, room) << "at step " << step;
    }
    EXPECT_GT(mostCarried, 0) << "the helpers took nothing";
}

// Later siblings draw over earlier ones: a level that ends while the hire panel or the away card
// is open must show its result on top, where its Next and Retry can be pressed.
TEST(HelpersOnTheShippedFloor, TheLevelResultPanelsDrawOverTheHelperPanels) {
    const std::string dir = ::testing::TempDir() + "/helpers-order-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    Engine engine{EngineConfig{.dataDir = dir}};
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.Step(1);
    HelperManager* hm = HelperManager::Instance();
    UIManager* ui = UIManager::Instance();
    ASSERT_TRUE(hm && ui);
    for (SceneObject* helperPanel : {hm->panel.Get(), hm->awayPanel.Get()})
        for (SceneObject* result : {ui->levelCompletePanel.Get(), ui->levelFailPanel.Get()}) {
            ASSERT_TRUE(helperPanel && result);
            ASSERT_EQ(helperPanel->transform().parent(), result->transform().parent());
            EXPECT_LT(helperPanel->transform().GetSiblingIndex(), result->transform().GetSiblingIndex())
                << result->name << " under " << helperPanel->name;
        }
}

// "Next" reloads the scene while helpers hold blocks: the blocks go with them, and the new floor
// has its helpers again, fed by the same rules.
TEST(HelpersOnTheShippedFloor, AReloadWhileHelpersCarryLeavesNoBlockBehindAndBringsThemBack) {
    const std::string dir = ::testing::TempDir() + "/helpers-reload-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    Engine engine{EngineConfig{.dataDir = dir}};
    Prefs::SetInt(HelperManager::kCountKey, 2);
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.Step(1);
    auto carrying = [] {
        int n = 0;
        for (auto& h : HelperManager::Instance()->helpers()) n += h->carried();
        return n;
    };
    std::vector<Ref<SceneObject>> held;
    for (int step = 0; step < 60 * 60 && carrying() == 0; ++step) engine.Step(1);
    ASSERT_GT(carrying(), 0) << "no helper took a block in a minute";
    for (auto& h : HelperManager::Instance()->helpers())
        for (auto& b : h->carriedBlocks()) held.push_back(b);
    GameManager::Instance()->NextLevel();
    engine.Step(2);
    for (auto& b : held) EXPECT_FALSE(b) << "a carried block outlived the scene";
    ASSERT_NE(HelperManager::Instance(), nullptr);
    EXPECT_EQ(HelperManager::Instance()->helpers().size(), 2u);
    for (int step = 0; step < 60 * 60 && carrying() == 0; ++step) engine.Step(1);
    EXPECT_GT(carrying(), 0) << "the reloaded helpers took nothing";
}

// After a reload the pool holds a helper for every place in the hire table, each carrying the
// rig that the template was given at load: a hire takes one, and it stands, looks and works as a
// helper made at the start of the level does.
TEST(HelpersOnTheShippedFloor, AHelperHiredAfterAReloadIsAParkedCopyThatWorksAsTheFirstOne) {
    const std::string dir = ::testing::TempDir() + "/helpers-pooled-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    Engine engine{EngineConfig{.dataDir = dir}};
    Prefs::SetInt(HelperManager::kCountKey, 1);
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.Step(60 * 10);  // the machine makes blocks: the level has used the pool
    GameManager::Instance()->NextLevel();
    engine.Step(2);
    HelperManager* hm = HelperManager::Instance();
    ASSERT_NE(hm, nullptr);
    ASSERT_EQ(hm->helpers().size(), 1u);
    ASSERT_GE(hm->maxHelpers(), 2);
    const SceneObject& tmpl = *hm->helperPrefab;
    EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), tmpl), hm->maxHelpers() - 1);

    MoneyManager::Instance()->SetMoney(hm->HirePrice());
    const size_t objects = engine.scene().objectCount();
    hm->HireHelper();
    ASSERT_EQ(hm->helpers().size(), 2u);
    EXPECT_EQ(engine.scene().objectCount(), objects) << "a parked helper, not a new one";
    HelperWorker* first = hm->helpers()[0].Get();
    HelperWorker* hired = hm->helpers()[1].Get();
    ASSERT_TRUE(first && hired);
    EXPECT_TRUE(hired->gameObject().activeInHierarchy());
    const Vec3 spawn = hm->spawnPoint->transform().position();
    EXPECT_NEAR(hired->transform().position().x, spawn.x + 0.9f, 1e-3f) << "beside the first one";
    EXPECT_NEAR(hired->transform().position().z, spawn.z, 1e-3f);
    EXPECT_EQ(hired->capacity(), first->capacity());
    std::vector<ProceduralCharacter*> a, b;
    first->gameObject().GetComponentsInChildren(a, true);
    hired->gameObject().GetComponentsInChildren(b, true);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        std::vector<MeshRenderer*> ra, rb;
        a[i]->gameObject().GetComponentsInChildren(ra, true);
        b[i]->gameObject().GetComponentsInChildren(rb, true);
        EXPECT_EQ(ra.size(), rb.size()) << "the same rig";
        EXPECT_GT(rb.size(), 0u);
        for (size_t k = 0; k < rb.size() && k < ra.size(); ++k) {
            EXPECT_EQ(ra[k]->gameObject().name, rb[k]->gameObject().name);
            EXPECT_EQ(ra[k]->material().color(), rb[k]->material().color());
        }
    }
    bool carried = false;
    for (int step = 0; step < 60 * 60 && !carried; ++step) {
        engine.Step(1);
        carried = hired->carried() > 0;
    }
    EXPECT_TRUE(carried) << "the hired helper took nothing in a minute";
}

}  // namespace
