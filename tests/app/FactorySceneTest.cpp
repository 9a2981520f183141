// The shipped factory scene: it loads, every text it marks for localisation exists in every
// language table, and its authored data is complete for the managers that read it at start.
#include <gtest/gtest.h>

#include <tuple>

#include "app/App.h"
#include "game/frame/GameManager.h"
#include "game/frame/UIManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeKinds.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Customer.h"
#include "game/projects/Product.h"
#include "game/projects/ProductButton.h"
#include "game/projects/ProductManager.h"
#include "game/projects/ProjectDesk.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Json.h"
#include "platform/Localization.h"
#include "platform/Render.h"
#include "platform/Resources.h"
#include "services/LanguageSetter.h"
#include "services/Maintainer.h"

using namespace pw;

namespace {
// Gives each test its own engine with the factory scene loaded. The process id in the folder name
// keeps test processes running side by side apart; tests within one process share the folder.
struct FactoryScene : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/factory-scene-" + std::to_string(getpid())}};
    void SetUp() override {
        const LoadResult r = engine.LoadScene(DefaultScenePath());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // managers of a scene that did not load.
        ASSERT_TRUE(r.ok) << r.error;
        // The test bodies see the scene after these steps, not as freshly loaded.
        engine.Step(2);
    }
};
}  // namespace

TEST_F(FactoryScene, EveryLocalisedTextHasAnEntryInEveryLanguage) {
    std::vector<LanguageSetterText*> setters;
    engine.scene().FindAll(setters);
    // Without this an empty list would let the loops below pass with nothing checked.
    ASSERT_FALSE(setters.empty());
    const std::vector<std::string> languages = Localization::Languages();
    ASSERT_GE(languages.size(), 2u);
    for (const std::string& lang : languages) {
        // HasText takes no language and answers for the current one, so the switch has to come
        // before the inner loop.
        ASSERT_TRUE(Localization::SetLanguage(lang));
        for (LanguageSetterText* s : setters)
            EXPECT_TRUE(Localization::HasText(s->key)) << "'" << s->key << "' missing in " << lang;
    }
    // The language is set through a static call and not on the fixture's engine, so it is put back
    // for the tests that follow.
    Localization::SetLanguage("en");
}

// Follows the links between managers: from each printer to its save entry and upgrade table, then
// from the upgrade tables to their prices and placement points, and last the tutorial steps and
// products.
TEST_F(FactoryScene, AuthoredDataCoversEveryPrinterTableAndTutorialStep) {
    GameManager* gm = GameManager::Instance();
    UpgradeManager* um = UpgradeManager::Instance();
    PrinterManager* pm = PrinterManager::Instance();
    ASSERT_TRUE(gm && um && pm);
    ASSERT_GE(pm->printers.size(), 5u);
    int locked = 0;
    for (auto& r : pm->printers) {
        Printer* p = r.Get();
        // Fatal, because the next lines read through the pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_NE(gm->gameData.FindPrinter(p->id), nullptr) << "printer " << p->id << " has no save entry";
        // The table is looked up by size as well as kind, so a printer of a size that has no table
        // fails here.
        EXPECT_NE(um->FindTable(UpgradeTypes::Printer, p->printerSize), nullptr);
        locked += p->isUnlocked ? 0 : 1;
    }
    // At least one printer has to start locked, or the player would have none left to unlock.
    EXPECT_GE(locked, 1);
    for (UpgradeTypes t : {UpgradeTypes::Machine, UpgradeTypes::Player}) {
        UpgradeProperties* table = um->FindTable(t);
        ASSERT_NE(table, nullptr);
        EXPECT_GE(table->MaxSpeedLevel(), 8);
        // Going from the first level to the last takes one purchase fewer than there are levels: 8
        // levels need at least 7 prices. Spare prices are allowed.
        EXPECT_GE(int(table->speedUpgradePrices.size()), table->MaxSpeedLevel() - 1);
    }
    if (UpgradeProperties* machine = um->FindTable(UpgradeTypes::Machine)) {
        // Placement points and capacity levels are paired one to one, so adding a level to the
        // scene means adding a point too.
        EXPECT_EQ(machine->placementPoints.size(), machine->capacityLevelValues.size());
    }

    TutorialManager* tm = TutorialManager::Instance();
    ASSERT_NE(tm, nullptr);
    // Names must match exactly. The order of the steps is not checked, and extra steps do not fail
    // the test.
    for (const char* step : {"go_to_select_project", "select_project", "go_to_material_productor", "go_to_printer",
                             "take_product_part", "go_to_merge_area", "sell_product"}) {
        bool found = false;
        for (auto& t : tm->tutorialProperties) found |= t.tutorialName == step;
        EXPECT_TRUE(found) << step;
    }
    ProductManager* products = ProductManager::Instance();
    ASSERT_NE(products, nullptr);
    // The test sets minimums for the number of products but a closed range, 3 to 6, for the parts
    // of each one.
    EXPECT_GE(products->products.size(), 6u);
    for (auto& r : products->products) {
        Product* p = r.Get();
        ASSERT_NE(p, nullptr);
        EXPECT_GE(p->productPartsToPrint.size(), 3u) << p->productName;
        EXPECT_LE(p->productPartsToPrint.size(), 6u) << p->productName;
    }
}

// Each step's hint is a key of the localisation table: it shows in the player's language, and
// the Turkish hint is Turkish, not the English one left in place.
TEST_F(FactoryScene, EveryTutorialHintShowsInThePlayersLanguage) {
    TutorialManager* tm = TutorialManager::Instance();
    ASSERT_NE(tm, nullptr);
    ASSERT_TRUE(tm->descText.Get());
    for (auto& step : tm->tutorialProperties) {
        // A step may have no hint at all; there is then nothing to translate.
        if (step.description.empty()) continue;
        ASSERT_TRUE(Localization::SetLanguage("en"));
        EXPECT_TRUE(Localization::HasText(step.description)) << step.tutorialName << ": '" << step.description << "'";
        // The step is opened after the language is set and opened again after the switch below, so
        // this test covers the text chosen on opening. The next test covers a switch while the
        // hint is up.
        tm->OpenTutorial(step.tutorialName);
        const std::string english = tm->descText.Get()->plainText();
        // Together with HasText above, this shows that the label holds the table's text and not
        // the bare key.
        EXPECT_EQ(english, Localization::GetText(step.description));
        ASSERT_TRUE(Localization::SetLanguage("tr"));
        tm->OpenTutorial(step.tutorialName);
        const std::string turkish = tm->descText.Get()->plainText();
        EXPECT_EQ(turkish, Localization::GetText(step.description));
        // Comparing with the table is not enough here: an English sentence copied into the Turkish
        // table would still match it.
        EXPECT_NE(turkish, english) << step.tutorialName << " has no Turkish hint";
    }
    Localization::SetLanguage("en");
}

// The player switches language while a hint is up: the hint follows at once, not at the next step.
TEST_F(FactoryScene, AHintShownWhileTheLanguageChangesFollowsIt) {
    TutorialManager* tm = TutorialManager::Instance();
    Maintainer* maintainer = Maintainer::Instance();
    ASSERT_TRUE(tm && maintainer && tm->descText.Get());
    const TutorialManager::TutorialProperties* step = nullptr;
    // There is no break, so the last step with a text in the table is used. The loop variable is a
    // reference, so the pointer refers to the manager's own entry and stays valid after the loop.
    for (auto& s : tm->tutorialProperties)
        if (Localization::HasText(s.description)) step = &s;
    ASSERT_NE(step, nullptr);
    // The language changes through the Maintainer here, not through Localization directly as in
    // the other tests, because the hint is expected to follow this call.
    maintainer->LanguageChanged("en");
    tm->OpenTutorial(step->tutorialName);
    const std::string english = tm->descText.Get()->plainText();
    maintainer->LanguageChanged("tr");
    // OpenTutorial is not called again before this line, so new text can only come from the
    // language change.
    EXPECT_EQ(tm->descText.Get()->plainText(), Localization::GetText(step->description));
    EXPECT_NE(tm->descText.Get()->plainText(), english);
    // Switching back checks the other direction and also leaves English set for the next test.
    maintainer->LanguageChanged("en");
    EXPECT_EQ(tm->descText.Get()->plainText(), english);
}

// Takes the kinds from UpgradeKinds(), so a kind added there is checked here without a change to
// the test.
TEST_F(FactoryScene, EveryUpgradeKindHasItsZonePanelTableAndSaveEntry) {
    UpgradeManager* um = UpgradeManager::Instance();
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(um && gm);
    std::vector<SceneObject*> zones;
    for (const UpgradeKind& k : UpgradeKinds()) {
        // Adds the kind's name to any failure message below, since the checks are the same for all
        // kinds.
        SCOPED_TRACE(k.name);
        EXPECT_NE(UpgradePanel(k), nullptr) << "no panel";
        EXPECT_NE(um->FindTable(k.type), nullptr) << "no table";
        EXPECT_NE(gm->gameData.FindUpgrade(k.type), nullptr) << "no save entry";
        SceneObject* zone = nullptr;
        // Only root objects are searched, so a zone nested under another object would not be
        // found.
        for (Transform* r : engine.scene().roots())
            if (r->gameObject().CompareTag(k.zoneTag)) zone = &r->gameObject();
        ASSERT_NE(zone, nullptr) << "no zone tagged " << k.zoneTag;
        // The way back from zone to kind must lead to the same entry. Addresses are compared, so
        // the loop has to take the kinds by reference; a copy would never match.
        EXPECT_EQ(UpgradeKindOfZone(*zone), &k);
    }
}

namespace {
// The values also index the counters in the scene-wide name test. A new kind needs a larger array
// and loop limit there, as well as a case in its switch.
enum class NameKind { Mesh, Material, Sprite, Clip, TextKey };

// What an authored string field names: the fields below, plus any field called "mesh",
// "material(s)", "sprite" or "clip" on any component (new components keep to these names).
// Fields that end in such words but hold object references ("workStateLightMesh") are left out.
std::optional<NameKind> KindOf(const std::string& type, const std::string& field) {
    static const struct {
        const char *type, *field;
        NameKind kind;
    } kTable[] = {
        {"Product", "productIcon", NameKind::Sprite},
        {"ProductPart", "icon", NameKind::Sprite},
        {"RemainingPartUI", "mergeCompleteBG", NameKind::Sprite},
        {"ManagerSound", "clipClick", NameKind::Clip},
        {"Text", "localizationKey", NameKind::TextKey},
        {"LanguageSetterText", "key", NameKind::TextKey},
        {"ProductButton", "smallKey", NameKind::TextKey},
        {"ProductButton", "mediumKey", NameKind::TextKey},
        {"ProductButton", "largeKey", NameKind::TextKey},
        {"ProductButton", "requireKey", NameKind::TextKey},
    };
    // The exact pairs are tried first, then the two excluded types, then the general field names.
    // The exclusions must stay above the general rules, or a UiAnimation's "clip" would be looked
    // up as a sound and an emitter's "material" as a material asset.
    for (const auto& e : kTable)
        if (type == e.type && field == e.field) return e.kind;
    if (type == "UiAnimation") return std::nullopt;      // its "clip" names one of its own clips, checked below
    if (type == "ParticleEmitter") return std::nullopt;  // "material" there is a particle blend (alpha, glow)
    if (field == "mesh") return NameKind::Mesh;
    if (field == "material" || field == "materials") return NameKind::Material;
    if (field == "sprite") return NameKind::Sprite;
    if (field == "clip") return NameKind::Clip;
    return std::nullopt;
}

// One name to look up, with the path to its place in the JSON for the failure message.
struct AuthoredName {
    NameKind kind;
    std::string name, where;
};

// Walks the JSON tree depth first and appends the asset names and text keys it finds to `out`. Any
// object may be a component: one without a "type" is matched with an empty type, so just the
// general field names apply to it.
void CollectNames(const JsonValue& node, const std::string& where, std::vector<AuthoredName>& out) {
    if (node.IsArray()) {
        for (size_t i = 0; i < node.items().size(); ++i)
            CollectNames(node.items()[i], where + "[" + std::to_string(i) + "]", out);
        return;
    }
    // Plain values end the recursion. Strings are picked up by the object that holds them, where
    // the field name is known.
    if (!node.IsObject()) return;
    const JsonValue* name = node.Find("name");
    // The name makes the path readable: an object called Door at index 2 of an array "a" gives
    // ".a[2](Door)".
    const std::string here = where + (name && name->IsString() ? "(" + name->String() + ")" : "");
    const JsonValue* type = node.Find("type");
    const std::string t = type && type->IsString() ? type->String() : "";
    if (t == "UiAnimation") {
        // The clip it plays must be one of its own.
        const JsonValue* clip = node.Find("clip");
        const JsonValue* clips = node.Find("clips");
        // An animation that names no clip has nothing to find, so it counts as found from the
        // start.
        bool found = !clip || !clip->IsString() || clip->String().empty();
        if (clips)
            for (const JsonValue& c : clips->items())
                if (const JsonValue* n = c.Find("name"); n && clip && n->IsString() && n->String() == clip->String())
                    found = true;
        EXPECT_TRUE(found) << here << ": UiAnimation plays a clip it does not have";
    }
    for (const auto& [key, value] : node.members()) {
        if (std::optional<NameKind> kind = KindOf(t, key)) {
            // An empty string names no asset and is skipped.
            if (value.IsString() && !value.String().empty()) out.push_back({*kind, value.String(), here + "." + key});
            // A field such as "materials" holds a list. Its entries share one path, without their
            // index.
            for (const JsonValue& v : value.items())
                if (v.IsString() && !v.String().empty()) out.push_back({*kind, v.String(), here + "." + key});
        }
        // The walk goes down even into a field that matched. Strings in a list are not collected
        // twice, because the recursive call ignores bare strings.
        if (value.IsArray() || value.IsObject()) CollectNames(value, here + "." + key, out);
    }
}
}  // namespace

// Works on the scene's JSON text and not on the loaded objects, so the names are checked as they
// were authored and a failure can give their path.
TEST_F(FactoryScene, EveryMeshMaterialSpriteClipAndTextKeyTheSceneNamesExists) {
    std::shared_ptr<const std::string> text = Resources::LoadText("scenes/factory.json");
    ASSERT_TRUE(text);
    std::string error;
    std::optional<JsonValue> doc = JsonValue::Parse(*text, &error);
    ASSERT_TRUE(doc) << error;
    std::vector<AuthoredName> names;
    CollectNames(*doc, "factory.json", names);
    int counts[5] = {};
    // Relies on the enum values running from 0 to 4.
    for (const AuthoredName& n : names) ++counts[int(n.kind)];
    // The scene uses every kind: a rule that stopped matching would otherwise pass silently.
    for (int k = 0; k < 5; ++k) EXPECT_GT(counts[k], 0) << "no authored name of kind " << k;

    const std::vector<std::string> languages = Localization::Languages();
    for (const AuthoredName& n : names) {
        // Each kind is looked up where its assets live. The checks are mostly non-fatal, so one
        // run lists all the missing names.
        switch (n.kind) {
            case NameKind::Mesh:
                EXPECT_NE(Meshes::Get(n.name), nullptr) << n.where << ": no mesh '" << n.name << "'";
                break;
            case NameKind::Material:
                EXPECT_NE(MaterialLibrary::Find(n.name), nullptr) << n.where << ": no material '" << n.name << "'";
                break;
            case NameKind::Sprite: {
                std::string why;
                // Sprites are really loaded, not just looked up, and `why` carries the reason into
                // the message.
                EXPECT_TRUE(Image::LoadResource(n.name, &why)) << n.where << ": sprite '" << n.name << "': " << why;
                break;
            }
            case NameKind::Clip:
                EXPECT_NE(Audio::FindClip(n.name), nullptr) << n.where << ": no clip '" << n.name << "'";
                break;
            case NameKind::TextKey:
                // A text key is the one kind checked once per language, since each language has
                // its own table.
                for (const std::string& lang : languages) {
                    ASSERT_TRUE(Localization::SetLanguage(lang));
                    EXPECT_TRUE(Localization::HasText(n.name))
                        << n.where << ": key '" << n.name << "' missing in " << lang;
                }
                break;
        }
    }
    Localization::SetLanguage("en");

    // The characters build their rigs in code: their materials are assets too.
    for (const char* m : {"Cloth", "Skin", "Unlit", "Rubber"}) EXPECT_NE(MaterialLibrary::Find(m), nullptr) << m;
}

// The card of a product that needs a missing printer size says so in the player's language.
TEST_F(FactoryScene, TheCardsPrinterRequiredTextIsInThePlayersLanguage) {
    ProductManager* pm = ProductManager::Instance();
    UIManager* ui = UIManager::Instance();
    ASSERT_TRUE(pm && ui);
    ui->OpenPanel(ui->productSelectPanel.Get());  // the cards decide their look once shown
    // Turkish comes first, so a card text fixed in English fails in the first round.
    for (const char* lang : {"tr", "en"}) {
        SCOPED_TRACE(lang);
        ASSERT_TRUE(Localization::SetLanguage(lang));
        // Wrapped in a string because comparing two character pointers would compare addresses,
        // not text.
        if (std::string(lang) == "tr") {
            // If the Turkish table held the English phrase, the checks below would pass without
            // showing any translation.
            EXPECT_NE(Localization::GetText("product.require"), "printer required");
        }
        // The cards are spawned again after the switch and given a step, so their text is made in
        // the language under test.
        pm->SpawnAllProductButtons();
        engine.Step(1);
        int shown = 0;
        for (auto& b : pm->productButtons()) {
            // A card shows the text only while its "require" object is active; cards without one,
            // or with it hidden, are passed over.
            if (!b || !b->require || !b->require->activeSelf()) continue;
            ++shown;
            const std::string text = b->requireText->text();
            const std::string required = Localization::GetText("product.require");
            // Guards the subtraction below: the sizes are unsigned, so a text shorter than the
            // phrase would wrap around.
            ASSERT_GE(text.size(), required.size());
            EXPECT_EQ(text.substr(text.size() - required.size()), required) << text;
            EXPECT_NE(text.find(Localization::GetText("size.small")), std::string::npos) << text;
        }
        // Without the count, a round in which no card shows the text would pass unnoticed.
        EXPECT_GT(shown, 0) << "at start no printer is owned yet: every card asks for a small one";
    }
    Localization::SetLanguage("en");
}

// Treats each walk as a straight line seen from above and the front wall as a plane of constant z,
// then checks that the line crosses the plane inside the door opening.
TEST_F(FactoryScene, CustomersComeInAndGoOutThroughTheDoorNotThroughAWall) {
    Scene& s = engine.scene();
    SceneObject* desk = s.Find("SalesDeskPoint");
    SceneObject* spawn = s.Find("CustomerSpawnPoint");
    SceneObject* door = s.Find("Door");
    ASSERT_TRUE(desk && spawn && door);
    Transform* postL = door->transform().Find("PostL");
    Transform* postR = door->transform().Find("PostR");
    ASSERT_TRUE(postL && postR);
    const float wallZ = door->transform().position().z;
    // The opening between the posts' inner faces, less a customer's half width on each side.
    const float margin = 0.15f + 0.3f;
    // The margin is 0.45 on each side: posts at x = -1 and x = 1 would leave -0.55 to 0.55 for the
    // customer's centre.
    const float x0 = postL->position().x + margin, x1 = postR->position().x - margin;
    // Fails when the posts are swapped or stand no more than 0.9 apart, where no crossing could
    // pass.
    ASSERT_LT(x0, x1);
    const Vec3 d = desk->transform().position(), in = spawn->transform().position();
    // At the desk the customer turns to face the world point (0, 0, 1); it leaves to the point
    // the walk-out distance from the origin opposite that facing.
    const Vec3 facing = glm::normalize(Vec3(0.f - d.x, 0.f, 1.f - d.z));
    // The facing has length 1, so the product is the full distance. For a desk at (0, 0, -3) the
    // facing is (0, 0, 1), and the customer leaves towards negative z.
    const Vec3 out = -Customer::kWalkOutDistance * facing;
    for (const auto& [from, to, what] : {std::tuple{in, d, "walking in"}, std::tuple{d, out, "walking out"}}) {
        // The two ends must lie strictly on opposite sides of the wall. That also keeps the
        // division below from being by zero and puts t between 0 and 1.
        ASSERT_LT(std::min(from.z, to.z), wallZ) << what << " crosses the front wall";
        ASSERT_GT(std::max(from.z, to.z), wallZ) << what << " crosses the front wall";
        // The share of the walk done when it reaches the wall. From z = -6 to z = 2 with the wall
        // at -4 it is 2 / 8 = 0.25, so a walk from x = 0 to x = 2 crosses at 0.5.
        const float t = (wallZ - from.z) / (to.z - from.z);
        const float x = from.x + (to.x - from.x) * t;
        EXPECT_GT(x, x0) << what << " meets the wall left of the door";
        EXPECT_LT(x, x1) << what << " meets the wall right of the door";
    }
}

// Checks the desk in two states, before any project is chosen and shortly after one has begun.
TEST_F(FactoryScene, TheProjectDeskCallsForAProjectAndTheSellAreaWaitsForSomethingToSell) {
    std::vector<ProjectDesk*> desks;
    engine.scene().FindAll(desks);
    // Fatal, as the lines below index the first desk.
    ASSERT_EQ(desks.size(), 1u) << "the scene has one project desk";
    SceneObject* mark = desks[0]->selectProjectAreaExclamationMark.Get();
    SceneObject* select = desks[0]->selectProjectArea.Get();
    SceneObject* sell = desks[0]->sellArea.Get();
    ASSERT_TRUE(mark && select && sell);
    EXPECT_EQ(select->tag, "ProductSelectArea");
    EXPECT_EQ(sell->tag, "SellProductArea");
    // The mark must really be visible, so its parents count too; for the sell area just its own
    // switch is checked.
    EXPECT_TRUE(mark->activeInHierarchy());
    EXPECT_FALSE(sell->activeSelf()) << "nothing to sell at start";
    // The scale moves up and down, so a single frame could catch it near its rest size. The
    // largest value over 30 steps shows the pulse.
    float widest = 0;
    for (int i = 0; i < 30; ++i) {
        engine.Step(1);
        widest = std::max(widest, select->transform().localScale().x);
    }
    EXPECT_GT(widest, 1.05f) << "the select area pulses while no project is chosen";

    ProductManager* pm = ProductManager::Instance();
    ASSERT_TRUE(pm && !pm->products.empty());
    pm->SpawnProduct(pm->products.front().Get());
    // Gives the desk time to react to the new product before its state is read.
    engine.RunFor(0.5);
    EXPECT_FALSE(mark->activeSelf());
    // The comparison is exact: when the pulse stops, the scale must return to 1 and not stay where
    // the last frame left it.
    EXPECT_EQ(select->transform().localScale(), Vec3(1.f));
    EXPECT_FALSE(sell->activeSelf()) << "a project begun is not yet something to sell";
}
