// Buying a locked printer by standing on it: the payment steps, the display, the unlock, the
// saved purchase state across reloads, and printers the save record does not know.
#include "FloorFixture.h"
#include "platform/Record.h"
#include "util/Format.h"

using namespace pw;
using namespace pw::test;

namespace {

struct PurchaseFixture : FloorFixture {
    void SetUp() override { Load(); }

    PrinterDataProperties* Entry(int id) { return gm->gameData.FindPrinter(id); }
    std::string PriceText(Printer* p) { return p->priceText->text(); }
    float Fill(Printer* p) { return p->buyProgress->fillAmount; }
    Material& Body(Printer* p) { return p->meshes.front()->material(); }
    // The save record as stored, read back.
    GameData Stored() {
        GameData d;
        FromJson(Prefs::GetString(GameData::kKey), d);
        return d;
    }
    static PrinterDataProperties* EntryIn(GameData& d, int id) { return d.FindPrinter(id); }
};

const Color kOwnBody = {0.8f, 0.6f, 0.4f, 1.f};  // "#CC9966"
const Color kLocked = {0.3f, 0.3f, 0.3f, 1.f};

TEST_F(PurchaseFixture, StandingOnALockedPrinterPaysUpToTwentyAStepFromWhatTheWalletHas) {
    struct Case {
        float wallet;
        std::vector<float> remaining;  // after each stay
        float walletAfter;
        bool bought;
    } cases[] = {
        {500, {80, 60, 40, 20, 0, 0, 0}, 400, true},
        {30, {80, 70, 70, 70, 70, 70, 70}, 0, false},
        {12.5f, {87.5f, 87.5f, 87.5f, 87.5f, 87.5f, 87.5f, 87.5f}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("wallet " + std::to_string(c.wallet));
        Prefs::DeleteAll();  // a first run each time
        Reload();
        EXPECT_EQ(locked->buyPrice, 100.f);
        EXPECT_TRUE(locked->buyUI->activeSelf());
        EXPECT_EQ(PriceText(locked), "100");
        EXPECT_EQ(Body(locked).color(), kLocked);
        EXPECT_FLOAT_EQ(Body(locked).GetFloat("_Glossiness"), 0.f);

        money->SetMoney(c.wallet);
        Teleport(kAtLocked);
        Steps(1);  // the enter step pays nothing
        EXPECT_EQ(money->GetTotalMoney(), c.wallet);
        for (size_t i = 0; i < c.remaining.size(); ++i) {
            Steps(1);
            EXPECT_FLOAT_EQ(locked->buyPrice, c.remaining[i]) << "stay " << i + 1;
            EXPECT_FLOAT_EQ(Entry(4)->price, c.remaining[i]);
        }
        EXPECT_FLOAT_EQ(money->GetTotalMoney(), c.walletAfter);
        EXPECT_EQ(locked->isUnlocked, c.bought);
        EXPECT_EQ(Entry(4)->isUnlocked, c.bought);
        GameData stored = Stored();
        EXPECT_FLOAT_EQ(EntryIn(stored, 4)->price, c.remaining.back()) << "written on every step";
        EXPECT_EQ(EntryIn(stored, 4)->isUnlocked, c.bought);
        EXPECT_FLOAT_EQ(Prefs::GetFloat(MoneyManager::TotalMoneyKey), c.walletAfter);
        EXPECT_EQ(locked->startPrice(), 100.f);
        if (!c.bought) {
            engine.RunFor(0.12);
            EXPECT_EQ(PriceText(locked), c.wallet == 30 ? "70" : "87.5");
            EXPECT_NEAR(Fill(locked), (100.f - c.remaining.back()) / 100.f, 1e-5f);
            continue;
        }
        // Bought: own colours, the display shrinks away, and the printer is a printer now.
        EXPECT_EQ(Body(locked).color(), kOwnBody);
        EXPECT_FLOAT_EQ(Body(locked).GetFloat("_Glossiness"), 0.5f);
        engine.RunFor(0.55);
        ExpectNear(locked->buyUI->transform().localScale(), Vec3(0.f));
        money->SetMoney(100);
        GiveBlocks(2);
        Steps(12);
        EXPECT_FLOAT_EQ(money->GetTotalMoney(), 500.f) << "bought once: nothing more is charged";
        EXPECT_EQ(locked->materialCount(), 2) << "it takes blocks";
    }
}

TEST_F(PurchaseFixture, NothingIsPaidWhileWalkingAndLeavingMidPurchaseKeepsTheRemainingPrice) {
    money->SetMoney(500);
    Stick(0, 0);
    Teleport({5, 0, -8});
    Stick(1, 0);
    Steps(62);  // straight through the zone
    Stick(0, 0);
    EXPECT_GT(worker->transform().position().x, 10.5f);
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), 500.f);
    EXPECT_FLOAT_EQ(locked->buyPrice, 100.f);

    // Back in, standing: two payments, then the worker walks off.
    Teleport(kAtLocked);
    Steps(1 + 2);
    EXPECT_FLOAT_EQ(locked->buyPrice, 60.f);
    Stick(1, 0);
    Steps(1);  // the frame that sees the stick: from now on the worker moves
    const float paid = locked->buyPrice;
    Steps(40);
    Stick(0, 0);
    EXPECT_FLOAT_EQ(locked->buyPrice, paid) << "no payment while walking off";
    EXPECT_LE(paid, 60.f);
    EXPECT_FALSE(locked->isUnlocked);
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), 500.f - (100.f - paid));
    EXPECT_FLOAT_EQ(Entry(4)->price, paid);
    engine.RunFor(0.12);
    EXPECT_EQ(PriceText(locked), FormatGeneral(paid));
}

TEST_F(PurchaseFixture, ThePurchaseStateSurvivesAReloadAndLaterRunsTakeTheSavedEntries) {
    // First run: every printer with an entry initialises it from its authored price.
    EXPECT_TRUE(Entry(1)->isSetted);
    EXPECT_FLOAT_EQ(Entry(4)->price, 100.f);
    EXPECT_TRUE(Entry(4)->isSetted);
    EXPECT_FALSE(printerS->buyUI->activeSelf()) << "an authored-unlocked printer hides its display";

    money->SetMoney(30);
    Teleport(kAtLocked);
    Steps(4);
    ASSERT_FLOAT_EQ(locked->buyPrice, 70.f);
    // A later run's entries win over the authored values.
    Entry(3)->isUnlocked = false;
    Entry(3)->price = 77;
    gm->gameData.SetData();
    Teleport(kNowhere);
    Reload();
    EXPECT_FLOAT_EQ(locked->buyPrice, 70.f);
    EXPECT_FLOAT_EQ(locked->startPrice(), 100.f);
    EXPECT_FALSE(locked->isUnlocked);
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), 0.f);
    engine.RunFor(0.12);
    EXPECT_EQ(PriceText(locked), "70");
    EXPECT_NEAR(Fill(locked), 0.3f, 1e-5f) << "the fraction already paid";
    EXPECT_FALSE(printerL->isUnlocked);
    EXPECT_FLOAT_EQ(printerL->buyPrice, 77.f);
    EXPECT_TRUE(printerL->buyUI->activeSelf());

    // Paying the rest after the restart buys it, and it stays bought.
    money->SetMoney(100);
    Teleport(kAtLocked);
    Steps(6);
    EXPECT_TRUE(locked->isUnlocked);
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), 30.f);
    Teleport(kNowhere);
    Reload();
    EXPECT_TRUE(locked->isUnlocked);
    EXPECT_FALSE(locked->buyUI->activeSelf());
    EXPECT_EQ(Body(locked).color(), kOwnBody);
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), 30.f);
}

TEST_F(PurchaseFixture, APrinterWithoutASaveEntryCannotBeBoughtAndStaysAsAuthored) {
    EXPECT_EQ(Entry(9), nullptr);
    EXPECT_FLOAT_EQ(orphan->buyPrice, 50.f);
    EXPECT_EQ(PriceText(orphan), "50");
    money->SetMoney(500);
    GiveBlocks(2);
    Teleport(kAtOrphan);
    Steps(30);
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), 500.f);
    EXPECT_FALSE(orphan->isUnlocked);
    EXPECT_FLOAT_EQ(orphan->buyPrice, 50.f);
    EXPECT_EQ(worker->carriedMaterialCount(), 2) << "a locked printer takes no blocks";
    EXPECT_EQ(Entry(9), nullptr) << "no entry is made up";
}

}  // namespace
