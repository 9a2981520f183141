// The material machine: production timer, the tray laid out point by point and layer by layer,
// taking from the top, the full sign, and the re-laying after an upgrade.
#include "FloorFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

struct MachineFixture : FloorFixture {
    void SetUp() override { Load(); }

    // World positions of the placement points of tray level `level` (1 or 2).
    std::vector<Vec3> Points(int level) {
        std::vector<Vec3> out;
        const char* tray = level == 1 ? "Tray1" : "Tray2";
        Transform* t = machine->transform().Find(tray);
        for (Transform* c : t->children()) out.push_back(c->position());
        return out;
    }
    // Blocks made so far (every block is a child of the machine with a renderer).
    int BlocksMade() {
        int n = 0;
        for (Transform* c : machine->transform().children())
            n += c->gameObject().IsAlive() && c->gameObject().GetComponent<MeshRenderer>() ? 1 : 0;
        return n;
    }
    // Steps until the tray holds `n` landed blocks; returns the steps taken.
    int StepUntilOnTray(size_t n) {
        int steps = 0;
        while (machine->materialObjs().size() < n && steps < 3000) {
            Steps(1);
            ++steps;
        }
        EXPECT_EQ(machine->materialObjs().size(), n);
        return steps;
    }
    void ExpectLaidOut(const std::vector<Vec3>& points, float firstHeight) {
        for (size_t k = 0; k < machine->materialObjs().size(); ++k) {
            SCOPED_TRACE("block " + std::to_string(k));
            const Vec3 p = points[k % points.size()];
            ExpectNear(machine->materialObjs()[k]->transform().position(),
                       Vec3(p.x, firstHeight + 0.25f * float(k / points.size()), p.z));
        }
    }
    SceneObject* Sign() { return machine->maxUI.Get(); }
};

TEST_F(MachineFixture, TheTrayFillsPointByPointAndLayerByLayerThenTheFullSignShowsOverTheTopBlock) {
    EXPECT_FLOAT_EQ(machine->spawnTime(), 0.3f);
    EXPECT_EQ(machine->capacity(), 10);
    StepUntilOnTray(10);
    EXPECT_EQ(BlocksMade(), 10) << "no block beyond the capacity, not even riding out";
    Steps(12);  // 0.24 s: the last hop has landed, the sign waits 0.1 s
    EXPECT_FALSE(Sign()->activeSelf());
    Steps(5);
    ASSERT_TRUE(Sign()->activeSelf());
    ExpectLaidOut(Points(1), 0.5f);
    // Points 1-4 at 0.5, 1-4 at 0.75, points 1-2 at 1.0; the sign 0.5 over the tenth block.
    ExpectNear(Sign()->transform().position(), Vec3(Points(1)[1].x, 1.5f, Points(1)[1].z));

    Steps(150);
    EXPECT_EQ(BlocksMade(), 10) << "a full machine makes nothing";
    EXPECT_EQ(machine->matObjsCount(), 10);
}

TEST_F(MachineFixture, TakingFromAFullStoreHidesTheSignAndTheNextBlockTakesTheFreedPlace) {
    StepUntilOnTray(10);
    Steps(20);
    ASSERT_TRUE(Sign()->activeSelf());

    // The worker takes one (after the enter step and 0.2 s of stays) and walks away.
    Teleport(kAtMachine);
    Steps(11);
    Teleport(kNowhere);
    ASSERT_EQ(worker->carriedMaterialCount(), 1);
    EXPECT_EQ(machine->materialObjs().size(), 9u);
    EXPECT_EQ(machine->matObjsCount(), 9);
    // The timer stood still while the machine was full, so the next block comes 0.3 s after
    // the take (15 frames), not at once.
    const int made = BlocksMade();  // nine on the tray and the one on the worker's back
    Steps(13);
    EXPECT_EQ(BlocksMade(), made);
    EXPECT_FALSE(Sign()->activeSelf()) << "shrunk away over 0.2 s";
    Steps(2);
    EXPECT_EQ(BlocksMade(), made + 1);
    // It lands at point 2 of the third layer, where the taken one was.
    StepUntilOnTray(10);
    Steps(12);
    ExpectNear(machine->materialObjs().back()->transform().position(), Vec3(Points(1)[1].x, 1.0f, Points(1)[1].z));
    Steps(6);
    EXPECT_TRUE(Sign()->activeSelf()) << "full again";
}

TEST_F(MachineFixture, TakingBelowAnEmptyLayerStepsDownToTheSlotJustEmptied) {
    StepUntilOnTray(10);
    Steps(20);
    std::vector<SceneObject*> taken;
    for (int i = 0; i < 2; ++i) taken.push_back(machine->GetLastMaterial());
    // 8 blocks: two full layers, the third begun but empty.
    EXPECT_EQ(machine->spawnedMaterialCount(), 0);
    EXPECT_FLOAT_EQ(machine->yPos(), 1.0f);
    taken.push_back(machine->GetLastMaterial());
    EXPECT_EQ(machine->spawnedMaterialCount(), 3) << "point 4 of the second layer";
    EXPECT_FLOAT_EQ(machine->yPos(), 0.75f);
    for (SceneObject* b : taken) engine.scene().Destroy(b);

    StepUntilOnTray(8);
    Steps(12);
    ExpectNear(machine->materialObjs().back()->transform().position(), Vec3(Points(1)[3].x, 0.75f, Points(1)[3].z));
    StepUntilOnTray(10);
    Steps(12);
    ExpectLaidOut(Points(1), 0.5f);

    // Emptied altogether: nothing more to give.
    while (SceneObject* b = machine->GetLastMaterial()) engine.scene().Destroy(b);
    EXPECT_EQ(machine->GetLastMaterial(), nullptr);
}

TEST_F(MachineFixture, ACapacityUpgradeReLaysTheBlocksOnTheNewTrayAndProductionGoesOnToTheNewCapacity) {
    StepUntilOnTray(10);
    Steps(20);
    ASSERT_TRUE(Sign()->activeSelf());
    SceneObject* tray1 = &machine->transform().Find("Tray1")->gameObject();
    SceneObject* tray2 = &machine->transform().Find("Tray2")->gameObject();
    machine->materialObjs()[3]->transform().SetLocalScale(Vec3(1.2f));  // as if caught mid-punch

    money->SetMoney(10);
    UpgradeManager::Instance()->UpgradeMachineCapacity();
    EXPECT_EQ(machine->capacity(), 14);
    EXPECT_FALSE(tray1->activeSelf());
    EXPECT_TRUE(tray2->activeSelf());
    ExpectLaidOut(Points(2), 0.4f);
    ExpectNear(machine->materialObjs()[3]->transform().localScale(), Vec3(1.f));
    EXPECT_EQ(machine->spawnedMaterialCount(), 4);
    EXPECT_FLOAT_EQ(machine->yPos(), 0.65f);
    Steps(11);
    EXPECT_FALSE(Sign()->activeSelf()) << "no longer full";

    StepUntilOnTray(14);
    Steps(12);
    ExpectLaidOut(Points(2), 0.4f);
    Steps(6);
    ASSERT_TRUE(Sign()->activeSelf()) << "full at the new capacity";
    ExpectNear(Sign()->transform().position(),
               machine->materialObjs().back()->transform().position() + Vec3(0, 0.5f, 0));
    EXPECT_EQ(BlocksMade(), 14);

    // A speed upgrade takes effect from the next block; the running timer keeps its value.
    machine->GetLastMaterial();
    Steps(5);
    const float timer = machine->spawnTimer();
    EXPECT_GT(timer, 0.f);
    money->SetMoney(10);
    UpgradeManager::Instance()->UpgradeMachineSpeed();
    EXPECT_FLOAT_EQ(machine->spawnTime(), 0.15f);
    EXPECT_FLOAT_EQ(machine->spawnTimer(), timer);
}

TEST_F(MachineFixture, TheFullSignIsNotShownWhenTheStoreEmptiedDuringItsWait) {
    StepUntilOnTray(10);
    Steps(20);
    while (SceneObject* b = machine->GetLastMaterial()) engine.scene().Destroy(b);
    Steps(12);
    ASSERT_FALSE(Sign()->activeSelf());
    machine->StartOpenMaxUI();
    Steps(10);
    EXPECT_FALSE(Sign()->activeSelf()) << "no top block to mark";
}

}  // namespace
