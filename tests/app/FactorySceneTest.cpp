// The shipped factory scene: it loads, every text it marks for localisation exists in every
// language table, and its authored data is complete for the managers that read it at start.
#include <gtest/gtest.h>

#include "app/App.h"
#include "game/frame/GameManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeKinds.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "platform/Engine.h"
#include "platform/Localization.h"
#include "services/LanguageSetter.h"

using namespace pw;

namespace {
struct FactoryScene : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/factory-scene-" + std::to_string(getpid())}};
    void SetUp() override {
        const LoadResult r = engine.LoadScene(DefaultScenePath());
        ASSERT_TRUE(r.ok) << r.error;
        engine.Step(2);
    }
};
}  // namespace

TEST_F(FactoryScene, EveryLocalisedTextHasAnEntryInEveryLanguage) {
    std::vector<LanguageSetterText*> setters;
    engine.scene().FindAll(setters);
    ASSERT_FALSE(setters.empty());
    const std::vector<std::string> languages = Localization::Languages();
    ASSERT_GE(languages.size(), 2u);
    for (const std::string& lang : languages) {
        ASSERT_TRUE(Localization::SetLanguage(lang));
        for (LanguageSetterText* s : setters)
            EXPECT_TRUE(Localization::HasText(s->key)) << "'" << s->key << "' missing in " << lang;
    }
    Localization::SetLanguage("en");
}

TEST_F(FactoryScene, AuthoredDataCoversEveryPrinterTableAndTutorialStep) {
    GameManager* gm = GameManager::Instance();
    UpgradeManager* um = UpgradeManager::Instance();
    PrinterManager* pm = PrinterManager::Instance();
    ASSERT_TRUE(gm && um && pm);
    ASSERT_GE(pm->printers.size(), 5u);
    int locked = 0;
    for (auto& r : pm->printers) {
        Printer* p = r.Get();
        ASSERT_NE(p, nullptr);
        EXPECT_NE(gm->gameData.FindPrinter(p->id), nullptr) << "printer " << p->id << " has no save entry";
        EXPECT_NE(um->FindTable(UpgradeTypes::Printer, p->printerSize), nullptr);
        locked += p->isUnlocked ? 0 : 1;
    }
    EXPECT_GE(locked, 1);
    for (UpgradeTypes t : {UpgradeTypes::Machine, UpgradeTypes::Player}) {
        UpgradeProperties* table = um->FindTable(t);
        ASSERT_NE(table, nullptr);
        EXPECT_GE(table->MaxSpeedLevel(), 8);
        EXPECT_GE(int(table->speedUpgradePrices.size()), table->MaxSpeedLevel() - 1);
    }
    if (UpgradeProperties* machine = um->FindTable(UpgradeTypes::Machine))
        EXPECT_EQ(machine->placementPoints.size(), machine->capacityLevelValues.size());

    TutorialManager* tm = TutorialManager::Instance();
    ASSERT_NE(tm, nullptr);
    for (const char* step : {"go_to_select_project", "select_project", "go_to_material_productor", "go_to_printer",
                             "take_product_part", "go_to_merge_area", "sell_product"}) {
        bool found = false;
        for (auto& t : tm->tutorialProperties) found |= t.tutorialName == step;
        EXPECT_TRUE(found) << step;
    }
    ProductManager* products = ProductManager::Instance();
    ASSERT_NE(products, nullptr);
    EXPECT_GE(products->products.size(), 6u);
    for (auto& r : products->products) {
        Product* p = r.Get();
        ASSERT_NE(p, nullptr);
        EXPECT_GE(p->productPartsToPrint.size(), 3u) << p->productName;
        EXPECT_LE(p->productPartsToPrint.size(), 6u) << p->productName;
    }
}

TEST_F(FactoryScene, EveryUpgradeKindHasItsZonePanelTableAndSaveEntry) {
    UpgradeManager* um = UpgradeManager::Instance();
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(um && gm);
    std::vector<SceneObject*> zones;
    for (const UpgradeKind& k : UpgradeKinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_NE(UpgradePanel(k), nullptr) << "no panel";
        EXPECT_NE(um->FindTable(k.type), nullptr) << "no table";
        EXPECT_NE(gm->gameData.FindUpgrade(k.type), nullptr) << "no save entry";
        SceneObject* zone = nullptr;
        for (Transform* r : engine.scene().roots())
            if (r->gameObject().CompareTag(k.zoneTag)) zone = &r->gameObject();
        ASSERT_NE(zone, nullptr) << "no zone tagged " << k.zoneTag;
        EXPECT_EQ(UpgradeKindOfZone(*zone), &k);
    }
}
