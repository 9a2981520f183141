/*
 * Runs the game's engine on a scene given as text and lets a test look into the result by object
 * name. The fixture's constructor makes an engine on an emptied data folder, Load or Start feeds
 * it the scene, and the lookups and manager shortcuts then read or change the live state. They
 * work only after a scene is loaded, since they go through the engine's scene or the managers'
 * Instance(). The log is shared by the whole process, so the fixture clears it on entry and
 * switches its echo back on at the end. The last scene text is kept, which is what lets Restart
 * bring up the same scene on a new engine.
 */
#pragma once
// A small factory scene for the frame and progression tests: every manager of the level flow, the
// wallet, the HUD, the camera rig, the upgrade tables with the widgets of a few rows, the tutorial
// steps, a worker, four printers and a material machine. Numbers are chosen so that every fact a
// test checks has a distinct value.
//
// The engine sits behind a pointer so that a test can restart the program on the same data folder.
// A test that needs the scene changed edits its parsed form with a SceneBuilder made from
// kGameScene (a manager's field, objects added before Env1), never the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/frame/CameraManager.h"
#include "game/frame/GameManager.h"
#include "game/frame/LevelManager.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/production/MaterialProductor.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeManager.h"
#include "game/worker/JoystickMovement.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "support/SceneBuilder.h"

namespace pw::test {

// Upgrade tables (first match wins, so the second "M" table is never read):
//   Printer S: speed 1, 1.5, 2 (prices 100, 250); capacity 4, 6, 8 (prices 50, 80); rows S*
//   Printer M: speed 0.5, 0.75 (40); capacity 10, 20, 30 (60, 90)
//   Printer M: speed 9; capacity 99 (a shadowed duplicate)
//   Machine:   speed 2, 1.5, 1 (30, 60); capacity 5, 7, 9 (70, 140), one tray per level; rows Mc*
//   Player:    speed 5, 6 (20); capacity 3, 5 (25)
// The authored record has five upgrade entries (printer S, M, L, machine, worker) with levels
// that the first run resets to 1, and four printer entries (ids 1..4).
inline const char* kGameScene = R"({
"templates": [
  {"name": "Cash", "components": [{"type": "Money", "speed": 10}]}
],
"objects": [
  {"name": "Managers", "components": [
     {"type": "GameManager", "gameData": {"playerSpeedLevel": 7, "playerCapcityLevel": 7,
        "upgradeDataProperties": [
          {"type": 0, "printerSize": 0, "speedLevel": 3, "capacityLevel": 2},
          {"type": 0, "printerSize": 1, "speedLevel": 2, "capacityLevel": 3},
          {"type": 0, "printerSize": 2, "speedLevel": 4, "capacityLevel": 4},
          {"type": 1, "printerSize": 0, "speedLevel": 2, "capacityLevel": 2},
          {"type": 2, "printerSize": 0, "speedLevel": 2, "capacityLevel": 2}],
        "printerDataProperties": [
          {"id": 1, "price": 0, "isUnlocked": true, "isSetted": false},
          {"id": 2, "price": 120, "isUnlocked": false, "isSetted": false},
          {"id": 3, "price": 340, "isUnlocked": false, "isSetted": false},
          {"id": 4, "price": 560, "isUnlocked": false, "isSetted": false}],
        "completedTutorials": []}},
     {"type": "LevelManager", "levelItems": [
        {"environment": "Env1", "moneyToAdd": 100}, {"environment": "Env2", "moneyToAdd": 200},
        {"environment": "Env3", "moneyToAdd": 300}]},
     {"type": "MoneyManager", "moneyPiece": "Cash"},
     {"type": "PrinterManager", "printers": ["PrinterS", "PrinterM1", "PrinterM2", "PrinterL"]},
     {"type": "UpgradeManager",
      "printerUpgradeCategoryButtons": ["CatS", "CatM", "CatL"],
      "printerUpgradeRowGroups": ["RowsS", "RowsM", "RowsL"],
      "printerUpgradeCategoryButtonSelectedTextColor": [1, 0.8, 0, 1],
      "printerUpgradeCategoryButtonNonSelectedTextColor": [0.3, 0.3, 0.3, 1],
      "upgradeProperties": [
        {"upgradeType": 0, "printerSize": 0,
         "speedLevelValues": [1, 1.5, 2], "speedUpgradePrices": [100, 250],
         "capacityLevelValues": [4, 6, 8], "capacityUpgradePrices": [50, 80],
         "speedUpgradeButton": "SSpdBuy", "speedUpgradePriceText": "SSpdPrice",
         "speedUpgradeFromText": "SSpdFrom", "speedUpgradeToText": "SSpdTo",
         "capacityUpgradeButton": "SCapBuy", "capacityUpgradePriceText": "SCapPrice",
         "capacityUpgradeFromText": "SCapFrom", "capacityUpgradeToText": "SCapTo"},
        {"upgradeType": 0, "printerSize": 1,
         "speedLevelValues": [0.5, 0.75], "speedUpgradePrices": [40],
         "capacityLevelValues": [10, 20, 30], "capacityUpgradePrices": [60, 90]},
        {"upgradeType": 0, "printerSize": 1, "speedLevelValues": [9], "capacityLevelValues": [99]},
        {"upgradeType": 1,
         "speedLevelValues": [2, 1.5, 1], "speedUpgradePrices": [30, 60],
         "capacityLevelValues": [5, 7, 9], "capacityUpgradePrices": [70, 140],
         "capacityUpgradeButton": "McCapBuy", "capacityUpgradePriceText": "McCapPrice",
         "capacityUpgradeFromText": "McCapFrom", "capacityUpgradeToText": "McCapTo",
         "placementPoints": [
           {"points": ["T1a", "T1b"], "trayModel": "Tray1"},
           {"points": ["T2a", "T2b", "T2c"], "trayModel": "Tray2"},
           {"points": ["T3a"], "trayModel": "Tray3"}]},
        {"upgradeType": 2,
         "speedLevelValues": [5, 6], "speedUpgradePrices": [20],
         "capacityLevelValues": [3, 5], "capacityUpgradePrices": [25]}]},
     {"type": "TutorialManager", "descText": "TutorialText", "descPanel": "TutorialPanel",
      "tutorialProperties": [
        {"tutorialName": "go_to_select_project", "description": "Walk to the desk",
         "objectsToOpen": ["DeskMarker"], "showArrow": true, "arrowTarget": "DeskSpot"},
        {"tutorialName": "select_project", "description": "Pick a project"},
        {"tutorialName": "go_to_material_productor", "description": "Fetch material",
         "objectsToOpen": ["MachineMarker"], "showArrow": true, "arrowTarget": "MachineSpot"},
        {"tutorialName": "go_to_printer", "description": "Feed the printer"},
        {"tutorialName": "take_product_part"},
        {"tutorialName": "go_to_merge_area", "description": "Bring the part"},
        {"tutorialName": "sell_product", "description": "Sell it"}]}]},
  {"name": "Env1"}, {"name": "Env2"}, {"name": "Env3"},
  {"name": "UI", "components": [{"type": "UIManager",
     "gamePlayPanel": "GamePlayPanel", "levelCompletePanel": "LevelCompletePanel", "levelFailPanel": "LevelFailPanel",
     "productSelectPanel": "ProductSelectPanel", "printerUpgradePanel": "PrinterUpgradePanel",
     "machineUpgradePanel": "MachineUpgradePanel", "playerUpgradePanel": "PlayerUpgradePanel",
     "levelTexts": ["LevelTextTop", "LevelTextResult"], "totalMoneyText": "MoneyText"}]},
  {"name": "GamePlayPanel", "active": false, "children": [
     {"name": "LevelTextTop", "components": [{"type": "Text"}]},
     {"name": "MoneyText", "components": [{"type": "Text"}]}]},
  {"name": "LevelCompletePanel", "active": false, "children": [{"name": "LevelTextResult", "components": [{"type": "Text"}]}]},
  {"name": "LevelFailPanel", "active": false},
  {"name": "ProductSelectPanel", "active": false, "children": [
     {"name": "CloseSelect", "components": [{"type": "Button",
        "onClick": {"target": "UI", "call": "ClosePanel", "argObject": "ProductSelectPanel"}}]}]},
  {"name": "PrinterUpgradePanel", "active": false, "children": [
     {"name": "CatS", "components": [{"type": "UiImage", "color": [0.2, 0.4, 0.6, 0.5]},
        {"type": "Button", "onClick": {"target": "Managers", "call": "SetPrinterCategoryButtons", "arg": 0}}],
      "children": [{"name": "CatSText", "components": [{"type": "Text"}]}]},
     {"name": "CatM", "components": [{"type": "UiImage", "color": [0.2, 0.4, 0.6, 0.5]},
        {"type": "Button", "onClick": {"target": "Managers", "call": "SetPrinterCategoryButtons", "arg": 1}}],
      "children": [{"name": "CatMText", "components": [{"type": "Text"}]}]},
     {"name": "CatL", "components": [{"type": "UiImage", "color": [0.2, 0.4, 0.6, 0.5]},
        {"type": "Button", "onClick": {"target": "Managers", "call": "SetPrinterCategoryButtons", "arg": 2}}],
      "children": [{"name": "CatLText", "components": [{"type": "Text"}]}]},
     {"name": "RowsS", "children": [
        {"name": "SSpdBuy", "components": [{"type": "Button", "onClick": {"target": "Managers", "call": "UpgradePrinterSpeed", "arg": 0}}],
         "children": [{"name": "SSpdPrice", "components": [{"type": "Text"}]}]},
        {"name": "SSpdFrom", "components": [{"type": "Text"}]},
        {"name": "SSpdTo", "components": [{"type": "Text"}]},
        {"name": "SCapBuy", "components": [{"type": "Button", "onClick": {"target": "Managers", "call": "UpgradePrinterCapacity", "arg": 0}}],
         "children": [{"name": "SCapPrice", "components": [{"type": "Text"}]}]},
        {"name": "SCapFrom", "components": [{"type": "Text"}]},
        {"name": "SCapTo", "components": [{"type": "Text"}]}]},
     {"name": "RowsM"}, {"name": "RowsL"}]},
  {"name": "MachineUpgradePanel", "active": false, "children": [
     {"name": "McCapBuy", "components": [{"type": "Button", "onClick": {"target": "Managers", "call": "UpgradeMachineCapacity"}}],
      "children": [{"name": "McCapPrice", "components": [{"type": "Text"}]}]},
     {"name": "McCapFrom", "components": [{"type": "Text"}]},
     {"name": "McCapTo", "components": [{"type": "Text"}]}]},
  {"name": "PlayerUpgradePanel", "active": false},
  {"name": "TutorialPanel", "scale": [0, 0, 0], "children": [{"name": "TutorialText", "components": [{"type": "Text"}]}]},
  {"name": "DeskMarker", "active": false}, {"name": "MachineMarker", "active": false},
  {"name": "DeskSpot", "position": [-6, 0, 3]}, {"name": "MachineSpot", "position": [7, 0, -2]},
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "components": [{"type": "Camera"},
     {"type": "CameraManager", "camSettings": [
        {"camType": 0, "target": "Worker", "offset": [0, 16, -12], "constantRotation": [50, 0, 0], "smoothSpeed": 5},
        {"camType": 1, "target": "Worker", "offset": [0, 8, -6], "constantRotation": [40, 0, 0], "smoothSpeed": 0},
        {"camType": 2, "target": "Worker", "offset": [0, 20, -15], "constantRotation": [60, 0, 0], "smoothSpeed": 3},
        {"camType": 3, "offset": [0, 5, -5], "smoothSpeed": 4}]}]},
  {"name": "Worker", "position": [4, 0, 2], "components": [{"type": "JoystickMovement"},
     {"type": "PlayerController", "tutorialArrow": "Arrow"}]},
  {"name": "Arrow", "active": false},
  {"name": "PrinterS", "components": [{"type": "Printer", "id": 1, "printerSize": 0, "isUnlocked": true}]},
  {"name": "PrinterM1", "components": [{"type": "Printer", "id": 2, "printerSize": 1, "buyPrice": 120}]},
  {"name": "PrinterM2", "components": [{"type": "Printer", "id": 3, "printerSize": 1, "buyPrice": 340}]},
  {"name": "PrinterL", "components": [{"type": "Printer", "id": 4, "printerSize": 2, "buyPrice": 560}]},
  {"name": "Machine", "components": [{"type": "MaterialProductor"}], "children": [
     {"name": "Tray1", "children": [{"name": "T1a"}, {"name": "T1b"}]},
     {"name": "Tray2", "children": [{"name": "T2a"}, {"name": "T2b"}, {"name": "T2c"}]},
     {"name": "Tray3", "children": [{"name": "T3a"}]}]}
]})";

// GoogleTest builds a new fixture object for each test, so the engine, the data folder and the
// captured log start over every time. A test chooses Load when it has to look at or change things
// before the first frame, and Start when it wants that frame already run.
struct GameFixture : ::testing::Test {
    // Built from the running test's own names: test Bar of suite Foo gets a folder ending in
    // "game-Foo-Bar". Tests with different names therefore don't see each other's saves. The name
    // is the same on every run, so files from an earlier run stay there until the constructor
    // removes them. GoogleTest has a current test while a fixture is being constructed, so both
    // lookups are valid here.
    std::string dataDir = ::testing::TempDir() + "/game-" +
                          ::testing::UnitTest::GetInstance()->current_test_suite()->name() + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::unique_ptr<Engine> engine;
    // The text of the latest Load, or the stock scene before any. The versions of Load and Start
    // without an argument use it, and so does Restart.
    std::string sceneText = kGameScene;

    GameFixture() {
        // Has to come before the engine is made, so that the engine finds no save from an earlier
        // run. A folder that doesn't exist is not an error for remove_all.
        std::filesystem::remove_all(dataDir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        Log::SetEcho(false);
        // Comes after the engine's construction, so whatever that step logged is dropped and
        // ErrorLines starts from an empty list.
        Log::Clear();
    }
    // The echo switch is static and would stay off for later tests in the same process. This body
    // runs before the members are destroyed, so the engine shuts down with the echo already on.
    ~GameFixture() override { Log::SetEcho(true); }

    // Loads the scene (creation steps run); the start steps run with the first frame.
    void Load(const std::string& text) {
        // Stored before the load, so a later Restart uses this text even if a test passed its own
        // scene. The overload below passes sceneText itself, which makes this a self-assignment;
        // std::string allows that and keeps its content.
        sceneText = text;
        LoadResult r = engine->LoadSceneText(text, "game.json");
        // ASSERT_TRUE returns from the enclosing function, so Load has to stay void. It leaves
        // Load only, not the test that called it.
        ASSERT_TRUE(r.ok) << r.error;
    }
    void Load() { Load(sceneText); }
    // Loads and runs the first frame.
    void Start(const std::string& text) {
        Load(text);
        engine->Step(1);
    }
    void Start() { Start(sceneText); }
    // The scene reload of the next level, then its first frame.
    void Reload() {
        // Instance() is used without a null check, so a scene with a GameManager must be loaded
        // first.
        GameManager::Instance()->NextLevel();
        // Start passes 1 for a first frame alone; the 2 here covers the reload as well as the
        // frame that follows it.
        engine->Step(2);
    }
    // Quits and starts the program again on the same data folder, with the same scene.
    void Restart() {
        // Destroys the old engine before the new one is built. With the assignment alone,
        // make_unique would run first and two engines would be alive on the same folder for a
        // moment. Objects a test looked up earlier belong to the old engine and must be looked up
        // again.
        engine.reset();
        // Unlike the constructor, this neither empties the folder nor clears the log, so saved
        // data carries over and errors from before the restart still count in ErrorLines.
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        Start(sceneText);
    }

    Scene& scene() { return engine->scene(); }
    SceneObject* Find(const char* name) { return scene().Find(name); }
    // Also finds inactive objects (Scene::Find only sees active ones).
    SceneObject* FindAny(const char* name) {
        // Tests a root's own name, then everything below it, before moving to the next root; the
        // first match wins. The root needs its own test because FindIn starts at the children.
        // Activity plays no part in the walk, so widgets inside closed panels are found too.
        for (Transform* r : scene().roots())
            if (Transform* t = r->gameObject().name == name ? r : FindIn(r, name)) return &t->gameObject();
        return nullptr;
    }
    // Null means either that no object has this name or that the object lacks a T; callers that
    // care must check the object separately.
    template <class T>
    T* Get(const char* name) {
        SceneObject* o = FindAny(name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Asks for the state in the hierarchy, so parents count: RowsS has no flag of its own in the
    // scene, yet it reads as inactive while PrinterUpgradePanel is closed.
    bool Active(const char* name) {
        SceneObject* o = FindAny(name);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // The code runs on after a failure, hence the null test below. A misspelt name thus fails
        // the test even where the caller expects false.
        EXPECT_NE(o, nullptr) << name;
        return o && o->activeInHierarchy();
    }
    std::string TextOf(const char* name) {
        Text* t = Get<Text>(name);
        // Records a failure for a missing label, so a wrong name can't slip through whatever text
        // the caller compares with.
        EXPECT_NE(t, nullptr) << name;
        return t ? t->text() : "";
    }
    // Reads the button's own flag only. Unlike Active it ignores the panel around it, so a button
    // in a closed panel can still report true.
    bool Interactable(const char* name) {
        Button* b = Get<Button>(name);
        EXPECT_NE(b, nullptr) << name;
        return b && b->interactable;
    }
    // Copies the texts of error lines in the order they were captured and leaves out the other
    // levels. The copies stay valid when the log grows or is cleared later.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (const LogLine& l : Log::Captured())
            if (l.level == LogLevel::Error) out.push_back(l.text);
        return out;
    }

    // A reference to the manager's live record, so a test can edit it as well as read it. Call it
    // again after Reload or Restart instead of keeping the reference.
    GameData& Data() { return GameManager::Instance()->gameData; }
    float Wallet() { return MoneyManager::Instance()->GetTotalMoney(); }
    // SetMoney is given a change, not a total, so the difference to the current wallet is passed:
    // for a target of 100, a wallet of 30 gives 70 and a wallet of 250 gives -150.
    void SetWallet(float amount) { MoneyManager::Instance()->SetMoney(amount - Wallet()); }

private:
    // Depth-first search below t, without testing t itself. For T2b under Machine it goes through
    // Tray1 and its two children, finds nothing, enters Tray2, passes T2a and returns T2b. A
    // transform without children gives null, which ends the recursion.
    static Transform* FindIn(Transform* t, const char* name) {
        for (Transform* c : t->children()) {
            // A child's own name is tested before its subtree, so a parent wins over a descendant
            // of the same name.
            if (c->gameObject().name == name) return c;
            if (Transform* d = FindIn(c, name)) return d;
        }
        return nullptr;
    }
};

// Compares each axis on its own, with a difference of exactly eps still accepted. At the default,
// x values of 4 and 4.0005 pass, while 4 and 4.002 fail on x and leave the y and z checks to run.
// It is inline because several test sources may include this header.
inline void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace pw::test
