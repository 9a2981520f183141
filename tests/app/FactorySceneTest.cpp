// The shipped factory scene: it loads, every text it marks for localisation exists in every
// language table, and its authored data is complete for the managers that read it at start.
#include <gtest/gtest.h>

#include "app/App.h"
#include "game/frame/GameManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Json.h"
#include "platform/Localization.h"
#include "platform/Render.h"
#include "platform/Resources.h"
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

namespace {
enum class NameKind { Mesh, Material, Sprite, Clip, TextKey };

// What an authored string field names: the fields below, plus any field called "mesh",
// "material(s)", "sprite" or "clip" on any component (new components keep to these names).
// Fields that end in such words but hold object references ("workStateLightMesh") are left out.
std::optional<NameKind> KindOf(const std::string& type, const std::string& field) {
    static const struct {
        const char *type, *field;
        NameKind kind;
    } kTable[] = {
        {"Product", "productIcon", NameKind::Sprite},      {"ProductPart", "icon", NameKind::Sprite},
        {"RemainingPartUI", "mergeCompleteBG", NameKind::Sprite}, {"ManagerSound", "clipClick", NameKind::Clip},
        {"Text", "localizationKey", NameKind::TextKey},    {"LanguageSetterText", "key", NameKind::TextKey},
    };
    for (const auto& e : kTable)
        if (type == e.type && field == e.field) return e.kind;
    if (type == "UiAnimation") return std::nullopt;  // its "clip" names one of its own clips, checked below
    if (field == "mesh") return NameKind::Mesh;
    if (field == "material" || field == "materials") return NameKind::Material;
    if (field == "sprite") return NameKind::Sprite;
    if (field == "clip") return NameKind::Clip;
    return std::nullopt;
}

struct AuthoredName {
    NameKind kind;
    std::string name, where;
};

void CollectNames(const JsonValue& node, const std::string& where, std::vector<AuthoredName>& out) {
    if (node.IsArray()) {
        for (size_t i = 0; i < node.items().size(); ++i) CollectNames(node.items()[i], where + "[" + std::to_string(i) + "]", out);
        return;
    }
    if (!node.IsObject()) return;
    const JsonValue* name = node.Find("name");
    const std::string here = where + (name && name->IsString() ? "(" + name->String() + ")" : "");
    const JsonValue* type = node.Find("type");
    const std::string t = type && type->IsString() ? type->String() : "";
    if (t == "UiAnimation") {
        // The clip it plays must be one of its own.
        const JsonValue* clip = node.Find("clip");
        const JsonValue* clips = node.Find("clips");
        bool found = !clip || !clip->IsString() || clip->String().empty();
        if (clips)
            for (const JsonValue& c : clips->items())
                if (const JsonValue* n = c.Find("name"); n && clip && n->IsString() && n->String() == clip->String()) found = true;
        EXPECT_TRUE(found) << here << ": UiAnimation plays a clip it does not have";
    }
    for (const auto& [key, value] : node.members()) {
        if (std::optional<NameKind> kind = KindOf(t, key)) {
            if (value.IsString() && !value.String().empty()) out.push_back({*kind, value.String(), here + "." + key});
            for (const JsonValue& v : value.items())
                if (v.IsString() && !v.String().empty()) out.push_back({*kind, v.String(), here + "." + key});
        }
        if (value.IsArray() || value.IsObject()) CollectNames(value, here + "." + key, out);
    }
}
}  // namespace

TEST_F(FactoryScene, EveryMeshMaterialSpriteClipAndTextKeyTheSceneNamesExists) {
    std::shared_ptr<const std::string> text = Resources::LoadText("scenes/factory.json");
    ASSERT_TRUE(text);
    std::string error;
    std::optional<JsonValue> doc = JsonValue::Parse(*text, &error);
    ASSERT_TRUE(doc) << error;
    std::vector<AuthoredName> names;
    CollectNames(*doc, "factory.json", names);
    int counts[5] = {};
    for (const AuthoredName& n : names) ++counts[int(n.kind)];
    // The scene uses every kind: a rule that stopped matching would otherwise pass silently.
    for (int k = 0; k < 5; ++k) EXPECT_GT(counts[k], 0) << "no authored name of kind " << k;

    const std::vector<std::string> languages = Localization::Languages();
    for (const AuthoredName& n : names) {
        switch (n.kind) {
            case NameKind::Mesh: EXPECT_NE(Meshes::Get(n.name), nullptr) << n.where << ": no mesh '" << n.name << "'"; break;
            case NameKind::Material:
                EXPECT_NE(MaterialLibrary::Find(n.name), nullptr) << n.where << ": no material '" << n.name << "'";
                break;
            case NameKind::Sprite: {
                std::string why;
                EXPECT_TRUE(Image::LoadResource(n.name, &why)) << n.where << ": sprite '" << n.name << "': " << why;
                break;
            }
            case NameKind::Clip: EXPECT_NE(Audio::FindClip(n.name), nullptr) << n.where << ": no clip '" << n.name << "'"; break;
            case NameKind::TextKey:
                for (const std::string& lang : languages) {
                    ASSERT_TRUE(Localization::SetLanguage(lang));
                    EXPECT_TRUE(Localization::HasText(n.name)) << n.where << ": key '" << n.name << "' missing in " << lang;
                }
                break;
        }
    }
    Localization::SetLanguage("en");

    // The characters build their rigs in code: their materials are assets too.
    for (const char* m : {"Cloth", "Skin", "Unlit", "Rubber"}) EXPECT_NE(MaterialLibrary::Find(m), nullptr) << m;
}
