// Labels over world objects: placed at the target's screen point in canvas units, and (with
// followActive) shown only while the target is there to be seen.
#include <gtest/gtest.h>

#include "game/frame/WorldLabel.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Ui.h"

using namespace pw;

namespace {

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

struct WorldLabelFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/world-label-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()}};
    SceneObject* crate = nullptr;
    SceneObject* content = nullptr;
    RectTransform* label = nullptr;

    void SetUp() override {
        ASSERT_TRUE(engine.LoadSceneText(kLabelScene, "label.json"));
        crate = engine.scene().Find("Crate");
        content = engine.scene().Find("Content");
        label = engine.scene().Find("Label")->GetComponent<RectTransform>();
        engine.Step(1);
    }
    Vec2 Expected() {
        const Vec3 s = Camera::main()->WorldToScreenPoint(crate->transform().position() + Vec3(0, 1.5f, 0));
        const float sf = label->rootCanvas()->scaleFactor();
        return {s.x / sf, s.y / sf};
    }
};

TEST_F(WorldLabelFixture, TheLabelSitsAtTheTargetsScreenPointAndFollowsIt) {
    EXPECT_TRUE(content->activeSelf());
    Vec2 want = Expected();
    EXPECT_NEAR(label->anchoredPosition().x, want.x, 1e-3f);
    EXPECT_NEAR(label->anchoredPosition().y, want.y, 1e-3f);
    crate->transform().SetPosition({-3, 1, 6});
    engine.Step(1);
    want = Expected();
    EXPECT_NEAR(label->anchoredPosition().x, want.x, 1e-3f);
    EXPECT_NEAR(label->anchoredPosition().y, want.y, 1e-3f);
}

TEST_F(WorldLabelFixture, TheContentHidesWhileTheTargetIsGoneShrunkOrBehindTheCamera) {
    struct Case {
        const char* what;
        void (*make)(SceneObject*);
        void (*undo)(SceneObject*);
    } cases[] = {
        {"inactive", [](SceneObject* c) { c->SetActive(false); }, [](SceneObject* c) { c->SetActive(true); }},
        {"shrunk", [](SceneObject* c) { c->transform().SetLocalScale(Vec3(0.01f)); },
         [](SceneObject* c) { c->transform().SetLocalScale(Vec3(1.f)); }},
        {"behind", [](SceneObject* c) { c->transform().SetPosition({0, 5, -20}); },
         [](SceneObject* c) { c->transform().SetPosition({2, 0, 4}); }},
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
    engine.scene().Destroy(crate);
    engine.Step(1);
    EXPECT_FALSE(content->activeSelf());
}

}  // namespace
