#pragma once
// A small factory floor shared by the worker and production tests: the managers with their save
// record and upgrade tables, the worker (character controller, trigger volume, stack), the
// on-screen joystick, the material machine with two tray levels, printers of each size (one
// locked, one without a save entry), every zone of the floor, a wall, and a product "Kit" made
// of one part of each size.
//
// Layout on the floor (x, z), zones are 2 × 2 unless said otherwise:
//   ProductSelectArea (-8, -8)   SellProductArea (0, -8)   PrinterLocked (8, -8)  PrinterOrphan (16, -8)
//   Machine (-8, 0)              Worker start (0, 0)        MergeArea (8, 0)        RecycleBin (16, 0)
//   PrinterL (-8, 8)             PrinterS (0, 8)            PrinterM (8, 8)         MoneyStackArea (16, 8)
//   PlayerUpgradeArea (-16, -8)  MachineUpgradeArea (-16, 0) PrinterUpgradeArea (-16, 8)
//   Wall: x 2.5..3.5, z -2..2 (solid). Printer zones are 3 × 3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frame/GameManager.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/production/MaterialProductor.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/production/ProductPart.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/ProductManager.h"
#include "game/worker/JoystickMovement.h"
#include "game/worker/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "support/SceneBuilder.h"

namespace pw::test {

// One printer: 4 drop points 0.4 apart at local height 0.5 (layer height 0.3), a three-pivot head
// resting at X 0, Y 2, Z 0 (Y starts printing at 0.5), a light, one body mesh, and its signs.
inline void AddPrinter(SceneBuilder& b, const std::string& name, int id, int size, bool unlocked, float price, float x,
                       float z) {
    const std::string at = name + "/";
    SceneNode& p = b.Object(name).At(x, 0, z);
    p.With(
         "Printer",
         {{"id", id},
          {"printerSize", size},
          {"isUnlocked", unlocked},
          {"buyPrice", price},
          {"buyUI", at + "BuyUI"},
          {"buyProgress", name + "Fill"},
          {"priceText", name + "Price"},
          {"productPartImage", name + "Icon"},
          {"noProjectText", at + "NoProject"},
          {"productPartSpawnPos", {0, 0.3, 0.5}},
          {"pivotProperties",
           SceneJson::array({
               {{"pivotDirection", 0}, {"pivot", at + "HeadY/HeadX"}, {"idleValue", 0}, {"startOffsetValue", 0}},
               {{"pivotDirection", 1}, {"pivot", at + "HeadY"}, {"idleValue", 2}, {"startOffsetValue", 0.5}},
               {{"pivotDirection", 2}, {"pivot", at + "HeadY/HeadX/HeadZ"}, {"idleValue", 0}, {"startOffsetValue", 0}},
           })},
          {"yIncreaseAmount", 0.3},
          {"matObjsDropPoints", {at + "Drop0", at + "Drop1", at + "Drop2", at + "Drop3"}},
          {"maxUI", at + "MaxSign"},
          {"workStateLightMesh", at + "Light"},
          {"orangeColor", {1, 0.5, 0, 1}},
          {"redColor", {1, 0, 0, 1}},
          {"greenColor", {0, 1, 0, 1}},
          {"meshes", {at + "Body"}},
          {"lockedColor", {0.3, 0.3, 0.3, 1}}})
        .With("BoxCollider", {{"isTrigger", true}, {"size", {3, 2, 3}}});
    p.Child("Body").With("MeshRenderer", {{"mesh", "box"}, {"color", "#CC9966"}});
    p.Child("Light").With("MeshRenderer", {{"mesh", "sphere"}});
    p.Child("HeadY").At(0, 2, 0).Child("HeadX").Child("HeadZ");
    p.Child("Drop0").At(1, 0.5, -1);
    p.Child("Drop1").At(1.4, 0.5, -1);
    p.Child("Drop2").At(1, 0.5, -0.6);
    p.Child("Drop3").At(1.4, 0.5, -0.6);
    p.Child("MaxSign").Active(false);
    p.Child("NoProject").Active(false);
    p.Child("BuyUI");
    b.Object(name + "Icon").With("UiImage");
    b.Object(name + "Fill").With("UiImage");
    b.Object(name + "Price").With("Text");
}

// Everything but the printers, the zones and the panels.
inline const char* kFloorBase = R"({
"templates": [
  {"name": "Block", "components": [{"type": "MeshRenderer", "mesh": "box"}]},
  {"name": "Cash", "components": [{"type": "Money"}]},
  {"name": "PartS", "components": [{"type": "MeshRenderer", "mesh": "box"},
     {"type": "ProductPart", "partName": "S1", "size": 0, "price": 40, "icon": "s.png",
      "carryLocalPosition": [0, 0.2, 0.1], "carryLocalEuler": [0, 90, 0],
      "xMovePoints": [-0.3, 0, 0.3], "zMovePoints": [0.2, -0.2],
      "materialObscuringSettings": [{"index": 0, "startClippingCentre": [0.5, 0, 0.25]}], "obscuringMaxY": 1.5}]},
  {"name": "PartM", "components": [{"type": "MeshRenderer", "mesh": "box"},
     {"type": "ProductPart", "partName": "M1", "size": 1, "price": 20, "icon": "m.png",
      "carryLocalPosition": [0, 0.3, 0.1], "xMovePoints": [0.1, 0.2], "zMovePoints": [0.3],
      "materialObscuringSettings": [{"index": 0, "startClippingCentre": [0, 0, 0]}], "obscuringMaxY": 1.0}]},
  {"name": "PartL", "components": [{"type": "MeshRenderer", "mesh": "box"},
     {"type": "ProductPart", "partName": "L1", "size": 2, "price": 30, "icon": "l.png",
      "xMovePoints": [0.4], "zMovePoints": [0.4],
      "materialObscuringSettings": [{"index": 0, "startClippingCentre": [0, 0, 0]}], "obscuringMaxY": 1.0}]},
  {"name": "PartW", "components": [{"type": "ProductPart", "partName": "W1", "size": 0, "isParent": true,
      "xMovePoints": [0.5], "zMovePoints": [0.5]}],
   "children": [{"name": "Inner", "components": [{"type": "MeshRenderer", "mesh": "box"},
      {"type": "ProductPart", "partName": "W1", "size": 0, "icon": "w.png", "xMovePoints": [0.5], "zMovePoints": [0.5],
       "materialObscuringSettings": [{"index": 0, "startClippingCentre": [0, 0.2, 0]}], "obscuringMaxY": 0.3}]}]},
  {"name": "PartBad", "components": [{"type": "ProductPart", "partName": "B1", "size": 0, "isParent": true}],
   "children": [{"name": "Shell"}]},
  {"name": "Kit", "components": [{"type": "Product", "productName": "Kit", "productSize": 1,
      "productPartsToPrint": ["PartS", "PartM", "PartL"],
      "productPartPlacementReferences": [{"name": "S1", "point": "SlotS"}, {"name": "M1", "point": "SlotM"},
                                         {"name": "L1", "point": "SlotL"}],
      "carryLocalPosition": [0, 0.5, 0.5], "carryLocalEuler": [0, 180, 0]}],
   "children": [{"name": "SlotS", "position": [0.5, 0, 0]}, {"name": "SlotM", "position": [-0.5, 0, 0]},
                {"name": "SlotL", "position": [0, 1, 0]}]}
],
"objects": [
  {"name": "Managers", "components": [
     {"type": "GameManager", "gameData": {
        "upgradeDataProperties": [{"type": 0, "printerSize": 0}, {"type": 0, "printerSize": 1},
                                  {"type": 0, "printerSize": 2}, {"type": 1}, {"type": 2}],
        "printerDataProperties": [{"id": 1, "isUnlocked": true}, {"id": 2, "isUnlocked": true},
                                  {"id": 3, "isUnlocked": true}, {"id": 4, "price": 100}]}},
     {"type": "MoneyManager", "moneyPiece": "Cash"},
     {"type": "UpgradeManager", "upgradeProperties": [
        {"upgradeType": 0, "printerSize": 0, "speedLevelValues": [0.5, 1.0], "speedUpgradePrices": [10],
         "capacityLevelValues": [4, 6], "capacityUpgradePrices": [10]},
        {"upgradeType": 0, "printerSize": 1, "speedLevelValues": [0.5, 1.0], "speedUpgradePrices": [10],
         "capacityLevelValues": [6, 8], "capacityUpgradePrices": [10]},
        {"upgradeType": 0, "printerSize": 2, "speedLevelValues": [0.5, 1.0], "speedUpgradePrices": [10],
         "capacityLevelValues": [8, 10], "capacityUpgradePrices": [10]},
        {"upgradeType": 1, "speedLevelValues": [0.3, 0.15], "speedUpgradePrices": [10],
         "capacityLevelValues": [10, 14], "capacityUpgradePrices": [10],
         "placementPoints": [
            {"points": ["Machine/Tray1/P0", "Machine/Tray1/P1", "Machine/Tray1/P2", "Machine/Tray1/P3"],
             "trayModel": "Machine/Tray1"},
            {"points": ["Machine/Tray2/Q0", "Machine/Tray2/Q1", "Machine/Tray2/Q2", "Machine/Tray2/Q3",
                        "Machine/Tray2/Q4", "Machine/Tray2/Q5"], "trayModel": "Machine/Tray2"}]},
        {"upgradeType": 2, "speedLevelValues": [10, 15], "speedUpgradePrices": [10],
         "capacityLevelValues": [5, 7], "capacityUpgradePrices": [10]}]},
     {"type": "PrinterManager", "printers": ["PrinterS", "PrinterM", "PrinterL", "PrinterLocked", "PrinterOrphan"]},
     {"type": "ProductManager", "productSpawnPoint": "MergeArea", "products": ["Kit"],
      "moneyStackStartPoint": "StackStart", "moneyStackParent": "StackParent",
      "maxColumnCount": 3, "maxRowCount": 3, "columnSpace": 0.4, "rowSpace": 0.5, "ySpace": 0.1, "spawnDelay": 0.02,
      "soldPanel": "SoldPanel", "soldPriceText": "SoldPrice"},
     {"type": "TutorialManager", "tutorialProperties": [
        {"tutorialName": "go_to_select_project"}, {"tutorialName": "select_project"},
        {"tutorialName": "go_to_material_productor"}, {"tutorialName": "go_to_printer"},
        {"tutorialName": "take_product_part"}, {"tutorialName": "go_to_merge_area"},
        {"tutorialName": "sell_product"}]},
     {"type": "UIManager", "productSelectPanel": "ProductPanel", "playerUpgradePanel": "PlayerPanel",
      "machineUpgradePanel": "MachinePanel", "printerUpgradePanel": "PrinterPanel"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
     {"name": "Stick", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                      {"type": "FloatingJoystick", "radius": 100, "deadZone": 0.1}]}]},
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 12, -12], "rotation": [45, 0, 0],
   "components": [{"type": "Camera"}]},
  {"name": "Worker", "tag": "Player", "components": [
     {"type": "CharacterController", "radius": 0.45, "height": 1.8},
     {"type": "SphereCollider", "isTrigger": true, "radius": 0.5},
     {"type": "Animator"},
     {"type": "JoystickMovement", "canWalk": true, "canControlAnimator": true},
     {"type": "PlayerController", "maxUI": "WorkerMaxSign", "tutorialArrow": "Arrow", "materialTakeTime": 0.2,
      "materialDropTime": 0.1, "materialRemoveTime": 0.1, "materialMoveLerpSpeed": 14, "carryPoint": "Worker/CarryPoint"}],
   "children": [{"name": "CarryPoint", "position": [0, 1, -0.5]}]},
  {"name": "WorkerMaxSign", "active": false},
  {"name": "Arrow", "position": [0, 0.2, 0], "active": false},
  {"name": "Wall", "position": [3, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 2, 4]}]},
  {"name": "Machine", "position": [-8, 0, 0], "components": [
     {"type": "MaterialProductor", "materialObj": "Block", "spawnPoint": "Machine/Spawn", "movePoint": "Machine/Move",
      "camberPoint": "Machine/Camber", "maxUI": "Machine/MaxSign"},
     {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}],
   "children": [
     {"name": "Spawn", "position": [0, 1, 0]}, {"name": "Move", "position": [0.5, 1, 0]},
     {"name": "Camber", "position": [1, 0.2, 0]},
     {"name": "Tray1", "children": [
        {"name": "P0", "position": [1, 0.5, -0.6]}, {"name": "P1", "position": [1.4, 0.5, -0.6]},
        {"name": "P2", "position": [1, 0.5, -0.2]}, {"name": "P3", "position": [1.4, 0.5, -0.2]}]},
     {"name": "Tray2", "active": false, "children": [
        {"name": "Q0", "position": [1, 0.4, -0.8]}, {"name": "Q1", "position": [1.4, 0.4, -0.8]},
        {"name": "Q2", "position": [1, 0.4, -0.4]}, {"name": "Q3", "position": [1.4, 0.4, -0.4]},
        {"name": "Q4", "position": [1, 0.4, 0]}, {"name": "Q5", "position": [1.4, 0.4, 0]}]},
     {"name": "MaxSign", "active": false}]}
]})";

// The printers, then the zones of the floor (2 x 2 trigger boxes, tagged with their name) and
// the money stack's points and the panels the zones open. With `printerMLocked` the M printer
// (id 2) starts locked at a price of 60.
inline std::string FloorScene(bool printerMLocked = false) {
    SceneBuilder b(kFloorBase);
    if (printerMLocked)
        b.BaseComponent("Managers", "GameManager")["gameData"]["printerDataProperties"][1] = {{"id", 2}, {"price", 60}};
    AddPrinter(b, "PrinterS", 1, 0, true, 0, 0, 8);
    AddPrinter(b, "PrinterM", 2, 1, !printerMLocked, printerMLocked ? 60 : 0, 8, 8);
    AddPrinter(b, "PrinterL", 3, 2, true, 0, -8, 8);
    AddPrinter(b, "PrinterLocked", 4, 1, false, 100, 8, -8);
    AddPrinter(b, "PrinterOrphan", 9, 0, false, 50, 16, -8);
    const struct {
        const char* name;
        float x, z;
    } zones[] = {{"ProductSelectArea", -8, -8},  {"SellProductArea", 0, -8},    {"MergeArea", 8, 0},
                 {"RecycleBin", 16, 0},          {"MoneyStackArea", 16, 8},     {"PlayerUpgradeArea", -16, -8},
                 {"MachineUpgradeArea", -16, 0}, {"PrinterUpgradeArea", -16, 8}};
    for (const auto& z : zones)
        b.Object(z.name).Tag(z.name).At(z.x, 0, z.z).With("BoxCollider", {{"isTrigger", true}, {"size", {2, 2, 2}}});
    b.Object("StackStart").At(16, 0, 8);
    b.Object("StackParent");
    b.Object("SoldPanel").Scale(0, 0, 0);
    b.Object("SoldPrice").With("Text");
    for (const char* panel : {"ProductPanel", "PlayerPanel", "MachinePanel", "PrinterPanel"})
        b.Object(panel).Active(false);
    return b.Text();
}

// Places on the floor, standing inside each zone.
inline const Vec3 kAtMachine{-8, 0, 0}, kAtSelect{-8, 0, -8}, kAtSell{0, 0, -8}, kAtMerge{8, 0, 0}, kAtBin{16, 0, 0},
    kAtMoney{16, 0, 8}, kAtPlayerUpgrade{-16, 0, -8}, kAtMachineUpgrade{-16, 0, 0}, kAtPrinterUpgrade{-16, 0, 8},
    kAtPrinterS{0, 0, 8}, kAtPrinterM{8, 0, 8}, kAtPrinterL{-8, 0, 8}, kAtLocked{8, 0, -8}, kAtOrphan{16, 0, -8},
    kNowhere{0, 0, 0};

// Converts step counts to seconds: 50 steps are 1 s, and the worker's materialTakeTime of 0.2 s
// lasts 10 steps.
constexpr float kStep = 0.02f;  // one frame of this length runs exactly one fixed step

struct FloorFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/floor-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()}};

    FloorFixture() {
        // The data folder is named after the test and may survive from an earlier run, so saved
        // values are wiped before any scene is loaded.
        Prefs::DeleteAll();
        Log::SetEcho(false);
        // Starts each test with an empty log, so messages a test looks for are its own.
        Log::Clear();
    }
    ~FloorFixture() override {
        // The axes outlive the fixture. A stick left pushed by one test would still be pushed when
        // the next one loads its worker.
        Input::SetGamepadAxis(GamepadAxis::LeftX, 0);
        Input::SetGamepadAxis(GamepadAxis::LeftY, 0);
        Log::SetEcho(true);
    }

    // Loads the floor and runs its first frame (creation, start, the joystick found).
    void Load(const std::string& text = FloorScene()) {
        LoadResult r = engine.LoadSceneText(text, "floor.json");
        // Prints the loader's own error on failure and leaves before Bind, which needs a worker in
        // the scene.
        ASSERT_TRUE(r.ok) << r.error;
        // Binding comes before the first frame, so the singletons must already be available once
        // loading returns. The frame then runs on the same objects that the pointers refer to.
        Bind();
        Steps(1);
    }
    // Fetches every pointer afresh: the managers through their singletons, the printers by name.
    // It can be repeated, and must be whenever the scene's objects have been replaced.
    void Bind() {
        worker = PlayerController::Instance();
        // Guards the two GetComponent calls below, which go through worker.
        ASSERT_NE(worker, nullptr);
        walk = worker->GetComponent<JoystickMovement>();
        anim = worker->GetComponent<Animator>();
        machine = MaterialProductor::Instance();
        pm = ProductManager::Instance();
        gm = GameManager::Instance();
        money = MoneyManager::Instance();
        // Get returns null for a name that is not found, so a smaller custom scene may omit
        // printers as long as the test does not use their pointers.
        printerS = Get<Printer>("PrinterS");
        printerM = Get<Printer>("PrinterM");
        printerL = Get<Printer>("PrinterL");
        locked = Get<Printer>("PrinterLocked");
        orphan = Get<Printer>("PrinterOrphan");
    }

    // Reloads the scene (a new level or a restart: the save record and the wallet stay).
    void Reload() {
        // This only asks for the reload; the step after it carries it out. Bind then replaces the
        // pointers to the old scene's objects, and the second step gives the new objects a frame
        // to run. Swapping these calls would bind the scene that is about to go.
        engine.scene().RequestReload();
        Steps(1);
        Bind();
        Steps(1);
    }
    // Runs `n` frames of one fixed step each.
    void Steps(int n) { engine.Step(n, kStep); }

    SceneObject* Find(const char* name) { return engine.scene().Find(name); }
    template <class T>
    T* Get(const char* name) {
        // Looks only at the named object itself, so a component on one of its children is not
        // found through the parent's name.
        SceneObject* o = Find(name);
        return o ? o->GetComponent<T>() : nullptr;
    }

    // The stick (through the gamepad, as a player's thumb would): seen from the next frame on.
    void Stick(float x, float y) {
        // The axis values hold until they are set again, so one call keeps the worker walking over
        // many steps and Stick(0, 0) releases it.
        Input::SetGamepadConnected(true);
        Input::SetGamepadAxis(GamepadAxis::LeftX, x);
        Input::SetGamepadAxis(GamepadAxis::LeftY, y);
    }
    // Puts the worker somewhere at once (the physics takes the new place at the next step).
    void Teleport(Vec3 at) { worker->transform().SetPosition(at); }

    // A block made the way the machine makes them (a child of the machine), at `at`.
    SceneObject* NewBlock(Vec3 at = Vec3(0.f)) {
        SceneObject* t = engine.scene().FindTemplate("Block");
        return engine.scene().Instantiate(*t, {.parent = &machine->transform(), .position = &at});
    }
    // Puts `n` blocks on the worker's back, bypassing the machine.
    void GiveBlocks(int n) {
        for (int i = 0; i < n; ++i) worker->CarryMaterial(NewBlock(worker->transform().position()));
        worker->SetCarryAnimation(n > 0 ? 1 : 0);
    }
    // Starts the project "Kit" at the merge area.
    Product* StartKit() {
        pm->SpawnProduct(pm->products.front().Get());
        return pm->currentProduct();
    }
    // Fills a printer with `n` blocks as the worker's drop does.
    void Feed(Printer* p, int n) {
        for (int i = 0; i < n; ++i) p->AddMaterial(NewBlock(p->transform().position()));
    }
    // A copy of a part template as a printer would make it, with `p` as its printer.
    ProductPart* PrintedPart(const char* templateName, Printer* p) {
        SceneObject* t = engine.scene().FindTemplate(templateName);
        const Vec3 at = p->transform().position();
        SceneObject* copy = engine.scene().Instantiate(*t, {.parent = &p->transform(), .position = &at});
        ProductPart* part = copy->GetComponent<ProductPart>();
        part->SetPrinter(p);
        return part;
    }
    ProductPart* Template(const char* name) {
        SceneObject* t = engine.scene().FindTemplate(name);
        EXPECT_NE(t, nullptr) << name;
        return t ? t->GetComponent<ProductPart>() : nullptr;
    }
    // Replaces the parts the project still waits for.
    void SetWaiting(Product* product, std::initializer_list<const char*> templates) {
        product->productPartsToPrint.clear();
        for (const char* t : templates) product->productPartsToPrint.push_back(Template(t));
    }
    static float ClipY(ProductPart* part) { return (*part->mats())[0].GetVector("_ClippingCentre").y; }
    std::string Tutorial() const { return TutorialManager::Instance()->currentTutorialName(); }

    // Filled in by Bind and owned by the scene. A copy of one of these kept in a test's local
    // variable goes stale at Reload, while the members are renewed.
    PlayerController* worker = nullptr;
    JoystickMovement* walk = nullptr;
    Animator* anim = nullptr;
    MaterialProductor* machine = nullptr;
    ProductManager* pm = nullptr;
    GameManager* gm = nullptr;
    MoneyManager* money = nullptr;
    Printer *printerS = nullptr, *printerM = nullptr, *printerL = nullptr, *locked = nullptr, *orphan = nullptr;
};

// Checks each axis on its own, so a failure shows which coordinate is off. The limit applies per
// axis: with the default of 0.001, two points may be up to about 0.0017 apart and still pass.
inline void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace pw::test
