// Printers: the material store, the choice and creation of the next part, printing with its
// consumption, the work light, the head's motion and the bottom-up reveal.
#include "FloorFixture.h"
#include "game/frame/GameManager.h"
#include "game/frame/ObjectPool.h"

using namespace pw;
using namespace pw::test;

namespace {

const Color kOrange{1, 0.5f, 0, 1}, kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlack{0, 0, 0, 1};

struct PrinterFixture : FloorFixture {
    void SetUp() override { Load(); }
    // Three prints of the wrapper "PartW", each sold.
    void WrapperRounds(bool shellOnTemplate);

    // Takes every block out of a printer at once (no consumption involved).
    void Empty(Printer* p) { p->ClearMaterials(); }
    // Runs steps until `p` holds a finished part; returns the steps taken.
    int StepUntilPrinted(Printer* p, int limit = 1000) {
        int steps = 0;
        while (!p->completedProductPart() && steps < limit) {
            Steps(1);
            ++steps;
        }
        EXPECT_TRUE(p->completedProductPart()) << "not printed within " << limit << " steps";
        return steps;
    }
    Transform& Pivot(Printer* p, PivotDirections d) { return p->FindPivot(d)->pivot->transform(); }
    Vec3 DropPoint(Printer* p, int i) { return p->matObjsDropPoints[size_t(i)]->transform().position(); }
    // The colours the light shows over `steps` steps.
    std::vector<Color> LightOver(Printer* p, int steps) {
        std::vector<Color> seen;
        for (int i = 0; i < steps; ++i) {
            Steps(1);
            seen.push_back(p->workStateLightColor());
        }
        return seen;
    }
    static bool Saw(const std::vector<Color>& seen, Color c) {
        for (const Color& s : seen)
            if (s == c) return true;
        return false;
    }
};

TEST_F(PrinterFixture, APrinterTakesPartsOfItsOwnSizeFirstThenSmallerOnesButNeverBiggerOnes) {
    struct Case {
        const char* what;
        Printer* PrinterFixture::*printer;
        std::initializer_list<const char*> waiting;
        std::vector<PartSize> picks;  // in the order they are taken, until nothing fits
    } cases[] = {
        {"M with only S waiting prints S", &PrinterFixture::printerM, {"PartS"}, {PartSize::S}},
        {"S never takes a bigger part", &PrinterFixture::printerS, {"PartM", "PartL"}, {}},
        {"L takes every M before any S",
         &PrinterFixture::printerL,
         {"PartS", "PartM", "PartS", "PartM"},
         {PartSize::M, PartSize::M, PartSize::S, PartSize::S}},
        {"L takes its own size first",
         &PrinterFixture::printerL,
         {"PartS", "PartM", "PartL"},
         {PartSize::L, PartSize::M, PartSize::S}},
        {"M prefers M and leaves L",
         &PrinterFixture::printerM,
         {"PartS", "PartL", "PartM", "PartS"},
         {PartSize::M, PartSize::S, PartSize::S}},
    };
    Product* kit = StartKit();
    printerM->transform().SetEulerAngles({0, 30, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Printer* p = this->*c.printer;
        SetWaiting(kit, c.waiting);
        kit->ClearPrintedParts();
        Feed(p, 1);
        const size_t waiting = kit->productPartsToPrint.size();
        for (size_t i = 0; i < c.picks.size(); ++i) {
            Steps(1);
            ProductPart* part = p->productPart();
            ASSERT_NE(part, nullptr) << "pick " << i;
            EXPECT_EQ(part->size, c.picks[i]) << "pick " << i;
            EXPECT_EQ(kit->productPartsToPrint.size(), waiting - i - 1);
            ASSERT_EQ(kit->printedPartsCopy().size(), i + 1);
            EXPECT_EQ(kit->printedPartsCopy().back()->size, c.picks[i]);
            EXPECT_EQ(part->transform().parent(), &p->transform()) << "a copy made in the printer";
            ExpectNear(part->transform().localPosition(), Vec3(0, 0.3f, 0.5f));
            EXPECT_NEAR(part->transform().eulerAngles().y, p->transform().eulerAngles().y, 0.01f)
                << "turned with the printer";
            EXPECT_EQ(part->printer.Get(), p);
            EXPECT_TRUE(p->productPartImage->gameObject().activeSelf());
            EXPECT_EQ(p->productPartImage->sprite, part->icon);
            // Done with it: free the printer for the next pick.
            engine.scene().Destroy(&part->gameObject());
            p->SetPrintingPart(nullptr);
        }
        Steps(2);
        EXPECT_FALSE(p->productPart()) << "nothing left that fits";
        EXPECT_FALSE(p->productPartImage->gameObject().activeSelf());
        Empty(p);
    }
}

TEST_F(PrinterFixture, TheLightAndSignsFollowTheStateAndOnlyAPrinterWithMaterialGetsAPart) {
    // No project: the sign and a red light, and the blocks stay.
    Feed(printerS, 8);
    Steps(50);
    EXPECT_TRUE(printerS->noProjectText->activeSelf());
    EXPECT_EQ(printerS->workStateLightColor(), kRed);
    EXPECT_EQ(printerS->materialCount(), 8);
    EXPECT_FALSE(printerS->productPart());

    // A project: the sign goes; a printer without material gets no part and blinks.
    Product* kit = StartKit();
    SetWaiting(kit, {"PartS", "PartM"});
    Steps(1);
    EXPECT_FALSE(printerS->noProjectText->activeSelf());
    EXPECT_FALSE(printerM->noProjectText->activeSelf());
    ASSERT_TRUE(printerS->productPart()) << "picked in the first step with a project";
    const std::vector<Color> blink = LightOver(printerM, 30);
    EXPECT_FALSE(printerM->productPart()) << "no material, no part";
    EXPECT_TRUE(Saw(blink, kBlack) && Saw(blink, kRed)) << "blinking black and red";
    EXPECT_EQ(kit->productPartsToPrint.size(), 1u) << "the M part still waits";

    // Printing turns the light orange; the first block is used after 0.2 s of printing.
    EXPECT_EQ(printerS->workStateLightColor(), kOrange);
    EXPECT_EQ(printerS->materialCount(), 5) << "one block per 0.2 s of printing";

    // The first drop into the empty printer makes it pick a part in the next step.
    Feed(printerM, 1);
    Steps(1);
    ASSERT_TRUE(printerM->productPart());
    EXPECT_EQ(printerM->productPart()->size, PartSize::M);
    Steps(1);
    EXPECT_EQ(printerM->workStateLightColor(), kOrange);
}

TEST_F(PrinterFixture, MaterialIsUsedPerPrintingTimeSoAFasterPrinterUsesLessForAPart) {
    struct Case {
        int speedLevel;
        float seconds;  // (obscuringMaxY - start) / printSpeed
        int units;      // seconds / materialUseTime
    } cases[] = {{1, 3.0f, 15}, {2, 1.5f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("speed level " + std::to_string(c.speedLevel));
        if (c.speedLevel == 2) {
            money->SetMoney(10);
            UpgradeManager::Instance()->UpgradePrinterSpeed(0);
        }
        EXPECT_FLOAT_EQ(printerS->GetPrintSpeed(), c.speedLevel == 1 ? 0.5f : 1.0f);
        pm->AbandonProject();
        Product* kit = StartKit();
        SetWaiting(kit, {"PartS"});
        Feed(printerS, 30);
        Steps(1);
        ProductPart* part = printerS->productPart();
        ASSERT_NE(part, nullptr);
        EXPECT_FLOAT_EQ(ClipY(part), 0.f) << "hidden at the start";

        // Halfway the reveal plane and the head have risen together by half the part's height.
        const int half = int(c.seconds / 2 / kStep);
        Steps(half);
        EXPECT_NEAR(ClipY(part), 0.75f, 0.011f);
        EXPECT_NEAR(Pivot(printerS, PivotDirections::Y).localPosition().y, 0.5f + 0.75f, 0.011f)
            << "from the start offset";
        EXPECT_EQ(printerS->workStateLightColor(), kOrange);

        const int steps = half + StepUntilPrinted(printerS);
        EXPECT_NEAR(steps * kStep, c.seconds, 0.021f);
        EXPECT_NEAR(30 - printerS->materialCount(), c.units, 1);
        EXPECT_EQ(printerS->materialCount(), int(printerS->matObjs().size()));
        EXPECT_GE(ClipY(part), 100.f) << "shown whole";
        EXPECT_EQ(printerS->workStateLightColor(), kGreen);
        EXPECT_EQ(Tutorial(), "take_product_part");
        Steps(30);
        EXPECT_EQ(printerS->completedProductPart(), part) << "reported once: it stays in the slot";
        EXPECT_EQ(30 - printerS->materialCount(), c.units + 0) << "nothing used while the part waits";

        engine.scene().Destroy(&part->gameObject());
        printerS->TakeCompletedPart();
        Empty(printerS);
        Steps(30);
    }
}

TEST_F(PrinterFixture, OutOfMaterialThePrintPausesWhereItIsAndResumesFromThere) {
    Product* kit = StartKit();
    SetWaiting(kit, {"PartS"});
    Feed(printerS, 2);
    Steps(1);
    ProductPart* part = printerS->productPart();
    ASSERT_NE(part, nullptr);
    Steps(25);  // two blocks last 0.4 s of printing
    EXPECT_EQ(printerS->materialCount(), 0);
    const float clip = ClipY(part);
    const float headY = Pivot(printerS, PivotDirections::Y).localPosition().y;
    EXPECT_NEAR(clip, 0.2f, 0.011f);

    const std::vector<Color> blink = LightOver(printerS, 50);
    EXPECT_TRUE(Saw(blink, kBlack) && Saw(blink, kRed));
    EXPECT_FLOAT_EQ(ClipY(part), clip) << "the reveal stops exactly";
    EXPECT_FLOAT_EQ(Pivot(printerS, PivotDirections::Y).localPosition().y, headY);
    EXPECT_TRUE(printerS->FindPivot(PivotDirections::X)->canMove) << "a running hop finishes";
    EXPECT_FALSE(Tweens::Get().IsTweening(printerS->FindPivot(PivotDirections::X)->pivot));
    EXPECT_FALSE(printerS->completedProductPart());

    Feed(printerS, 3);
    Steps(1);
    EXPECT_NEAR(ClipY(part), clip + 0.01f, 1e-4f) << "resumes from there";
    EXPECT_NEAR(Pivot(printerS, PivotDirections::Y).localPosition().y, headY + 0.01f, 1e-4f);
    Steps(12);  // the blinking ends at its next look at the store
    EXPECT_EQ(printerS->workStateLightColor(), kOrange);
}

TEST_F(PrinterFixture, BlocksFillTheSlotsLayerByLayerAndTheFullSignComesAndGoes) {
    printerS->materialUseTime = 1.f;  // slow consumption leaves time to look at each block
    Feed(printerS, 4);                // the capacity of an S printer at level 1
    Steps(11);                        // landed after 0.2 s; the sign waits 0.1 s more
    for (int k = 0; k < 4; ++k)
        ExpectNear(printerS->matObjs()[size_t(k)]->transform().position(), DropPoint(printerS, k));
    SceneObject* sign = printerS->maxUI.Get();
    EXPECT_FALSE(sign->activeSelf());
    Steps(6);
    ASSERT_TRUE(sign->activeSelf());
    ExpectNear(sign->transform().position(), DropPoint(printerS, 3) + Vec3(0, 0.5f, 0));

    // Printing uses the block placed last; the sign shrinks away at that consumption.
    Ref<SceneObject> last = printerS->matObjs().back();
    Product* kit = StartKit();
    SetWaiting(kit, {"PartS"});
    Steps(1 + 50);
    EXPECT_EQ(printerS->materialCount(), 3);
    EXPECT_TRUE(sign->activeSelf()) << "shrinking";
    Steps(11);
    EXPECT_FALSE(last) << "shrunk and destroyed";
    EXPECT_FALSE(sign->activeSelf());

    // The next block fills the slot just emptied, the one after starts the next layer (0.3 up),
    // and the block that fills the store brings the sign back.
    Feed(printerS, 2);
    Steps(11);
    ExpectNear(printerS->matObjs()[3]->transform().position(), DropPoint(printerS, 3));
    ExpectNear(printerS->matObjs()[4]->transform().position(), DropPoint(printerS, 0) + Vec3(0, 0.3f, 0));
    Steps(6);
    EXPECT_TRUE(sign->activeSelf());
    ExpectNear(sign->transform().position(), DropPoint(printerS, 0) + Vec3(0, 0.8f, 0));
}

TEST_F(PrinterFixture, WithACapacityOfOneTheFullSignStaysHiddenWhenTheBlockIsUsedUpDuringItsWait) {
    printerS->SetMaterialCapacity(1);
    Product* kit = StartKit();
    SetWaiting(kit, {"PartS"});
    Feed(printerS, 1);  // lands after 0.2 s; printing uses it up 0.22 s after the drop
    Steps(11);
    EXPECT_EQ(printerS->materialCount(), 0);
    Steps(10);
    EXPECT_FALSE(printerS->maxUI->activeSelf());
}

TEST_F(PrinterFixture, TheHeadHopsThroughThePartsPointsAndGoesHomeHalfASecondAfterThePrint) {
    Product* kit = StartKit();
    SetWaiting(kit, {"PartS", "PartS"});
    Feed(printerS, 40);
    Steps(1);
    ProductPart* first = printerS->productPart();
    ASSERT_NE(first, nullptr);

    // Every hop ends on the next point of the part's list, one hop at a time per pivot.
    struct Hop {
        std::vector<float> ends;
        std::vector<int> lengths;  // steps from one hop's end to the next one's
        int last = 0;
    } hops[2];
    const PivotDirections dirs[2] = {PivotDirections::X, PivotDirections::Z};
    bool was[2] = {true, true};
    int step = 0;
    while (!printerS->completedProductPart() && step < 400) {
        Steps(1);
        ++step;
        for (int a = 0; a < 2; ++a) {
            PivotProperties* pv = printerS->FindPivot(dirs[a]);
            if (pv->canMove && !was[a] && !printerS->completedProductPart()) {
                const Vec3 lp = pv->pivot->transform().localPosition();
                hops[a].ends.push_back(a == 0 ? lp.x : lp.z);
                hops[a].lengths.push_back(step - hops[a].last);
                hops[a].last = step;
            }
            was[a] = pv->canMove;
        }
    }
    ASSERT_TRUE(printerS->completedProductPart());
    const std::vector<float> xs = {-0.3f, 0.f, 0.3f}, zs = {0.2f, -0.2f};
    for (int a = 0; a < 2; ++a) {
        const std::vector<float>& list = a == 0 ? xs : zs;
        ASSERT_GE(hops[a].ends.size(), 3u);
        for (size_t i = 0; i < hops[a].ends.size(); ++i) {
            EXPECT_NEAR(hops[a].ends[i], list[i % list.size()], 1e-4f) << "axis " << a << " hop " << i;
            // 0.3 to 0.8 s each, plus the step that starts the next hop.
            if (i > 0) {
                EXPECT_GE(hops[a].lengths[i], 15);
            }
            EXPECT_LE(hops[a].lengths[i], 42);
        }
    }
    const int xIndexLeft = printerS->FindPivot(PivotDirections::X)->moveIndex;

    // Done: printing stops until the head is home, 0.5 s later.
    EXPECT_FALSE(printerS->canMove());
    engine.scene().Destroy(&first->gameObject());
    printerS->TakeCompletedPart();  // the worker takes it at once
    Steps(2);
    ProductPart* second = printerS->productPart();
    ASSERT_NE(second, nullptr) << "the next part is assigned at once";
    Steps(20);
    EXPECT_FLOAT_EQ(ClipY(second), 0.f) << "but waits for the head";
    EXPECT_FALSE(printerS->canMove());
    int home = 22;
    while (!printerS->canMove() && home < 40) {
        Steps(1);
        ++home;
    }
    EXPECT_NEAR(home, 25, 1) << "0.5 s after the print";
    EXPECT_FLOAT_EQ(Pivot(printerS, PivotDirections::X).localPosition().x, 0.f);
    EXPECT_FLOAT_EQ(Pivot(printerS, PivotDirections::Y).localPosition().y, 2.f);
    EXPECT_FLOAT_EQ(Pivot(printerS, PivotDirections::Z).localPosition().z, 0.f);
    EXPECT_FLOAT_EQ(ClipY(second), 0.f);
    Steps(2);
    EXPECT_GT(ClipY(second), 0.f);
    EXPECT_NEAR(Pivot(printerS, PivotDirections::Y).localPosition().y, 0.5f + ClipY(second), 1e-4f)
        << "the head starts the new part from its start offset";
    EXPECT_EQ(printerS->FindPivot(PivotDirections::X)->moveIndex, xIndexLeft) << "not reset between parts";
}

TEST_F(PrinterFixture, AShorterListRestartsTheHopsAtItsFirstPoint) {
    Product* kit = StartKit();
    SetWaiting(kit, {"PartM"});
    PivotProperties* x = printerM->FindPivot(PivotDirections::X);
    PivotProperties* z = printerM->FindPivot(PivotDirections::Z);
    x->moveIndex = 2;  // left by a part with a longer list
    Feed(printerM, 10);
    Steps(2);
    ASSERT_FALSE(x->canMove) << "a hop has started";
    ASSERT_FALSE(z->canMove);
    bool xDone = false, zDone = false;
    for (int i = 0; i < 60 && !(xDone && zDone); ++i) {
        Steps(1);
        if (x->canMove && !xDone) {
            xDone = true;
            EXPECT_NEAR(Pivot(printerM, PivotDirections::X).localPosition().x, 0.1f, 1e-4f) << "point 0 of PartM's two";
            EXPECT_EQ(x->moveIndex, 1);
        }
        if (z->canMove && !zDone) {
            zDone = true;
            EXPECT_NEAR(Pivot(printerM, PivotDirections::Z).localPosition().z, 0.3f, 1e-4f);
            EXPECT_EQ(z->moveIndex, 0) << "PartM's single Z point, over and over";
        }
    }
    EXPECT_TRUE(xDone && zDone);
}

TEST_F(PrinterFixture, AWrapperPartPrintsItsFirstChild) {
    Product* kit = StartKit();
    SetWaiting(kit, {"PartW"});
    Feed(printerS, 5);
    Steps(1);
    ProductPart* part = printerS->productPart();
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(part->isParent);
    SceneObject* wrapper = &part->transform().parent()->gameObject();
    EXPECT_EQ(wrapper->transform().parent(), &printerS->transform());
    EXPECT_FLOAT_EQ(ClipY(part), 0.2f) << "the child is hidden for printing";
    EXPECT_EQ(printerS->productPartImage->sprite, "w.png");
    Steps(5);
    EXPECT_EQ(wrapper->GetComponent<ProductPart>(), nullptr) << "the wrapper's own part is removed";
    StepUntilPrinted(printerS);
    EXPECT_EQ(printerS->completedProductPart(), part);
}

TEST_F(PrinterFixture, TheEmptyWrapperGoesOnceThePartIsTakenSoRepeatedPrintsLeaveNothingBehind) {
    Product* kit = StartKit();
    machine->SetEnabled(false);  // the machine's own blocks would add to the count
    size_t before = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        SetWaiting(kit, {"PartW"});
        Feed(printerS, 5);
        Steps(1);
        ProductPart* part = printerS->productPart();
        ASSERT_NE(part, nullptr);
        Ref<SceneObject> wrapper = &part->transform().parent()->gameObject();
        StepUntilPrinted(printerS);
        Steps(5);
        EXPECT_TRUE(wrapper) << "the wrapper holds the finished part until it is taken";
        worker->TakeProductPart(*printerS);
        ASSERT_EQ(worker->carriedProductPart(), part);
        Steps(2);
        EXPECT_FALSE(wrapper) << "the empty wrapper is destroyed";
        engine.scene().Destroy(&part->gameObject());  // the part's own end: sold or placed
        worker->SetCarriedProductPart(nullptr);
        Empty(printerS);
        Steps(20);  // the used blocks' shrink tweens end and their objects go
        if (round == 0)
            before = engine.scene().objectCount();
        else
            EXPECT_EQ(engine.scene().objectCount(), before) << "a printed part leaves no object behind";
    }
}

// A whole part that was sold comes back from the pool for the next print of its template and
// prints as a new copy does: hidden again, placed in the printer, its printer set, not done.
TEST_F(PrinterFixture, ASoldPartIsPrintedAgainFromThePoolAsANewCopy) {
    Product* kit = StartKit();
    machine->SetEnabled(false);  // the machine's own blocks would add to the count
    SceneObject* tmpl = engine.scene().FindTemplate("PartS");
    ASSERT_NE(tmpl, nullptr);
    const ProductPart* source = tmpl->GetComponent<ProductPart>();
    // The level's spare copies, made in the frames after the load.
    for (int i = 0; i < 600 && !GameManager::Instance()->poolsWarm(); ++i) Steps(1);
    ASSERT_TRUE(GameManager::Instance()->poolsWarm());
    const int spare = ObjectPool::ParkedCount(engine.scene(), *tmpl);
    ASSERT_GE(spare, 2) << "a first level makes spare copies of its products' parts";
    SceneObject* first = nullptr;
    float hidden = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SetWaiting(kit, {"PartS"});
        Feed(printerS, 20);  // 15 units print PartS
        Steps(1);
        ProductPart* part = printerS->productPart();
        ASSERT_NE(part, nullptr);
        if (round == 0) {
            first = &part->gameObject();
            hidden = ClipY(part);
        } else {
            EXPECT_EQ(&part->gameObject(), first) << "the copy parked last, not a new one";
        }
        EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), *tmpl), spare - 1);
        EXPECT_FLOAT_EQ(ClipY(part), hidden) << "hidden for printing as a new copy is";
        EXPECT_FALSE(part->isPrintDone());
        EXPECT_EQ(part->printer.Get(), printerS);
        EXPECT_EQ(part->transform().parent(), &printerS->transform());
        ExpectNear(part->transform().localPosition(), Vec3(0, 0.3f, 0.5f));
        ExpectNear(part->transform().localScale(), tmpl->transform().localScale());
        EXPECT_EQ(part->partName, source->partName);
        StepUntilPrinted(printerS);
        EXPECT_FLOAT_EQ(ClipY(part), ProductPart::kFullyRevealedY);
        Steps(5);
        worker->TakeProductPart(*printerS);
        ASSERT_EQ(worker->carriedProductPart(), part);
        Ref<ProductPart> sold = part;
        worker->SellProductPart();
        EXPECT_FALSE(sold) << "to whatever held it, a sold part is gone";
        EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), *tmpl), spare);
        Empty(printerS);
        Steps(20);
    }
}

// A wrapper's part that was sold goes back into its wrapper, and the next print of that template
// is the whole copy again: the wrapper in the printer without its own part, the part inside it
// where the template has it, hidden for printing.
// The same when the wrapper template was given its shell at load (as the catalogue's wrappers
// are): the copies carry it from the start, empty until their first print fills it, also one
// parked before its first print.
TEST_F(PrinterFixture, ASoldWrapperPartComesBackInItsWrapperForTheNextPrint) { WrapperRounds(false); }
TEST_F(PrinterFixture, AWrapperTemplateWithItsShellPrintsAndComesBackAlike) { WrapperRounds(true); }

void PrinterFixture::WrapperRounds(bool shellOnTemplate) {
    Product* kit = StartKit();
    machine->SetEnabled(false);
    SceneObject* tmpl = engine.scene().FindTemplate("PartW");
    ASSERT_NE(tmpl, nullptr);
    if (shellOnTemplate) {
        ProductPart::PrepareWrapperTemplate(*tmpl);
        // A copy parked before it was ever printed, as a reload's prewarm leaves one: its shell
        // is empty, and the first print takes it as it would take a new copy.
        ObjectPool::Give(ObjectPool::Take(engine.scene(), *tmpl, {.active = false}));
        ASSERT_EQ(ObjectPool::ParkedCount(engine.scene(), *tmpl), 1);
    }
    const Transform& home = *tmpl->transform().firstChild();
    SceneObject *firstWrapper = nullptr, *firstPart = nullptr;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SetWaiting(kit, {"PartW"});
        Feed(printerS, 5);
        Steps(1);
        ProductPart* part = printerS->productPart();
        ASSERT_NE(part, nullptr);
        SceneObject* wrapper = &part->transform().parent()->gameObject();
        if (round == 0) {
            firstWrapper = wrapper;
            firstPart = &part->gameObject();
        } else {
            EXPECT_EQ(wrapper, firstWrapper) << "the parked wrapper, not a new one";
            EXPECT_EQ(&part->gameObject(), firstPart) << "with its own part back in it";
            EXPECT_EQ(wrapper->GetComponent<ProductPart>(), nullptr);
        }
        EXPECT_EQ(wrapper->transform().parent(), &printerS->transform());
        ExpectNear(part->transform().localPosition(), home.localPosition());
        EXPECT_FLOAT_EQ(ClipY(part), 0.2f) << "hidden for printing";
        EXPECT_FALSE(part->isPrintDone());
        EXPECT_EQ(part->printer.Get(), printerS);
        StepUntilPrinted(printerS);
        Steps(5);
        Ref<SceneObject> wrapperRef = wrapper;
        worker->TakeProductPart(*printerS);
        Steps(2);
        EXPECT_FALSE(wrapperRef) << "the empty wrapper is gone to whatever held it";
        EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), *tmpl), 0) << "held, not offered, while its part is out";
        worker->SellProductPart();
        EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), *tmpl), 1);
        Empty(printerS);
        Steps(20);
    }
}

TEST_F(PrinterFixture, AWrapperWithoutAPartInsideIsReportedAndSkippedOnce) {
    Product* kit = StartKit();
    SetWaiting(kit, {"PartBad"});
    Feed(printerS, 5);
    auto copies = [&] {
        int n = 0;
        for (Transform* c : printerS->transform().children())
            n += c->gameObject().IsAlive() && c->gameObject().name.find("PartBad") != std::string::npos;
        return n;
    };
    Steps(10);
    EXPECT_FALSE(printerS->productPart());
    EXPECT_EQ(copies(), 0) << "the useless copy is removed";
    EXPECT_TRUE(kit->productPartsToPrint.empty()) << "and not copied again";
    int errors = 0;
    for (const LogLine& l : Log::Captured())
        errors += l.level == LogLevel::Error && l.text.find("PartBad") != std::string::npos;
    EXPECT_EQ(errors, 1);
    SetWaiting(kit, {"PartS"});
    Steps(1);
    EXPECT_TRUE(printerS->productPart()) << "the printer goes on with good parts";
}

TEST_F(PrinterFixture, ARendererThatReplacesOrLosesItsMaterialsLeavesThePrinterNothingStaleToWriteTo) {
    // The body replaces its material list (as a skin change would): the printer recolours the new
    // instances, never the freed ones.
    MeshRenderer* body = printerS->meshes.at(0).Get();
    ASSERT_NE(body, nullptr);
    const Color bodyColor = body->material().color();
    body->SetMaterials({"Default", "Default"});
    body->material().SetColor(kGreen);
    printerS->SetMaterials();
    EXPECT_EQ(body->material().color(), bodyColor);

    // The light replaces its material, then dies with its object: the light follows the new
    // material, and after the destroy setting and reading the light touch nothing.
    MeshRenderer* light = printerS->workStateLightMesh.Get();
    ASSERT_NE(light, nullptr);
    light->SetMaterials({"Default"});
    printerS->SetWorkStateLight(kRed);
    EXPECT_EQ(light->material().GetColor("_Color"), kRed);
    EXPECT_EQ(printerS->workStateLightColor(), kRed);
    engine.scene().Destroy(&light->gameObject());
    printerS->SetWorkStateLight(kGreen);
    EXPECT_EQ(printerS->workStateLightColor(), kBlack);
    Steps(1);  // the object is gone now
    printerS->SetWorkStateLight(kOrange);
    EXPECT_EQ(printerS->workStateLightColor(), kBlack);

    // The body dies too: recolouring a printer (as buying one does) skips it.
    engine.scene().Destroy(&body->gameObject());
    Steps(1);
    printerS->SetMaterials();
    for (const MaterialProperties& mp : printerS->materialProperties()) EXPECT_EQ(mp.Get(), nullptr);
}

}  // namespace
