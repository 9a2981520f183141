// The upgrade tables and their purchase: lookups, the copy of the saved levels, the panel rows,
// affordability following the wallet, buying levels and applying them to what they upgrade.
#include "game/GameFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

// Runs the upgrade system in a started game scene and checks it from four sides: saved entries,
// tables, panel rows and the objects being upgraded. Levels live in the saved entries; a save
// copies them into the tables, and printers, machine and worker take their values from those
// tables. Purchases come in through a button click or a direct call on the manager, and the tests
// then compare entry, wallet, row text and consumer. Start() has to run before the helpers are
// used, and a saved record has to be written before Start().
struct UpgradeFixture : GameFixture {
    UpgradeManager* um() { return UpgradeManager::Instance(); }
    // Where two tables share a type and size, the lookup gives the first. Machine and player are
    // stored under size S, so the default size finds them.
    UpgradeProperties* Table(UpgradeTypes t, PartSize s = PartSize::S) { return um()->FindTable(t, s); }
    UpgradeDataProperties* Entry(UpgradeTypes t, PartSize s = PartSize::S) { return Data().FindUpgrade(t, s); }
    // From-text, to-text and price text of a row, e.g. Row("SSpd").
    std::vector<std::string> Row(const std::string& prefix) {
        return {TextOf((prefix + "From").c_str()), TextOf((prefix + "To").c_str()), TextOf((prefix + "Price").c_str())};
    }
    using Texts = std::vector<std::string>;
    MaterialProductor* machine() { return MaterialProductor::Instance(); }
    void OpenPrinterPanel() { UIManager::Instance()->OpenPanel(FindAny("PrinterUpgradePanel")); }
};

TEST_F(UpgradeFixture, ConsumersReadTheFirstTableOfTheirKindAtTheirSavedLevel) {
    // The record is written before Start() so that the game starts from these levels. Types 0, 1
    // and 2 are printer, machine and player: the last entry, speed level 2 and capacity level 1,
    // gives the worker speed 6 and capacity 3 checked at the end.
    Prefs::SetString("GameData",
                     R"({"upgradeDataProperties":[{"type":0,"printerSize":0,"speedLevel":2,"capacityLevel":3},)"
                     R"({"type":0,"printerSize":1,"speedLevel":1,"capacityLevel":2},)"
                     R"({"type":0,"printerSize":2,"speedLevel":1,"capacityLevel":1},)"
                     R"({"type":1,"printerSize":0,"speedLevel":3,"capacityLevel":2},)"
                     R"({"type":2,"printerSize":0,"speedLevel":2,"capacityLevel":1}]})");
    Start();
    EXPECT_FLOAT_EQ(Get<Printer>("PrinterS")->GetPrintSpeed(), 1.5f);
    EXPECT_EQ(Get<Printer>("PrinterS")->materialCapacity(), 8);
    // Both M printers share one table: speed level 1 reads 0.5 and capacity level 2 reads 20.
    for (const char* m : {"PrinterM1", "PrinterM2"}) {
        SCOPED_TRACE(m);
        EXPECT_FLOAT_EQ(Get<Printer>(m)->GetPrintSpeed(), 0.5f) << "the first M table, not the shadowed one";
        EXPECT_EQ(Get<Printer>(m)->materialCapacity(), 20);
    }
    EXPECT_EQ(Get<Printer>("PrinterL")->materialCapacity(), 0) << "no L table: the printer keeps its own values";
    // The machine's capacity level 2: capacity 7, the points and the tray of element 1.
    EXPECT_EQ(machine()->capacity(), 7);
    // The machine's speed value is a spawn time, so higher levels give smaller numbers: 1.5 at
    // level 2, 1 at level 3.
    EXPECT_FLOAT_EQ(machine()->spawnTime(), 1.f);
    ASSERT_EQ(machine()->placementPoints().size(), 3u);
    EXPECT_EQ(machine()->placementPoints()[0].Get(), FindAny("T2a"));
    EXPECT_FALSE(Active("Tray1"));
    EXPECT_TRUE(Active("Tray2"));
    EXPECT_FALSE(Active("Tray3"));
    EXPECT_EQ(PlayerController::Instance()->capacity(), 3);
    EXPECT_FLOAT_EQ(Get<JoystickMovement>("Worker")->speed, 6.f);
}

// Values past either end of a list read the nearest level; a price exists only below the maximum.
TEST_F(UpgradeFixture, ValueAndPriceLookupsAtTheEdgesOfTheLists) {
    Start();
    const UpgradeProperties* t = Table(UpgradeTypes::Printer, PartSize::S);
    // Levels count from 1, so level 2 reads index 1: capacity 6, speed 1.5, and prices 80 and 250
    // for the step to level 3. Levels 0 and 9 take the values of levels 1 and 3 but have no price,
    // which is reported as -1.
    struct Case {
        int level;
        int capacity;
        float speed;
        float capacityPrice, speedPrice;
    } cases[] = {
        {0, 4, 1.f, -1, -1}, {1, 4, 1.f, 50, 100}, {2, 6, 1.5f, 80, 250}, {3, 8, 2.f, -1, -1}, {9, 8, 2.f, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(t->CapacityAt(c.level), c.capacity);
        EXPECT_FLOAT_EQ(t->SpeedAt(c.level), c.speed);
        EXPECT_FLOAT_EQ(t->CapacityPriceAt(c.level), c.capacityPrice);
        EXPECT_FLOAT_EQ(t->SpeedPriceAt(c.level), c.speedPrice);
    }
    // A price list shorter than the value list has no price past its end.
    UpgradeProperties shortList;
    shortList.speedLevelValues = {1, 2, 3};
    // With three speeds and one price, only the step from level 1 to 2 is priced. Level 2 is still
    // below the maximum, yet its price index 1 lies past the end, hence -1.
    shortList.speedUpgradePrices = {10};
    EXPECT_FLOAT_EQ(shortList.SpeedPriceAt(2), -1.f);
    EXPECT_EQ(shortList.CapacityAt(1), 0) << "an empty list reads 0";
}

TEST_F(UpgradeFixture, EverySaveCopiesTheStoredLevelsIntoEveryTable) {
    Start();
    Entry(UpgradeTypes::Printer, PartSize::M)->speedLevel = 2;
    Entry(UpgradeTypes::Printer, PartSize::M)->capacityLevel = 3;
    Entry(UpgradeTypes::Machine)->capacityLevel = 2;
    Entry(UpgradeTypes::Player)->speedLevel = 2;
    EXPECT_EQ(Table(UpgradeTypes::Machine)->capacityLevel, 1) << "the tables follow saves, not edits";
    // Saving is what carries the edited entries over to the tables; until this call the machine
    // table still reads level 1.
    Data().SetData();
    // Walks the list itself instead of using Table(), because a lookup by type and size would not
    // reach the second M table.
    for (const UpgradeProperties& t : um()->upgradeProperties) {
        SCOPED_TRACE(testing::Message() << int(t.upgradeType) << "/" << int(t.printerSize));
        const UpgradeDataProperties* e = Entry(t.upgradeType, t.printerSize);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(t.speedLevel, e->speedLevel);
        EXPECT_EQ(t.capacityLevel, e->capacityLevel);
    }
    EXPECT_EQ(um()->upgradeProperties[2].capacityLevel, 3) << "the shadowed M table mirrors the M entry too";
}

// The design's example row: speeds 1, 1.5, 2 at prices 100, 250.
TEST_F(UpgradeFixture, BuyingARowUpToItsMaximum) {
    Start();
    // 400 is chosen to run down exactly: 400 - 100 - 250 = 50, which is just the capacity price
    // checked at the end.
    SetWallet(400);
    // Printer speeds read as a share of the first level's speed.
    EXPECT_EQ(Row("SSpd"), (Texts{"100%", "150%", "$100"}));
    EXPECT_EQ(Row("SCap"), (Texts{"4", "6", "$50"}));
    EXPECT_TRUE(Interactable("SSpdBuy"));
    OpenPrinterPanel();
    ASSERT_TRUE(Ui::Click(*Get<Button>("SSpdBuy")));
    EXPECT_EQ(Entry(UpgradeTypes::Printer)->speedLevel, 2);
    EXPECT_FLOAT_EQ(Wallet(), 300.f);
    EXPECT_EQ(Row("SSpd"), (Texts{"150%", "200%", "$250"}));
    EXPECT_EQ(TextOf("MoneyText"), "300");
    // The argument is the part size as a number, 0 for S. Called directly, it buys just as the
    // click did.
    um()->UpgradePrinterSpeed(0);
    EXPECT_EQ(Entry(UpgradeTypes::Printer)->speedLevel, 3);
    EXPECT_FLOAT_EQ(Wallet(), 50.f);
    // At the last level there is no next value, so both texts show the last speed, 2 / 1 = 200%,
    // and MAX stands in for the price.
    EXPECT_EQ(Row("SSpd"), (Texts{"200%", "200%", "MAX"}));
    EXPECT_FALSE(Interactable("SSpdBuy"));
    EXPECT_TRUE(Interactable("SCapBuy")) << "50 <= 50";
    EXPECT_EQ(Row("SCap"), (Texts{"4", "6", "$50"})) << "the other row is untouched";
    // The saved record holds the new level.
    EXPECT_NE(Prefs::GetString("GameData").find(R"({"type":0,"printerSize":0,"speedLevel":3,"capacityLevel":1})"),
              std::string::npos);
}

// Clicks that slip past a greyed button, or bindings called from elsewhere, buy nothing.
TEST_F(UpgradeFixture, APurchaseThatCannotBePaidOrPassesTheMaximumDoesNothing) {
    Start();
    SetWallet(99);
    EXPECT_FALSE(Interactable("SSpdBuy"));
    OpenPrinterPanel();
    EXPECT_FALSE(Ui::Click(*Get<Button>("SSpdBuy")));
    // Kept from before the refused purchase, so that comparing the whole text shows the saved
    // record did not change.
    const std::string record = Prefs::GetString("GameData");
    um()->UpgradePrinterSpeed(0);
    EXPECT_EQ(Entry(UpgradeTypes::Printer)->speedLevel, 1);
    EXPECT_FLOAT_EQ(Wallet(), 99.f);
    EXPECT_EQ(Prefs::GetString("GameData"), record);

    // With this much money, the refusals below come from the maximum or a missing table and not
    // from the price. The first player purchase costs 20 and leaves 9980.
    SetWallet(10000);
    um()->UpgradePlayerSpeed();
    EXPECT_FLOAT_EQ(Wallet(), 9980.f);
    um()->UpgradePlayerSpeed();  // speeds 5, 6: level 2 is the last
    EXPECT_EQ(Entry(UpgradeTypes::Player)->speedLevel, 2);
    EXPECT_FLOAT_EQ(Wallet(), 9980.f);
    // Size L has a saved entry but no table, so neither its level nor the wallet may move.
    um()->UpgradePrinterSpeed(2);     // no L table
    um()->UpgradePrinterCapacity(7);  // no such size
    EXPECT_EQ(Entry(UpgradeTypes::Printer, PartSize::L)->speedLevel, 1);
    EXPECT_FLOAT_EQ(Wallet(), 9980.f);
}

// With 99 a price of 100 is out of reach; the money piece that brings the wallet to 100 makes
// the row buyable in the same frame.
TEST_F(UpgradeFixture, AffordabilityFlipsTheMomentAPieceBringsTheWalletToThePrice) {
    Start();
    SetWallet(99);
    const Quat none(1, 0, 0, 0);
    Money* piece = MoneyManager::Instance()->CreateMoney({0, 0, 0}, none, nullptr, 1);
    engine->Step(10);
    piece->StartAnimation();
    int frames = 0;
    // The button is checked before each step, while the wallet is still short. The loop ends right
    // after the frame that credits the piece, with no further step, so the check below sees that
    // same frame. The limit of 120 frames keeps a piece that does not arrive from hanging the
    // test.
    while (Wallet() < 100 && frames < 120) {
        EXPECT_FALSE(Interactable("SSpdBuy"));
        engine->Step(1);
        ++frames;
    }
    ASSERT_FLOAT_EQ(Wallet(), 100.f);
    EXPECT_TRUE(Interactable("SSpdBuy"));
    EXPECT_EQ(Row("SSpd"), (Texts{"100%", "150%", "$100"}));
}

TEST_F(UpgradeFixture, PurchasesApplyAtOnceToWhatTheyUpgrade) {
    Start();
    SetWallet(1000);
    // Size 1 is M. Both M printers go to 20, while the S printer keeps 4 and the L printer, which
    // has no table, stays at 0.
    um()->UpgradePrinterCapacity(1);
    EXPECT_EQ(Get<Printer>("PrinterM1")->materialCapacity(), 20) << "locked printers too";
    EXPECT_EQ(Get<Printer>("PrinterM2")->materialCapacity(), 20);
    EXPECT_EQ(Get<Printer>("PrinterS")->materialCapacity(), 4);
    EXPECT_EQ(Get<Printer>("PrinterL")->materialCapacity(), 0);
    um()->UpgradePrinterSpeed(1);
    EXPECT_FLOAT_EQ(Get<Printer>("PrinterM2")->GetPrintSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(Get<Printer>("PrinterS")->GetPrintSpeed(), 1.f);

    EXPECT_TRUE(Active("Tray1"));
    um()->UpgradeMachineCapacity();
    EXPECT_EQ(machine()->capacity(), 7);
    // The tray belongs to the capacity level, so the old one has to go when the next one appears.
    EXPECT_FALSE(Active("Tray1"));
    EXPECT_TRUE(Active("Tray2"));
    EXPECT_EQ(machine()->placementPoints().size(), 3u);
    um()->UpgradeMachineSpeed();
    EXPECT_FLOAT_EQ(machine()->spawnTime(), 1.5f);

    um()->UpgradePlayerCapacity();
    um()->UpgradePlayerSpeed();
    EXPECT_EQ(PlayerController::Instance()->capacity(), 5);
    EXPECT_FLOAT_EQ(Get<JoystickMovement>("Worker")->speed, 6.f);
    // The six purchases add up to 245 and leave 755, so each was charged once.
    EXPECT_FLOAT_EQ(Wallet(), 1000.f - 60 - 40 - 70 - 30 - 25 - 20);
}

TEST_F(UpgradeFixture, BoughtLevelsSurviveAReloadAndARestart) {
    Start();
    SetWallet(1000);
    um()->UpgradeMachineCapacity();
    um()->UpgradePrinterCapacity(0);
    // Nothing is saved by hand here: the purchases must have stored their own levels for the
    // reload to find them.
    Reload();
    EXPECT_EQ(Table(UpgradeTypes::Machine)->capacityLevel, 2);
    EXPECT_EQ(Row("McCap"), (Texts{"7", "9", "$140"}));
    EXPECT_EQ(Row("SCap"), (Texts{"6", "8", "$80"}));
    EXPECT_EQ(machine()->capacity(), 7);
    Restart();
    // The rows are checked again after the restart, together with a printer's real capacity, since
    // texts and consumers both have to pick up the stored level.
    EXPECT_EQ(Row("McCap"), (Texts{"7", "9", "$140"}));
    EXPECT_EQ(Get<Printer>("PrinterS")->materialCapacity(), 6);
    // 1000 - 70 - 50 = 880: loading the levels again neither charges for them again nor gives the
    // money back.
    EXPECT_FLOAT_EQ(Wallet(), 1000.f - 70 - 50);
}

TEST_F(UpgradeFixture, ThePrinterCategoryHighlightsItsButtonAndShowsOnlyItsRows) {
    Start();
    const Color selected{1, 0.8f, 0, 1}, other{0.3f, 0.3f, 0.3f, 1};
    // Checks the three tabs against the index of the chosen one, 0 for S, 1 for M and 2 for L.
    // Testing the other two as well catches a tab that stays highlighted after the choice moves
    // on.
    auto expect = [&](int chosen) {
        const char* cats[] = {"CatS", "CatM", "CatL"};
        const char* texts[] = {"CatSText", "CatMText", "CatLText"};
        const char* rows[] = {"RowsS", "RowsM", "RowsL"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(cats[i]);
            const Color img = Get<UiImage>(cats[i])->color;
            EXPECT_FLOAT_EQ(img.a, i == chosen ? 1.f : 0.f);
            // The scales are held to ranges, not exact sizes: between 1 and 2 for the chosen tab,
            // between 0 and 1 for the others.
            EXPECT_GT(Get<UiImage>(cats[i])->transform().localScale().x, i == chosen ? 1.f : 0.f)
                << "the chosen tab is larger";
            EXPECT_LT(Get<UiImage>(cats[i])->transform().localScale().x, i == chosen ? 2.f : 1.f);
            EXPECT_FLOAT_EQ(img.r, 0.2f) << "only the alpha changes";
            EXPECT_FLOAT_EQ(img.b, 0.6f);
            const Color txt = Get<Text>(texts[i])->color;
            const Color want = i == chosen ? selected : other;
            EXPECT_FLOAT_EQ(txt.r, want.r);
            EXPECT_FLOAT_EQ(txt.g, want.g);
            // Reads the row group's own active flag, so the check also works before the panel has
            // been opened.
            EXPECT_EQ(FindAny(rows[i])->activeSelf(), i == chosen);
        }
    };
    // S is the choice at start, before any click.
    expect(0);
    OpenPrinterPanel();
    ASSERT_TRUE(Ui::Click(*Get<Button>("CatM")));
    expect(1);
    ASSERT_TRUE(Ui::Click(*Get<Button>("CatL")));
    expect(2);
}

}  // namespace
