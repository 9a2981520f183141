// Enumeration fields in scene files: read by name and by integer, written by name in the scene
// form and as the integer in records (saves), and a bad name reported with its path and the
// valid names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/frame/GameData.h"
#include "game/frame/GameManager.h"
#include "game/production/Printer.h"
#include "game/progression/LevelGoal.h"
#include "game/progression/UpgradeManager.h"
#include "platform/Engine.h"
#include "platform/Record.h"
#include "platform/Ui.h"

using namespace pw;

namespace {

// Holds one engine for the whole test, so the cases of a table run one after another in the same
// scene. A case calls Load, then reaches the result through Loaded or Object.
struct EnumFieldsFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/enum-fields-test"}};

    // One inactive object (no lifecycle runs) holding one component with the given fields.
    LoadResult Load(const std::string& type, const std::string& fields) {
        // Emptying the scene first keeps Object() from finding the O of an earlier case.
        engine.scene().Clear();
        // The fields are spliced in as raw JSON members, so one string may carry several,
        // separated by commas, but it must not be empty: the comma before it would then end the
        // object. The name enums.json is what the expected error messages start with.
        return engine.scene().LoadText(R"({"objects": [{"name": "O", "active": false, "components": [{"type": ")" +
                                           type + "\", " + fields + "}]}]}",
                                       "enums.json");
    }
    // Looks among the root objects only, which is enough because Load authors O without a parent.
    // Null means that no such object exists, which the test of bad names relies on.
    SceneObject* Object() {
        for (Transform* t : engine.scene().roots())
            if (t->gameObject().name == "O") return &t->gameObject();
        return nullptr;
    }
    // The component still belongs to its object, so the returned pointer must not be used after
    // the next Load, which clears the scene. Null covers both a missing object and a missing
    // component.
    Component* Loaded(const std::string& type) {
        SceneObject* o = Object();
        if (!o) return nullptr;
        for (auto& c : o->components())
            if (std::string(c->typeName()) == type) return c.get();
        return nullptr;
    }
};

}  // namespace

// Each row is loaded twice, once per form, and both loads must give the same integer and the same
// written name.
TEST_F(EnumFieldsFixture, EveryKindOfEnumerationFieldReadsTheSameFromItsNameAndFromItsInteger) {
    // The type must name the class that read casts to, since static_cast checks nothing at run
    // time.
    struct Case {
        const char* type;
        std::string byName, byInteger;  // the component's fields in the two forms
        int expected;
        std::function<int(Component*)> read;
        std::string writtenAs;  // what the scene form holds
    };
    const Case cases[] = {
        {"Printer", R"("printerSize": "M")", R"("printerSize": 1)", 1,
         [](Component* c) { return int(static_cast<Printer*>(c)->printerSize); }, R"("printerSize":"M")"},
        {"Printer", R"("pivotProperties": [{"pivotDirection": "Z"}])", R"("pivotProperties": [{"pivotDirection": 2}])",
         2, [](Component* c) { return int(static_cast<Printer*>(c)->pivotProperties.at(0).pivotDirection); },
         R"("pivotDirection":"Z")"},
        {"UpgradeManager", R"("upgradeProperties": [{"upgradeType": "Player", "printerSize": "L"}])",
         R"("upgradeProperties": [{"upgradeType": 2, "printerSize": 2}])", 2 * 10 + 2,
         [](Component* c) {
             // Two enumerations share one expected number, the first as tens and the second as
             // units: Player (2) and L (2) give 22. This stays unambiguous while the second value
             // is below 10.
             const UpgradeProperties& p = static_cast<UpgradeManager*>(c)->upgradeProperties.at(0);
             return int(p.upgradeType) * 10 + int(p.printerSize);
         },
         R"("upgradeType":"Player")"},
        {"GameManager", R"("gameData": {"upgradeDataProperties": [{"type": "Machine"}]})",
         R"("gameData": {"upgradeDataProperties": [{"type": 1}]})", 1,
         [](Component* c) { return int(static_cast<GameManager*>(c)->gameData.upgradeDataProperties.at(0).type); },
         R"("type":"Machine")"},
        {"LevelGoal", R"("goals": [{"kind": "EarnMoney"}])", R"("goals": [{"kind": 2}])", 2,
         [](Component* c) { return int(static_cast<LevelGoal*>(c)->goals.at(0).kind); }, R"("kind":"EarnMoney")"},
        // Values with gaps (Filled is 3) and nested enumerations of engine widgets.
        {"UiImage", R"("imageType": "Filled", "fillMethod": "Radial360")", R"("imageType": 3, "fillMethod": 4)", 34,
         [](Component* c) {
             // Filled (3) and Radial360 (4) give 3 * 10 + 4 = 34.
             auto* i = static_cast<UiImage*>(c);
             return int(i->imageType) * 10 + int(i->fillMethod);
         },
         R"("imageType":"Filled","fillMethod":"Radial360")"},
        {"Text", R"("alignment": "LowerRight")", R"("alignment": 8)", 8,
         [](Component* c) { return int(static_cast<Text*>(c)->alignment); }, R"("alignment":"LowerRight")"},
        {"GridLayoutGroup", R"("startCorner": "LowerLeft", "constraint": "FixedRowCount")",
         R"("startCorner": 2, "constraint": 2)", 22,
         [](Component* c) {
             auto* g = static_cast<GridLayoutGroup*>(c);
             return int(g->startCorner) * 10 + int(g->constraint);
         },
         R"("startCorner":"LowerLeft")"},
        {"ContentSizeFitter", R"("verticalFit": "PreferredSize")", R"("verticalFit": 2)", 2,
         [](Component* c) { return int(static_cast<ContentSizeFitter*>(c)->verticalFit); },
         R"("verticalFit":"PreferredSize")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.byName);
        for (const std::string& fields : {c.byName, c.byInteger}) {
            const LoadResult r = Load(c.type, fields);
            // An assertion rather than an expectation, because the lines below use the loaded
            // component; a failure here ends the test and skips the remaining rows.
            ASSERT_TRUE(r.ok) << r.error;
            Component* comp = Loaded(c.type);
            ASSERT_NE(comp, nullptr);
            EXPECT_EQ(c.read(comp), c.expected) << fields;
            // The scene form names the value whichever form was read.
            const std::string scene =
                WriteSceneFieldsJson(comp, [](void* p, Fields& f) { static_cast<Component*>(p)->Visit(f); });
            // Only a part of the text is searched for, so other fields of the component may change
            // freely, but the match depends on there being no space after the colon.
            EXPECT_NE(scene.find(c.writtenAs), std::string::npos) << scene;
        }
    }
}

// The rows cover a name outside the enumeration, a name that differs only in case, and a value
// that is neither text nor integer. In the second row the first element is valid, so the path has
// to point at index 1.
TEST_F(EnumFieldsFixture, ABadNameIsReportedWithItsFieldPathAndTheValidNames) {
    struct Case {
        const char* type;
        std::string fields;
        std::string message;
    };
    const Case cases[] = {
        {"Printer", R"("printerSize": "XL")",
         "enums.json: objects[0](O).components[0](Printer).printerSize: unknown value 'XL' (expected one of S, M, L)"},
        {"UpgradeManager", R"("upgradeProperties": [{"upgradeType": "Printer"}, {"upgradeType": "printer"}])",
         "enums.json: objects[0](O).components[0](UpgradeManager).upgradeProperties[1].upgradeType: unknown value "
         "'printer' (expected one of Printer, Machine, Player)"},
        {"Text", R"("alignment": [4])",
         "enums.json: objects[0](O).components[0](Text).alignment: expected the name of a value or its integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const LoadResult r = Load(c.type, c.fields);
        EXPECT_FALSE(r.ok);
        // Compares the whole message, so renaming a value, reordering the names or rewording the
        // error means updating the table.
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(Object(), nullptr);  // a refused file leaves nothing behind
    }
}

// Needs no engine or scene, as the record is converted directly to and from text.
TEST(EnumFieldsInRecords, SavesKeepTheIntegerAndReadANameToo) {
    UpgradeDataProperties entry;
    entry.type = UpgradeTypes::Machine;
    entry.printerSize = PartSize::L;
    // Only the type and the size were set above, so both levels of 1 are the defaults of a new
    // entry.
    EXPECT_EQ(ToJson(entry), R"({"type":1,"printerSize":2,"speedLevel":1,"capacityLevel":1})");
    EXPECT_EQ(ToSceneJson(entry), R"({"type":"Machine","printerSize":"L","speedLevel":1,"capacityLevel":1})");

    UpgradeDataProperties read;
    // One field comes as a name and the other as an integer, so the two forms may be mixed in a
    // record. The levels are left out, and the read still succeeds.
    ASSERT_TRUE(FromJson(R"({"type": "Player", "printerSize": 1})", read));
    EXPECT_EQ(read.type, UpgradeTypes::Player);
    EXPECT_EQ(read.printerSize, PartSize::M);
}
