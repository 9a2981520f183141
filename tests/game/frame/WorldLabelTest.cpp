// Labels over world objects: placed at the target's screen point in canvas units, and (with
// followActive) shown only while the target is there to be seen.
#include <gtest/gtest.h>

#include "game/frame/WorldLabel.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "support/SceneBuilder.h"

using namespace pw;
using pw::test::SceneBuilder;
using pw::test::SceneJson;
using pw::test::SceneNode;

namespace {

// The camera stands at z -10 and looks along +z. Both anchors of the label are the canvas corner,
// so its anchoredPosition can be compared directly with a screen point in canvas units. Hiding
// acts on the Content child, while the Label object itself carries the component and is the one
// that gets moved.
const char* kLabelScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 5, -10], "components": [{"type": "Camera"}]},
  {"name": "Crate", "position": [2, 0, 4]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}],
   "children": [
     {"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [10, 10]},
        {"type": "WorldLabel", "target": "Crate", "worldOffset": [0, 1.5, 0], "followActive": true}],
      "children": [{"name": "Content", "components": [{"type": "RectTransform"}]}]}]}
]})";

// Loads the one-label scene and runs a frame, so each test starts with the label already placed
// over the crate.
struct WorldLabelFixture : ::testing::Test {
    // The test's name in the path gives each test its own data directory.
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/world-label-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()}};
    SceneObject* crate = nullptr;
    SceneObject* content = nullptr;
    RectTransform* label = nullptr;

    void SetUp() override {
        engine.System<WorldLabelSystem>().SetActive(true);  // a headless engine places no labels
        ASSERT_TRUE(engine.LoadSceneText(kLabelScene, "label.json"));
        crate = engine.scene().Find("Crate");
        content = engine.scene().Find("Content");
        label = engine.scene().Find("Label")->GetComponent<RectTransform>();
        // Labels are placed during a frame, so without this step the first check would see the
        // position from the scene text.
        engine.Step(1);
    }
    // Works out the label's place independently of the label code. The 1.5 repeats the worldOffset
    // in the scene text, so the two must change together.
    Vec2 Expected() {
        const Vec3 s = Camera::main()->WorldToScreenPoint(crate->transform().position() + Vec3(0, 1.5f, 0));
        const float sf = label->rootCanvas()->scaleFactor();
        // Dividing by the canvas scale turns pixels into canvas units: at a scale of 0.5, pixel
        // 540 is unit 1080.
        return {s.x / sf, s.y / sf};
    }
};

TEST_F(WorldLabelFixture, TheLabelSitsAtTheTargetsScreenPointAndFollowsIt) {
    EXPECT_TRUE(content->activeSelf());
    Vec2 want = Expected();
    EXPECT_NEAR(label->anchoredPosition().x, want.x, 1e-3f);
    EXPECT_NEAR(label->anchoredPosition().y, want.y, 1e-3f);
    crate->transform().SetPosition({-3, 1, 6});
    // The label catches up in the next frame, not when the target is moved.
    engine.Step(1);
    want = Expected();
    EXPECT_NEAR(label->anchoredPosition().x, want.x, 1e-3f);
    EXPECT_NEAR(label->anchoredPosition().y, want.y, 1e-3f);
}

TEST_F(WorldLabelFixture, TheContentHidesWhileTheTargetIsGoneShrunkOrBehindTheCamera) {
    // Each case has an undo that puts the crate back, so the next one starts from visible content
    // and a failure points to its own cause.
    struct Case {
        const char* what;
        void (*make)(SceneObject*);
        void (*undo)(SceneObject*);
    } cases[] = {
        {"inactive", [](SceneObject* c) { c->SetActive(false); }, [](SceneObject* c) { c->SetActive(true); }},
        {"shrunk", [](SceneObject* c) { c->transform().SetLocalScale(Vec3(0.01f)); },
         [](SceneObject* c) { c->transform().SetLocalScale(Vec3(1.f)); }},
        {"behind",
         [](SceneObject* c) {
             // The camera is at z -10 facing +z, so z -20 puts the crate 10 units behind it, at
             // the camera's own height.
             c->transform().SetPosition({0, 5, -20});
         },
         [](SceneObject* c) {
             // This is the crate's position in the scene text.
             c->transform().SetPosition({2, 0, 4});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(crate);
        engine.Step(1);
        EXPECT_FALSE(content->activeSelf());
        c.undo(crate);
        engine.Step(1);
        EXPECT_TRUE(content->activeSelf());
    }
    // Destroying the crate cannot be undone, so it comes after the table. The label outlives its
    // target and must cope with the target being gone.
    engine.scene().Destroy(crate);
    engine.Step(1);
    EXPECT_FALSE(content->activeSelf());
}

// A label (its WorldLabel fields) on a 10 x 10 point at the canvas's corner, with a content rect
// `content` in size.
SceneNode& AddLabel(SceneNode& canvas, const std::string& name, SceneJson label, SceneJson content) {
    SceneNode& l = canvas.Child(name)
                       .With("RectTransform", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"sizeDelta", {10, 10}}})
                       .With("WorldLabel", std::move(label));
    l.Child("Content").With("RectTransform", {{"sizeDelta", std::move(content)}});
    return l;
}

// Three labels: two over neighbouring crates (the nearer one and the farther one overlap on
// screen), one under a HUD box.
std::string CrowdScene() {
    // Near is about 11.2 units from the camera and Far about 14.5, so Near wins on distance. Seen
    // from the camera the crates line up: Near lies 5 down at depth 10, Far 6.5 down at depth 13,
    // both a slope of -0.5, and that is why their labels collide.
    SceneBuilder b;
    b.Object("Main Camera").Tag("MainCamera").At(0, 5, -10).With("Camera");
    b.Object("Near").At(0, 0, 0);
    b.Object("Far").At(0.2, -1.5, 3);
    SceneNode& canvas =
        b.Object("Canvas").With("Canvas", {{"referenceResolution", {1080, 1920}}, {"matchWidthOrHeight", 0.5}});
    // Anchored from left to right along the top edge with its pivot there, the box spans the full
    // canvas width and hangs 300 units down.
    canvas.Child("Hud")
        .With("RectTransform",
              {{"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}}, {"sizeDelta", {0, 300}}})
        .With("LabelKeepOut");
    AddLabel(canvas, "NearLabel", {{"target", "Near"}, {"worldSize", 1.0}}, {400, 120});
    AddLabel(canvas, "FarLabel", {{"target", "Far"}, {"worldSize", 1.0}}, {400, 120});
    // The offset lifts the point to 15 above the camera at depth 30, a slope of +0.5, which brings
    // it up under the HUD box and far from the other two labels.
    AddLabel(canvas, "HighLabel", {{"target", "Near"}, {"worldOffset", {0, 20, 20}}}, {200, 100});
    return b.Text();
}
// Built once and only read afterwards, so the tests share the text but each loads its own scene
// from it.
const std::string kCrowdScene = CrowdScene();

// Neither loads the scene nor switches the label system on, because one test needs the system left
// in its headless default. The other tests do both themselves before the first step.
struct CrowdFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/world-label-crowd-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()}};
    // The name must belong to an object in the loaded scene, since the result of Find is used
    // directly.
    WorldLabel* Label(const char* name) { return engine.scene().Find(name)->GetComponent<WorldLabel>(); }
};

TEST_F(CrowdFixture, OverlappingLabelsYieldToTheNearerOrMoreImportantAndNoneCoversTheHud) {
    engine.System<WorldLabelSystem>().SetActive(true);
    ASSERT_TRUE(engine.LoadSceneText(kCrowdScene, "crowd.json"));
    engine.Step(1);
    WorldLabel* nearL = Label("NearLabel");
    WorldLabel* farL = Label("FarLabel");
    WorldLabel* high = Label("HighLabel");
    EXPECT_TRUE(nearL->placed());
    EXPECT_FALSE(farL->placed()) << "the farther of two overlapping labels yields";
    // A label that yields is scaled to 0 rather than deactivated, so it can come back in a later
    // frame.
    EXPECT_EQ(farL->transform().localScale().x, 0.f);
    // Rules out the top edge of the screen as the reason why this label is not placed.
    EXPECT_LT(engine.scene().Find("HighLabel")->transform().position().y, float(Screen::height())) << "on screen";
    EXPECT_FALSE(high->placed()) << "a label under the HUD box yields";
    EXPECT_LT(farL->transform().localScale().x, nearL->transform().localScale().x + 1e-6f);

    // Importance wins over distance.
    farL->priority = 1;
    // Priority is read again in each pass, so one frame is enough to swap the two labels.
    engine.Step(1);
    EXPECT_TRUE(farL->placed());
    EXPECT_FALSE(nearL->placed());
    // Far is the one label left: Near yields to it and High still lies under the HUD box.
    EXPECT_EQ(engine.System<WorldLabelSystem>().placedCount(), 1);

    // Distance scaling stays within its limits.
    farL->minScale = 0.9f;
    farL->maxScale = 1.1f;
    // The limits set above apply from this frame on; the small margins in the checks allow for
    // float rounding.
    engine.Step(1);
    EXPECT_GE(farL->transform().localScale().x, 0.9f - 1e-5f);
    EXPECT_LE(farL->transform().localScale().x, 1.1f + 1e-5f);
}

TEST_F(CrowdFixture, AHeadlessEngineLeavesTheLabelsAlone) {
    ASSERT_FALSE(engine.System<WorldLabelSystem>().active()) << "headless by default";
    ASSERT_TRUE(engine.LoadSceneText(kCrowdScene, "crowd.json"));
    RectTransform* rt = engine.scene().Find("NearLabel")->GetComponent<RectTransform>();
    // The position from loading is kept for an exact comparison, as even a tiny move would mean
    // that the system had run.
    const Vec2 before = rt->anchoredPosition();
    engine.Step(3);
    EXPECT_EQ(rt->anchoredPosition(), before);
    EXPECT_FALSE(Label("NearLabel")->placed());
    EXPECT_EQ(engine.System<WorldLabelSystem>().placedCount(), 0);
}

TEST_F(CrowdFixture, ALabelOrHudBoxDestroyedBetweenFramesIsDroppedAndTheRestArePlaced) {
    engine.System<WorldLabelSystem>().SetActive(true);
    ASSERT_TRUE(engine.LoadSceneText(kCrowdScene, "crowd.json"));
    engine.Step(1);
    // Both labels must be hidden at first, otherwise their being placed at the end would prove
    // nothing about the destroyed objects.
    ASSERT_FALSE(Label("FarLabel")->placed());
    ASSERT_FALSE(Label("HighLabel")->placed());
    WorldLabel* farL = Label("FarLabel");
    WorldLabel* high = Label("HighLabel");
    // This removes the label, not the crate called Near, which HighLabel still has as its target.
    engine.scene().Destroy(engine.scene().Find("NearLabel"));
    engine.scene().Destroy(engine.scene().Find("Hud"));
    engine.Step(2);  // the pass right after the destroy, then one after the memory is gone
    EXPECT_TRUE(farL->placed()) << "nothing nearer overlaps it now";
    EXPECT_TRUE(high->placed()) << "no HUD box keeps it out now";
    // Far and High are the two labels left, and they do not overlap each other.
    EXPECT_EQ(engine.System<WorldLabelSystem>().placedCount(), 2);
}

}  // namespace
