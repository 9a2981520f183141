/*
 * Runs each test in its own engine on a scene written as JSON text, so the checks go through real
 * managers rather than mocks. A test first calls Load, which parses the text and stores the
 * scene's ProductManager in pm; the object lookups depend on that scene, so they come after it.
 * Templates are kept apart from live objects, and a test clones one when it needs a part in the
 * world. The test itself moves time on by stepping the engine, then reads the result from
 * components, child counts or captured log lines.
 */
#pragma once
// A small project desk scene shared by the projects tests: the managers, a catalogue of three
// products (one per size), the selection panel's button template, the remaining-parts list, the
// money stack, the sold panel and a customer. Positions are chosen so that each fact a test
// checks has a distinct number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frame/GameManager.h"
#include "game/frame/MoneyManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/production/ProductPart.h"
#include "game/progression/TutorialManager.h"
#include "game/projects/Customer.h"
#include "game/projects/CustomerManager.h"
#include "game/projects/ProductManager.h"
#include "game/projects/ProjectDesk.h"
#include "game/worker/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Ui.h"

namespace pw::test {

// Templates: parts A (10), B (15), C (15), D (20) and two legs (5 each); products
//   Stool  (S): parts A, B, C, D         -> price 60, placement points SlotA..SlotD
//   Table  (M): parts Leg, Leg           -> two places of the same name
//   Crane  (L): part A
inline const char* kProjectsScene = R"({
"templates": [
  {"name": "PartA", "components": [{"type": "ProductPart", "partName": "A", "size": 0, "price": 10, "icon": "a.png"}]},
  {"name": "PartB", "components": [{"type": "ProductPart", "partName": "B", "size": 0, "price": 15, "icon": "b.png"}]},
  {"name": "PartC", "components": [{"type": "ProductPart", "partName": "C", "size": 1, "price": 15, "icon": "c.png"}]},
  {"name": "PartD", "components": [{"type": "ProductPart", "partName": "D", "size": 2, "price": 20, "icon": "d.png"}]},
  {"name": "Leg", "components": [{"type": "ProductPart", "partName": "Leg", "size": 0, "price": 5, "icon": "leg.png"}]},
  {"name": "Stool", "rotation": [0, 30, 0], "components": [{"type": "Product", "productName": "Stool", "productSize": 0,
      "productIcon": "stool.png", "productPartsToPrint": ["PartA", "PartB", "PartC", "PartD"],
      "productPartPlacementReferences": [{"name": "A", "point": "SlotA"}, {"name": "B", "point": "SlotB"},
                                         {"name": "C", "point": "SlotC"}, {"name": "D", "point": "SlotD"}],
      "carryLocalPosition": [0, 0.5, 0.25], "carryLocalEuler": [0, 90, 0], "silhouetteAlpha": 0.3}],
   "children": [
      {"name": "SlotA", "position": [1, 0, 0], "rotation": [0, 90, 0], "components": [{"type": "MeshRenderer", "mesh": "box", "color": "#FF8000"}]},
      {"name": "SlotB", "position": [-1, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
      {"name": "SlotC", "position": [0, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
      {"name": "SlotD", "position": [0, 2, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]}]},
  {"name": "Table", "components": [{"type": "Product", "productName": "Table", "productSize": 1,
      "productPartsToPrint": ["Leg", "Leg"],
      "productPartPlacementReferences": [{"name": "Leg", "point": "Leg1"}, {"name": "Leg", "point": "Leg2"}]}],
   "children": [
      {"name": "Leg1", "position": [0.5, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]},
      {"name": "Leg2", "position": [-0.5, 0, 0], "components": [{"type": "MeshRenderer", "mesh": "box"}]}]},
  {"name": "Crane", "components": [{"type": "Product", "productName": "Crane", "productSize": 2,
      "productPartsToPrint": ["PartA"], "productPartPlacementReferences": [{"name": "A", "point": "Hook"}]}],
   "children": [{"name": "Hook", "components": [{"type": "MeshRenderer", "mesh": "box"}]}]},
  {"name": "ProductButtonT", "components": [{"type": "ProductButton", "buttonName": "Label", "button": "Click",
      "require": "Require", "finishTheProject": "Finish", "tutorialHand": "Hand", "productImage": "Icon",
      "requireText": "RequireLabel"}],
   "children": [
      {"name": "Label", "components": [{"type": "Text"}]},
      {"name": "Icon", "components": [{"type": "UiImage"}]},
      {"name": "Click", "components": [{"type": "Button", "onClick": {"target": "ProductButtonT", "call": "OnClick"}}]},
      {"name": "Require", "active": false, "children": [{"name": "RequireLabel", "components": [{"type": "Text"}]}]},
      {"name": "Finish", "active": false},
      {"name": "Hand", "active": false}]},
  {"name": "RemainingT", "components": [{"type": "UiImage", "sprite": "open.png"},
      {"type": "RemainingPartUI", "partIcon": "PartIcon", "mergeCompleteBG": "merged.png"}],
   "children": [{"name": "PartIcon", "components": [{"type": "UiImage"}]}]},
  {"name": "Cash", "components": [{"type": "Money"}]},
  {"name": "Shopper", "components": [{"type": "Animator"}, {"type": "Customer", "models": ["LookA", "LookB", "LookC"], "carryPoint": "Hands"}],
   "children": [{"name": "LookA"}, {"name": "LookB"}, {"name": "LookC"}, {"name": "Hands", "position": [0, 1, 0.5]}]}
],
"objects": [
  {"name": "Managers", "components": [
     {"type": "GameManager"},
     {"type": "MoneyManager", "moneyPiece": "Cash"},
     {"type": "PrinterManager"},
     {"type": "TutorialManager", "tutorialProperties": [
        {"tutorialName": "go_to_select_project"}, {"tutorialName": "select_project"},
        {"tutorialName": "go_to_material_productor"}]},
     {"type": "CustomerManager", "salesDeskPoint": "Counter", "customerSpawnPoint": "Door", "customer": "Shopper"},
     {"type": "ProductManager", "productButton": "ProductButtonT", "productButtonsParent": "ButtonList",
      "productSpawnPoint": "MergeArea", "categoryButtons": ["CatS", "CatM", "CatL"],
      "products": ["Stool", "Table", "Crane"],
      "categoryButtonSelectedTextColor": [1, 1, 0, 1], "categoryButtonNonSelectedTextColor": [0.5, 0.5, 0.5, 1],
      "remainingPartsUIParent": "RemainingList", "remainingPartUI": "RemainingT",
      "moneyStackStartPoint": "StackStart", "moneyStackParent": "StackParent",
      "maxColumnCount": 2, "maxRowCount": 3, "columnSpace": 0.4, "rowSpace": 0.5, "ySpace": 0.1, "spawnDelay": 0.05,
      "soldPanel": "SoldPanel", "soldPriceText": "SoldPrice"}]},
  {"name": "Desk", "components": [{"type": "ProjectDesk", "sellArea": "SellArea", "selectProjectArea": "SelectArea",
      "selectProjectAreaExclamationMark": "Exclamation"}],
   "children": [{"name": "SellArea", "active": false}, {"name": "SelectArea"}, {"name": "Exclamation", "active": false}]},
  {"name": "MergeArea", "position": [5, 0, 2], "rotation": [0, 45, 0]},
  {"name": "ButtonList"},
  {"name": "RemainingList"},
  {"name": "Categories", "children": [
     {"name": "CatS", "components": [{"type": "UiImage"}, {"type": "Button", "onClick": {"target": "Managers", "call": "SpawnProductButtons", "arg": 0}}],
      "children": [{"name": "CatSText", "components": [{"type": "Text"}]}]},
     {"name": "CatM", "components": [{"type": "UiImage"}, {"type": "Button", "onClick": {"target": "Managers", "call": "SpawnProductButtons", "arg": 1}}],
      "children": [{"name": "CatMText", "components": [{"type": "Text"}]}]},
     {"name": "CatL", "components": [{"type": "UiImage"}, {"type": "Button", "onClick": {"target": "Managers", "call": "SpawnProductButtons", "arg": 2}}],
      "children": [{"name": "CatLText", "components": [{"type": "Text"}]}]}]},
  {"name": "StackStart", "position": [0, 0, 0], "rotation": [0, 20, 0]},
  {"name": "StackParent"},
  {"name": "SoldPanel", "scale": [0, 0, 0]},
  {"name": "SoldPrice", "components": [{"type": "Text"}]},
  {"name": "Counter", "position": [0, 0, 3]},
  {"name": "Door", "position": [0, 0, 9]}
]})";

// The same scene with the worker (a kinematic body with a trigger volume, far from everything)
// and the money stack's collection zone around the stack's start point.
inline std::string WithWorker() {
    std::string text = kProjectsScene;
    // Opens with a comma because it lands right after Door, the last entry of the object list, and
    // brings its own closing brackets because the replacement takes away the old ones.
    const std::string extra = R"(,
  {"name": "Worker", "position": [20, 0, 20], "components": [
     {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.5},
     {"type": "Animator"}, {"type": "PlayerController"}]},
  {"name": "CashZone", "tag": "MoneyStackArea", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 3]}]}
]})";
    // Cuts the scene at its last line break followed by "]}", the end of the object list, and puts
    // the extra objects there. Searching from the back skips the similar end of the template list.
    // The closing brackets must keep their own line: without a match rfind gives npos and replace
    // throws std::out_of_range.
    text.replace(text.rfind("\n]}"), std::string::npos, extra);
    return text;
}

// Base for the project tests. GoogleTest builds a new fixture for each test, so engine, scene and
// pm are not carried from one test to the next. Derived fixtures usually call Load from SetUp,
// while a test that wants another scene can call it again with different text.
struct ProjectsFixture : ::testing::Test {
    // The running test's name becomes part of the data directory, so tests with different names do
    // not write over each other's files. As a member initializer this runs before the
    // constructor's body, which therefore finds the engine already built.
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/projects-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()}};

    ProjectsFixture() {
        // The directory name is the same on every run, so stored values are wiped here; otherwise
        // progress saved earlier could change what a test starts with.
        Prefs::DeleteAll();
        Log::SetEcho(false);
        // Empties the capture so that InfoLines reports what this test logged and not the lines of
        // the test before it.
        Log::Clear();
    }
    // Echo is a static setting that outlives the fixture, so it is switched on again for whatever
    // runs next in the process.
    ~ProjectsFixture() override { Log::SetEcho(true); }

    // Loads the scene; the first frame is left to the test.
    void Load(const std::string& text = kProjectsScene) {
        LoadResult r = engine.LoadSceneText(text, "projects.json");
        // ASSERT needs a function returning void, and on failure it leaves Load alone, not the
        // caller. When Load was called from SetUp, GoogleTest then skips the test body, so a scene
        // that did not parse gives one clear message.
        ASSERT_TRUE(r.ok) << r.error;
        // Fetched anew on each Load, because a pointer taken from the previous scene must not be
        // used after a second one is loaded.
        pm = ProductManager::Instance();
        ASSERT_NE(pm, nullptr);
    }

    // Searches the live scene by object name. Templates such as PartA are looked up with
    // FindTemplate instead.
    SceneObject* Find(const char* name) { return engine.scene().Find(name); }
    template <class T>
    T* Get(const char* name) {
        SceneObject* o = Find(name);
        // A missing object gives null just as a missing component would, so a caller that
        // dereferences the result directly relies on the name being in the scene.
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Matches the productName field, not the object's name, and returns the first hit or null. The
    // result is the catalogue entry to hand to SpawnProduct; the product being built is afterwards
    // found in pm->currentProduct.
    Product* Catalogue(const char* name) {
        for (auto& p : pm->products)
            if (p && p->productName == name) return p.Get();
        return nullptr;
    }
    // A printed copy of a part template, standing at `at` (world), as a printer would make it.
    ProductPart* PrintedPart(const char* templateName, Vec3 at) {
        SceneObject* t = engine.scene().FindTemplate(templateName);
        EXPECT_NE(t, nullptr) << templateName;
        // EXPECT records the failure but carries on, and ASSERT cannot be used in a function that
        // returns a value, so the null case has to leave by hand.
        if (!t) return nullptr;
        // Takes the position by address; `at` is a by-value parameter and so stays alive for the
        // whole call. The part returned belongs to the copy, so a test may change its price
        // without touching the template.
        SceneObject* copy = engine.scene().Instantiate(*t, {.position = &at});
        return copy->GetComponent<ProductPart>();
    }
    // The children of a node that are not being destroyed.
    int LiveChildren(const char* name) {
        int n = 0;
        // Destroyed objects may still be listed under their parent, so each child is asked whether
        // it is alive. For three children of which one is being destroyed the result is 2. The
        // named node itself must exist.
        for (Transform* c : Find(name)->transform().children()) n += c->gameObject().IsAlive() ? 1 : 0;
        return n;
    }
    // Returns copies in the order of capture, so the list stays valid if the log is cleared later.
    // Warnings and errors are left out.
    std::vector<std::string> InfoLines() const {
        std::vector<std::string> out;
        for (const LogLine& l : Log::Captured())
            if (l.level == LogLevel::Info) out.push_back(l.text);
        return out;
    }

    // Null until Load succeeds. It does not own the manager, which lives in the scene.
    ProductManager* pm = nullptr;
};

// Compares axis by axis, so eps bounds each component and not the distance: with 0.1 a point may
// be off by about 0.17 along the diagonal. Failures are non-fatal, and each axis that is off is
// reported by itself.
inline void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace pw::test
