// The worker's stack and its zone dispatch, driven through the stick and real trigger reports:
// blocks from the machine, into printers and the bin, the panels, parts and products in the
// hands, the sales desk, and the guide arrow.
#include "../production/FloorFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

// Drives one worker around the floor and checks what each zone does to the stack and the hands. A
// test places the worker with Teleport or walks it with the stick, lets time pass with Steps
// (fixed steps of 0.02 s) or RunFor (seconds), then reads the worker, printers, project, animator
// and tutorial. A teleport shows no effect until steps have run: the first reports the enter, the
// following ones the stays that the take and drop times count. Some zones also need a stick at
// rest, so the tests pair a walk through with a stop inside.
struct WorkerFixture : FloorFixture {
    void SetUp() override { Load(); }

    // Steps until the machine holds at least `n` blocks. The bound of 2000 steps (40 s) turns a
    // machine that never fills into a failed assertion instead of an endless loop. ASSERT leaves
    // only this helper, so the calling test still runs on after a failure.
    void FillMachine(int n) {
        for (int i = 0; i < 2000 && int(machine->materialObjs().size()) < n; ++i) Steps(1);
        ASSERT_GE(int(machine->materialObjs().size()), n);
        Steps(15);  // the last hop lands
    }
    int Carried() const { return worker->carriedMaterialCount(); }
    Vec3 CarryPoint() { return worker->carryPoint->transform().position(); }
    // A printed part of `templateName` waiting in `p`, taken into the hands in its zone.
    ProductPart* TakePartFrom(Printer* p, const char* templateName, Vec3 zone) {
        // The part is put straight into the printer's slot, without printing. The worker must come
        // with empty hands and no blocks on the back, or the part stays in the printer and the
        // check below fails.
        ProductPart* part = PrintedPart(templateName, p);
        p->SetCompletedPart(part);
        Teleport(zone);
        Steps(3);
        EXPECT_EQ(worker->carriedProductPart(), part);
        return part;
    }
    // Walks from `from` along `dir` (a unit stick direction) for `steps` fixed steps.
    void WalkThrough(Vec3 from, Vec2 dir, int steps) {
        // The step at rest runs where the worker still stands, before the teleport, so no earlier
        // motion is carried over to `from`.
        Stick(0, 0);
        Steps(1);
        Teleport(from);
        // The stick is pushed before any step runs at `from`, so the worker is walking from the
        // first one. At speed 10 it covers 0.1 per step, so 60 steps are about 6 units.
        Stick(dir.x, dir.y);
        Steps(steps);
        // The last step is at rest again, so a walk meant to show that passing does nothing must
        // end beyond the zone.
        Stick(0, 0);
        Steps(1);
    }
    // As a printer does when it takes a part of the project: off the list, into the printed copies.
    static void MarkTaken(Product* product, const char* partName) {
        auto& waiting = product->productPartsToPrint;
        for (size_t i = 0; i < waiting.size(); ++i)
            if (waiting[i]->partName == partName) {
                // Taking the part shortens the list, so the loop ends here instead of going on
                // with an old index. Of several parts with the same name only the first is taken.
                product->TakePartToPrint(i);
                return;
            }
        ADD_FAILURE() << "no waiting part " << partName;
    }
};

TEST_F(WorkerFixture, TakesABlockPerTakeTimeUpToCapacityThenShowsTheFullSignUntilItLeaves) {
    EXPECT_EQ(worker->capacity(), 5) << "the worker's capacity level 1";
    // Ten blocks are twice the capacity, so it is the worker's limit and not the supply that ends
    // the taking.
    FillMachine(10);
    TutorialManager::Instance()->OpenTutorial("go_to_material_productor");
    SceneObject* sign = worker->maxUI.Get();

    Teleport(kAtMachine);
    std::vector<int> takenAt;
    // The takes are due at steps 11, 21, 31, 41 and 51. The remaining 39 steps show that a full
    // worker takes no sixth block.
    for (int step = 1; step <= 90; ++step) {
        const int before = Carried();
        Steps(1);
        if (Carried() != before) takenAt.push_back(step);
        if (Carried() < 5) {
            EXPECT_FALSE(sign->activeSelf()) << "step " << step;
        }
    }
    // The enter step takes nothing; then one block every 0.2 s = 10 stays.
    ASSERT_EQ(takenAt.size(), 5u);
    EXPECT_EQ(takenAt[0], 11);
    for (size_t i = 1; i < takenAt.size(); ++i) EXPECT_EQ(takenAt[i] - takenAt[i - 1], 10) << i;
    EXPECT_EQ(anim->GetInteger("CarrySize"), 1);
    EXPECT_EQ(Tutorial(), "go_to_printer");

    ASSERT_TRUE(sign->activeSelf());
    // The sign stands half a unit above the topmost block, so its height depends on the stack.
    ExpectNear(sign->transform().position(),
               worker->carriedMaterials().back()->transform().position() + Vec3(0, 0.5f, 0));
    ExpectNear(sign->transform().localScale(), Vec3(1.f));
    EXPECT_GT(machine->materialObjs().size(), 0u) << "the machine has more, the worker takes none";

    // Leaving the machine shrinks the sign away over 0.2 s.
    Teleport(kNowhere);
    // One step for the exit, then 5 × 0.02 = 0.1 s, half of the shrink. The wide bounds below only
    // ask for a scale on its way down, whatever the curve.
    Steps(1 + 5);
    EXPECT_TRUE(sign->activeSelf());
    EXPECT_LT(sign->transform().localScale().x, 0.9f);
    EXPECT_GT(sign->transform().localScale().x, 0.1f);
    Steps(10);
    EXPECT_FALSE(sign->activeSelf());
    EXPECT_EQ(Carried(), 5);
}

TEST_F(WorkerFixture, TheStackTrailsTheWorkerAndSettlesIntoAColumnOnTheCarryPoint) {
    // Without turning, the carry point keeps its offset from the worker, so the lag measured below
    // comes from the walk along x alone.
    walk->lookAtJoystickDir = false;
    GiveBlocks(4);
    // One block is given a wrong scale on purpose: following the stack must also bring it back to
    // 1.
    worker->carriedMaterials()[2]->transform().SetLocalScale(Vec3(0.5f));
    Steps(100);
    auto expectColumn = [&] {
        // The bottom block sits on the carry point itself and gets the tight tolerance. The others
        // are measured from the block below, 0.25 apart, so the fourth ends 0.75 above the point.
        ExpectNear(worker->carriedMaterials()[0]->transform().position(), CarryPoint(), 1e-5f);
        for (size_t i = 1; i < 4; ++i)
            ExpectNear(worker->carriedMaterials()[i]->transform().position(),
                       worker->carriedMaterials()[i - 1]->transform().position() + Vec3(0, 0.25f, 0), 1e-3f);
    };
    expectColumn();
    ExpectNear(worker->carriedMaterials()[2]->transform().localScale(), Vec3(1.f), 1e-6f);

    Stick(-1, 0);  // walk along -x: the upper blocks lag behind (towards +x)
    Steps(10);
    // The bottom block follows the carry point in the step's FixedUpdate, before the physics
    // moves the worker: it trails by at most one step's displacement (0.1 at speed 10).
    EXPECT_LE(glm::length(worker->carriedMaterials()[0]->transform().position() - CarryPoint()), 0.1f + 1e-4f);
    // The difference is signed: walking towards -x, a block left behind has the larger x, so a
    // positive value means that it trails.
    const float lag1 = worker->carriedMaterials()[1]->transform().position().x - CarryPoint().x;
    const float lag3 = worker->carriedMaterials()[3]->transform().position().x - CarryPoint().x;
    EXPECT_GT(lag1, 0.05f);
    EXPECT_GT(lag3, lag1) << "the higher, the further behind";

    Stick(0, 0);
    Steps(100);
    expectColumn();
}

TEST_F(WorkerFixture, WalkingThroughAPrinterDropsABlockPerDropTimeUntilThePrinterIsFull) {
    GiveBlocks(5);
    TutorialManager::Instance()->OpenTutorial("go_to_printer");
    SceneObject* sign = worker->maxUI.Get();
    // Switched on by hand, so that its hiding at the first drop can be seen.
    sign->SetActive(true);

    // The worker starts short of the printer and walks 3 + 80 steps, about 8.3 units, which takes
    // it from z 4 past z 10 without a stop.
    Teleport({0, 0, 4});
    Stick(0, 1);
    Steps(3);
    std::vector<int> droppedAt;
    for (int step = 1; step <= 80; ++step) {
        const int before = Carried();
        Steps(1);
        if (Carried() != before) {
            droppedAt.push_back(step);
            EXPECT_EQ(walk->moveState(), MoveState::Moving) << "dropped while walking";
        }
    }
    EXPECT_GT(worker->transform().position().z, 10.f) << "walked right through";
    ASSERT_EQ(droppedAt.size(), 4u) << "the printer holds 4";
    // Five steps are 0.1 s between drops. Only the gaps are checked, since the first drop depends
    // on where the walk enters the zone.
    for (size_t i = 1; i < droppedAt.size(); ++i) EXPECT_EQ(droppedAt[i] - droppedAt[i - 1], 5) << i;
    EXPECT_EQ(printerS->materialCount(), 4);
    EXPECT_EQ(printerS->matObjs().size(), 4u);
    EXPECT_EQ(Carried(), 1);
    EXPECT_FALSE(sign->activeSelf()) << "hidden at the first drop";
    EXPECT_EQ(Tutorial(), " ") << "go_to_printer closed";
    EXPECT_EQ(anim->GetInteger("CarrySize"), 1) << "a block is left";
}

TEST_F(WorkerFixture, APrintersFinishedPartGoesToEmptyHandsOnlyAndSetsTheCarrySize) {
    // With a block on the back the block goes in and the part stays.
    ProductPart* waiting = PrintedPart("PartS", printerS);
    printerS->SetCompletedPart(waiting);
    GiveBlocks(1);
    Teleport(kAtPrinterS);
    Steps(1 + 5);  // the enter step, then 0.1 s of stays drops the block
    EXPECT_EQ(Carried(), 0);
    EXPECT_EQ(printerS->materialCount(), 1);
    EXPECT_EQ(printerS->completedProductPart(), waiting);
    EXPECT_FALSE(worker->carriedProductPart());
    Steps(1);
    EXPECT_EQ(worker->carriedProductPart(), waiting) << "then, with empty hands, the part";
    // The hands are emptied and the part destroyed, because the cases below need free hands for
    // each pick-up.
    worker->SetCarriedProductPart(nullptr);
    engine.scene().Destroy(&waiting->gameObject());

    // The carry size follows the size of the part: 1 for S, 2 for M, 3 for L.
    struct Case {
        Printer* printer;
        const char* part;
        Vec3 zone;
        int carrySize;
    } cases[] = {
        {printerS, "PartS", kAtPrinterS, 1}, {printerM, "PartM", kAtPrinterM, 2}, {printerL, "PartL", kAtPrinterL, 3}};
    TutorialManager::Instance()->OpenTutorial("take_product_part");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Leaving first makes every case a new visit, also the first one, where the worker still
        // stands at printerS.
        Teleport(kNowhere);
        Steps(2);
        ProductPart* part = TakePartFrom(c.printer, c.part, c.zone);
        EXPECT_FALSE(c.printer->completedProductPart()) << "the printer's slot is empty";
        EXPECT_EQ(anim->GetInteger("CarrySize"), c.carrySize);
        EXPECT_EQ(part->transform().parent(), &worker->carryPoint->transform());
        // Long enough for the part to reach its place in the hands, which is the part's own carry
        // pose relative to the carry point.
        engine.RunFor(0.32);
        ExpectNear(part->transform().localPosition(), part->carryLocalPosition);
        ExpectNear(part->transform().localEulerAngles(), part->carryLocalEuler, 0.05f);
        // A second finished part is not taken while the hands are full.
        ProductPart* another = PrintedPart(c.part, c.printer);
        c.printer->SetCompletedPart(another);
        Steps(3);
        EXPECT_EQ(worker->carriedProductPart(), part);
        EXPECT_EQ(c.printer->completedProductPart(), another);
        // Slot and hands are both cleared, so that nothing is left over for the next printer.
        c.printer->TakeCompletedPart();
        worker->SetCarriedProductPart(nullptr);
    }
    EXPECT_EQ(Tutorial(), "go_to_merge_area");
}

TEST_F(WorkerFixture, TheRecycleBinTakesBlocksOnlyWhileTheWorkerStandsStill) {
    GiveBlocks(3);
    WalkThrough({16, 0, -3}, {0, 1}, 60);
    EXPECT_GT(worker->transform().position().z, 2.f);
    EXPECT_EQ(Carried(), 3) << "walking through throws nothing";

    // The handle is taken while the block is still in the list, since it leaves the list when
    // dropped. It turns false once the block is destroyed, which tells a block on its way from one
    // that is gone.
    Ref<SceneObject> top = worker->carriedMaterials().back();
    Teleport(kAtBin);
    Steps(1 + 5);
    EXPECT_EQ(Carried(), 2) << "one per 0.1 s of standing";
    ASSERT_TRUE(top);
    engine.RunFor(0.2);
    EXPECT_LT(top->transform().localScale().x, 1.f) << "shrinking on its way";
    engine.RunFor(0.15);
    EXPECT_FALSE(top) << "gone when its path ends";
    // The other two blocks need only 0.2 s more of standing, which has long passed by now.
    Steps(15);
    EXPECT_EQ(Carried(), 0);
    EXPECT_EQ(anim->GetInteger("CarrySize"), 0);
}

TEST_F(WorkerFixture, EachPanelOpensOncePerVisitAndOnlyWhileStandingStill) {
    struct Case {
        Vec3 zone;
        const char* zoneName;
        const char* panel;
    } cases[] = {{kAtSelect, "ProductSelectArea", "ProductPanel"},
                 {kAtPlayerUpgrade, "PlayerUpgradeArea", "PlayerPanel"},
                 {kAtMachineUpgrade, "MachineUpgradeArea", "MachinePanel"},
                 {kAtPrinterUpgrade, "PrinterUpgradeArea", "PrinterPanel"}};
    UIManager* ui = UIManager::Instance();
    EXPECT_EQ(Tutorial(), "go_to_select_project");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Inactive objects are not found by name: reach the panel through the manager.
        SceneObject* panel = nullptr;
        for (SceneObject* p : {ui->productSelectPanel.Get(), ui->playerUpgradePanel.Get(),
                               ui->machineUpgradePanel.Get(), ui->printerUpgradePanel.Get()})
            if (p && p->name == c.panel) panel = p;
        ASSERT_NE(panel, nullptr);
        SceneObject* zone = Find(c.zoneName);

        // From 3 units before the zone's centre, 60 steps end about 3 units behind it, so the
        // final step at rest falls outside.
        WalkThrough(c.zone - Vec3(3, 0, 0), {1, 0}, 60);
        EXPECT_FALSE(panel->activeSelf()) << "walking through opens nothing";

        Teleport(c.zone);
        Steps(3);
        EXPECT_TRUE(panel->activeSelf());
        EXPECT_TRUE(worker->panelOpened());
        // Only the product selection zone moves this tutorial on.
        if (c.zone == kAtSelect) {
            EXPECT_EQ(Tutorial(), "select_project");
        }
        engine.RunFor(0.25);
        ExpectNear(zone->transform().localScale(), Vec3(1.2f));

        ui->ClosePanel(panel);
        // These 0.6 s of standing still would reopen the panel if standing alone were enough.
        Steps(30);
        EXPECT_FALSE(panel->activeSelf()) << "closed while standing there: stays closed";

        // Leaving ends the visit: the opened flag falls, the zone shrinks back to scale 1, and the
        // next visit may open the panel again.
        Teleport(kNowhere);
        Steps(2);
        EXPECT_FALSE(worker->panelOpened());
        engine.RunFor(0.15);
        ExpectNear(zone->transform().localScale(), Vec3(1.f));

        Teleport(c.zone);
        Steps(3);
        EXPECT_TRUE(panel->activeSelf()) << "back again: opens again";
        ui->ClosePanel(panel);
        Teleport(kNowhere);
        Steps(2);
    }
    EXPECT_TRUE(gm->gameData.IsTutorialCompleted("go_to_select_project"));
}

TEST_F(WorkerFixture, TheSalesDeskSellsAPartInHandAndPutsItBackInTheQueue) {
    Product* kit = StartKit();
    Steps(1);
    MarkTaken(kit, "S1");
    // Kept to show below that this very entry returns to the waiting list, and not a new one or
    // the part that was sold.
    ProductPart* partTemplate = kit->printedPartsCopy().back().Get();
    Ref<ProductPart> part = TakePartFrom(printerS, "PartS", kAtPrinterS);

    WalkThrough({-3, 0, -8}, {1, 0}, 60);
    EXPECT_TRUE(part) << "walking through sells nothing";
    EXPECT_EQ(worker->carriedProductPart(), part);
    EXPECT_TRUE(pm->moneys().empty());

    Teleport(kAtSell);
    Steps(3);
    EXPECT_FALSE(part) << "the sold part is gone";
    EXPECT_FALSE(worker->carriedProductPart());
    EXPECT_EQ(anim->GetInteger("CarrySize"), 0);
    ASSERT_FALSE(kit->productPartsToPrint.empty());
    EXPECT_EQ(kit->productPartsToPrint.back().Get(), partTemplate) << "queued to be printed again";
    EXPECT_TRUE(kit->printedPartsCopy().empty());
    EXPECT_EQ(pm->currentProduct(), kit) << "the project goes on";
    engine.RunFor(0.2);
    // The amounts are summed, so the check does not depend on how many stacks the price is split
    // into.
    float laid = 0;
    for (auto& m : pm->moneys()) laid += m->amount;
    EXPECT_FLOAT_EQ(laid, 40.f) << "a money stack worth the part's price";
}

TEST_F(WorkerFixture, TheCompleteProductIsPickedUpAtTheMergeAreaAndSoldCarriedOrNot) {
    for (bool pickUp : {true, false}) {
        SCOPED_TRACE(pickUp ? "carried to the desk" : "sold from where it stands");
        // The second pass starts with the worker still at the desk from the first sale. It has to
        // leave, or the next teleport there would be no new visit.
        Teleport(kNowhere);
        Steps(2);
        Product* kit = StartKit();
        Steps(1);
        Ref<Product> kitRef = kit;
        // Read before the sale, because the product is destroyed with it.
        const float price = kit->price();
        kit->MarkComplete();  // as when its last part lands
        if (pickUp) {
            GiveBlocks(1);
            Teleport(kAtMerge);
            Steps(3);
            EXPECT_FALSE(worker->carriedProduct()) << "not with a block on the back";
            worker->ClearCarriedMaterials();
            // The worker is already in the zone: one more stay with a free back is enough, without
            // entering again.
            Steps(1);
            EXPECT_EQ(worker->carriedProduct(), kit);
            EXPECT_EQ(anim->GetInteger("CarrySize"), 2) << "an M product";
            EXPECT_EQ(Tutorial(), "sell_product");
            EXPECT_EQ(kit->transform().parent(), &worker->carryPoint->transform());
            engine.RunFor(0.32);
            ExpectNear(kit->transform().localPosition(), kit->carryLocalPosition);
        }
        // Removes the money already laid, such as that of the first pass, so the sum below holds
        // this sale alone.
        pm->TakeLaidMoneys();
        Teleport(kAtSell);
        Steps(3);
        EXPECT_FALSE(pm->currentProduct()) << "sold";
        EXPECT_FALSE(worker->carriedProduct());
        EXPECT_EQ(anim->GetInteger("CarrySize"), 0);
        engine.RunFor(0.3);
        float laid = 0;
        for (auto& m : pm->moneys()) laid += m->amount;
        EXPECT_FLOAT_EQ(laid, price);
        EXPECT_FALSE(kitRef) << "no customer: the product leaves with the sale";
    }
}

TEST_F(WorkerFixture, WalkingThroughTheMergeAreaHandsThePartToTheProjectButNeverWithoutOne) {
    ProductPart* part = TakePartFrom(printerS, "PartS", kAtPrinterS);
    WalkThrough({8, 0, -3}, {0, 1}, 60);
    EXPECT_EQ(worker->carriedProductPart(), part) << "no project: the part stays in the hands";
    EXPECT_EQ(anim->GetInteger("CarrySize"), 1);

    Product* kit = StartKit();
    // The project must count S1 as taken by a printer before a part for it can arrive.
    MarkTaken(kit, "S1");
    TutorialManager::Instance()->OpenTutorial("go_to_merge_area");
    WalkThrough({8, 0, -3}, {0, 1}, 60);
    EXPECT_FALSE(worker->carriedProductPart()) << "handed over without stopping";
    EXPECT_EQ(anim->GetInteger("CarrySize"), 0);
    // The part is not used up by the handover: it lives on as a child of the product.
    EXPECT_EQ(part->transform().parent(), &kit->transform());
    ASSERT_FALSE(pm->remainingPartProperties().empty());
    EXPECT_TRUE(pm->remainingPartProperties().front().isDone);
    EXPECT_EQ(Tutorial(), " ");
}

TEST_F(WorkerFixture, TheGuideArrowShowsAtTheWorkerOnlyWhileItsTargetIsOffScreen) {
    Teleport({-1, 0, -4});
    SceneObject* arrow = worker->tutorialArrow.Get();
    SceneObject* target = &Find("PrinterS")->transform().Find("Body")->gameObject();
    worker->OpenTutorialArrow(target);
    ExpectNear(worker->arrowTargetLookPos(), Vec3(0, 0.2f, 8));
    Steps(2);
    EXPECT_FALSE(arrow->activeSelf()) << "the target is on screen";

    // Half a turn puts the printer behind the camera while worker and target stay where they are.
    Camera::main()->transform().SetEulerAngles({45, 180, 0});
    Steps(2);
    EXPECT_TRUE(arrow->activeSelf());
    ExpectNear(arrow->transform().position(), worker->transform().position());
    // The look point is 0.2 above the floor, so the height is dropped and only the heading
    // compared: from (-1, -4) to (0, 8) in x and z is (1, 12).
    Vec3 f = arrow->transform().forward();
    f.y = 0;
    ExpectNear(glm::normalize(f), glm::normalize(Vec3(1, 0, 12)), 1e-3f);

    Camera::main()->transform().SetEulerAngles({45, 0, 0});
    Steps(1);
    EXPECT_FALSE(arrow->activeSelf()) << "back on screen";
    // The camera turns away again, a view in which an open arrow would show, so a hidden one
    // proves the closing.
    Camera::main()->transform().SetEulerAngles({45, 180, 0});
    worker->CloseTurorialArrow();
    Steps(2);
    EXPECT_FALSE(arrow->activeSelf()) << "closed for good";
}

TEST_F(WorkerFixture, AWorkerUpgradeRaisesItsCapacityAndSpeed) {
    // Enough for both upgrades. Capacity goes from 5 to 7, and speed from 10 to 15, that is from
    // 0.1 to 0.15 units per step.
    money->SetMoney(20);
    UpgradeManager::Instance()->UpgradePlayerCapacity();
    UpgradeManager::Instance()->UpgradePlayerSpeed();
    EXPECT_EQ(worker->capacity(), 7);
    EXPECT_FLOAT_EQ(walk->speed, 15.f);
}

}  // namespace
