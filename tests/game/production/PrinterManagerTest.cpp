// The roster of printers: the sizes the bought printers can print, the upgrades that reach every
// printer of a size, and the sold-product light reset.
#include "FloorFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

// These tests run the printer roster through load, purchase, reload, upgrade and sale on the
// shared test floor, advancing time by hand in fixed steps. Purchases are real ones: the helper
// fills the wallet, stands the worker in the printer's zone until it is paid for, then moves him
// away so that later steps trigger nothing there.
struct RosterFixture : FloorFixture {
    PrinterManager* roster() { return PrinterManager::Instance(); }
    void Buy(Printer* p, Vec3 zone) {
        money->SetMoney(p->buyPrice);
        Teleport(zone);
        // The enter step pays nothing and each later one pays up to 20, so a price of 100 needs 1
        // + 5 steps. The cast drops a remainder, which one of the two extra steps pays. The count
        // is fixed before payments lower buyPrice.
        Steps(1 + int(p->buyPrice / 20.f) + 2);
        ASSERT_TRUE(p->isUnlocked);
        Teleport(kNowhere);
        Steps(2);
    }
};

TEST_F(RosterFixture, TheSizesOfTheBoughtPrintersAreListed0Point1SecondsAfterStartInRosterOrder) {
    Load();
    EXPECT_TRUE(roster()->sizesCanProduct().empty()) << "not before every printer has loaded its state";
    // Five steps of 0.02 s make the 0.1 s.
    Steps(5);
    EXPECT_EQ(roster()->sizesCanProduct(), (std::vector<PartSize>{PartSize::S, PartSize::M, PartSize::L}))
        << "each size once; the locked M and S printers add nothing";
}

TEST_F(RosterFixture, BuyingAPrinterOfANewSizeAddsItAndASecondOfThatSizeAddsNothing) {
    Load(FloorScene(/*printerMLocked=*/true));
    Steps(5);
    EXPECT_EQ(roster()->sizesCanProduct(), (std::vector<PartSize>{PartSize::S, PartSize::L}));
    Buy(printerM, kAtPrinterM);
    // A purchase appends its size, so M comes last here, while the rebuild after the reload below
    // puts it between S and L.
    EXPECT_EQ(roster()->sizesCanProduct(), (std::vector<PartSize>{PartSize::S, PartSize::L, PartSize::M}));
    Buy(locked, kAtLocked);
    EXPECT_EQ(roster()->sizesCanProduct(), (std::vector<PartSize>{PartSize::S, PartSize::L, PartSize::M}));

    // The sizes come back from the saved purchases after a reload, in roster order.
    Reload();
    EXPECT_TRUE(roster()->sizesCanProduct().empty());
    Steps(5);
    EXPECT_EQ(roster()->sizesCanProduct(), (std::vector<PartSize>{PartSize::S, PartSize::M, PartSize::L}));
}

TEST_F(RosterFixture, ACapacityUpgradeReachesEveryPrinterOfThatSizeAndReopensAFullPrinter) {
    Load();
    GiveBlocks(5);
    Teleport(kAtPrinterS);
    Steps(45);
    ASSERT_EQ(printerS->materialCount(), 4);
    SceneObject* sign = printerS->maxUI.Get();
    ASSERT_TRUE(sign->activeSelf()) << "full";
    // The worker still carries the fifth block. Away from the zone he cannot drop it when the
    // capacity rises, so the store stays at 4 of 6 for the sign check.
    Teleport(kNowhere);
    Steps(2);

    money->SetMoney(10);
    UpgradeManager::Instance()->UpgradePrinterCapacity(0);
    EXPECT_EQ(printerS->materialCapacity(), 6);
    EXPECT_EQ(orphan->materialCapacity(), 6) << "a locked S printer too, for when it is bought";
    EXPECT_EQ(printerM->materialCapacity(), 6) << "other sizes keep theirs";
    EXPECT_EQ(printerL->materialCapacity(), 8);
    // The sign stays active while it shrinks, hence the wait.
    Steps(11);
    EXPECT_FALSE(sign->activeSelf()) << "no longer full";

    // Room for two more: one is dropped now, and the sixth brings the sign back over the top.
    Teleport(kAtPrinterS);
    Steps(1 + 5 + 5);
    EXPECT_EQ(printerS->materialCount(), 5);
    EXPECT_EQ(worker->carriedMaterialCount(), 0);
    EXPECT_FALSE(sign->activeSelf());
    GiveBlocks(2);
    Steps(5 + 20);
    EXPECT_EQ(printerS->materialCount(), 6);
    EXPECT_EQ(worker->carriedMaterialCount(), 1) << "full again at 6";
    ASSERT_TRUE(sign->activeSelf());
    // Four slots make a layer, so the sixth block (index 5) lies on slot 5 - 4 = 1, one layer of
    // 0.3 up.
    const Vec3 top = printerS->matObjsDropPoints[1]->transform().position() + Vec3(0, 0.3f, 0);
    ExpectNear(sign->transform().position(), top + Vec3(0, 0.5f, 0));
}

TEST_F(RosterFixture, ASoldProductTurnsTheLightsOfTheBoughtPrintersOff) {
    Load();
    const Color red{1, 0, 0, 1}, black{0, 0, 0, 1};
    Steps(2);
    for (Printer* p : {printerS, printerM, printerL}) EXPECT_EQ(p->workStateLightColor(), red) << "no project";
    const Color lockedLight = locked->workStateLightColor();
    // Were it black already, the unchanged colour after the sale would prove nothing.
    EXPECT_NE(lockedLight, black) << "a locked printer's light is never set";
    roster()->OnProductSold();
    // No step runs after the call, so the call itself must have set the lights.
    for (Printer* p : {printerS, printerM, printerL}) EXPECT_EQ(p->workStateLightColor(), black);
    EXPECT_EQ(locked->workStateLightColor(), lockedLight);
}

}  // namespace
