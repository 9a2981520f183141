// The money stack: the grid a payment is laid out in, and its collection.
#include "ProjectsFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

struct MoneyStackFixture : ProjectsFixture {
    void SetUp() override {
        Load();
        engine.Step(1);
    }
    Vec3 PieceAt(size_t i) { return pm->moneys()[i]->transform().position(); }
    float Wallet() { return MoneyManager::Instance()->GetTotalMoney(); }
};

// Grid of the fixture: 3 pieces a line (0.5 apart along x), 2 lines a layer (0.4 apart along z),
// layers 0.1 high.
TEST_F(MoneyStackFixture, APaymentFillsLinesThenLayersAlongTheWorldAxes) {
    pm->CreateMoneyStack(75);
    EXPECT_EQ(pm->moneys().size(), 1u) << "one piece at once, then one per spawnDelay";
    engine.RunFor(0.5);
    ASSERT_EQ(pm->moneys().size(), 7u);
    const Vec3 expected[] = {{0, 0, 0},       {0.5f, 0, 0}, {1, 0, 0},   {0, 0, 0.4f},
                             {0.5f, 0, 0.4f}, {1, 0, 0.4f}, {0, 0.1f, 0}};
    float worth = 0;
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(PieceAt(i), expected[i]);
        ExpectNear(pm->moneys()[i]->transform().eulerAngles(), Vec3(0, 20, 0), 0.05f);
        EXPECT_EQ(pm->moneys()[i]->transform().parent(), &Find("StackParent")->transform());
        EXPECT_FLOAT_EQ(pm->moneys()[i]->amount, 75.f / 7.f);
        worth += pm->moneys()[i]->amount;
    }
    EXPECT_NEAR(worth, 75.f, 1e-4f);
    EXPECT_FLOAT_EQ(Wallet(), 0.f) << "money in the stack is not in the wallet yet";
}

TEST_F(MoneyStackFixture, PiecesPerPrice) {
    struct Case {
        float price;
        size_t pieces;
    } cases[] = {{60, 6}, {95, 9}, {9.5f, 0}, {9, 0}, {10, 1}, {19.99f, 1}, {0, 0}, {-30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        pm->TakeMoneys();
        pm->CreateMoneyStack(c.price);
        engine.RunFor(0.6);
        EXPECT_EQ(pm->moneys().size(), c.pieces);
        for (auto& m : pm->moneys()) EXPECT_FLOAT_EQ(m->amount, c.price / float(c.pieces));
    }
}

TEST_F(MoneyStackFixture, ALaterPaymentContinuesAtTheNextFreeSlot) {
    Find("StackStart")->transform().SetPosition({2, 0, 5});
    pm->CreateMoneyStack(30);
    engine.RunFor(0.2);
    pm->CreateMoneyStack(20);
    engine.RunFor(0.2);
    ASSERT_EQ(pm->moneys().size(), 5u);
    const Vec3 expected[] = {{2, 0, 5}, {2.5f, 0, 5}, {3, 0, 5}, {2, 0, 5.4f}, {2.5f, 0, 5.4f}};
    for (size_t i = 0; i < 5; ++i) ExpectNear(PieceAt(i), expected[i]);
}

TEST_F(MoneyStackFixture, TwoPaymentsAtOnceInterleaveInOneGrid) {
    pm->CreateMoneyStack(20);
    pm->CreateMoneyStack(30);
    engine.RunFor(0.3);
    ASSERT_EQ(pm->moneys().size(), 5u);
    EXPECT_FLOAT_EQ(pm->moneys()[0]->amount, 10.f);
    EXPECT_FLOAT_EQ(pm->moneys()[1]->amount, 10.f) << "the second payment's first piece";
    ExpectNear(PieceAt(1), {0.5f, 0, 0});
    ExpectNear(PieceAt(3), {0, 0, 0.4f});
}

TEST_F(MoneyStackFixture, CollectingTakesThePiecesLaidSoFarAndCreditsEachOnce) {
    pm->CreateMoneyStack(60);
    engine.RunFor(0.12);  // three pieces laid
    ASSERT_EQ(pm->moneys().size(), 3u);
    std::vector<Ref<Money>> first(pm->moneys().begin(), pm->moneys().end());
    pm->TakeMoneys();
    EXPECT_TRUE(pm->moneys().empty());
    for (auto& m : first) EXPECT_TRUE(m->isAnimationStarted());

    // The rest of the payment starts again at the start point.
    engine.RunFor(0.04);
    ASSERT_FALSE(pm->moneys().empty());
    ExpectNear(PieceAt(0), Vec3(0.f));
    // Leaving and entering again while the first pieces are in the air collects only what lies
    // in the stack; nothing is credited twice.
    pm->TakeMoneys();
    engine.RunFor(0.3);
    pm->TakeMoneys();
    EXPECT_LT(Wallet(), 60.f) << "credited on arrival, not at collection";
    engine.RunFor(3.0);
    EXPECT_NEAR(Wallet(), 60.f, 1e-3f);
    for (auto& m : first) EXPECT_FALSE(m) << "pieces destroy themselves on arrival";
    pm->TakeMoneys();
    engine.RunFor(3.0);
    EXPECT_NEAR(Wallet(), 60.f, 1e-3f);
}

}  // namespace

namespace {

struct WorkerFixture : ProjectsFixture {
    SceneObject* worker = nullptr;
    void SetUp() override {
        Load(WithWorker());
        worker = Find("Worker");
        ASSERT_NE(worker, nullptr);
        engine.Step(1);
    }
    void WalkTo(Vec3 p) {
        worker->transform().SetPosition(p);
        engine.Step(3);  // at least one fixed step for the trigger report
    }
    float Wallet() { return MoneyManager::Instance()->GetTotalMoney(); }
};

TEST_F(WorkerFixture, WalkingIntoTheZoneCollectsAndReEntryNeverPaysTwice) {
    pm->CreateMoneyStack(30);
    engine.RunFor(0.2);
    ASSERT_EQ(pm->moneys().size(), 3u);
    std::vector<Ref<Money>> first(pm->moneys().begin(), pm->moneys().end());
    WalkTo({0, 0, 0});
    EXPECT_TRUE(pm->moneys().empty()) << "collected on entry";
    for (auto& m : first) EXPECT_TRUE(m->isAnimationStarted());

    // A payment laid while the worker stands in the zone stays until it leaves and comes back.
    pm->CreateMoneyStack(30);
    engine.RunFor(0.2);
    EXPECT_EQ(pm->moneys().size(), 3u);
    WalkTo({20, 0, 20});
    EXPECT_EQ(pm->moneys().size(), 3u);
    WalkTo({0.5f, 0, 0.5f});
    EXPECT_TRUE(pm->moneys().empty());
    WalkTo({20, 0, 20});
    WalkTo({0, 0, 0});  // in and out again while the pieces are still in the air
    engine.RunFor(3.0);
    EXPECT_NEAR(Wallet(), 60.f, 1e-3f);
}

}  // namespace
