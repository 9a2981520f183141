// The shipped factory scene on screens of different shapes: what the first screen shows, where the
// hint sits, and that labels and the HUD never overlap.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/App.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Screen.h"
#include "platform/Ui.h"

using namespace pw;

namespace {
struct ScreenSize {
    const char* name;
    int width, height;
};

void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.name; }

const ScreenSize kScreens[] = {
    {"9x16", 1080, 1920}, {"9x19_5", 1080, 2340}, {"9x21", 1080, 2520},
    {"phone390", 390, 844}, {"16x10", 1280, 800}, {"16x9", 1920, 1080},
};

struct ShippedScene : ::testing::TestWithParam<ScreenSize> {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        Screen::Set(GetParam().width, GetParam().height, 400);
        engine = std::make_unique<Engine>(EngineConfig{
            .dataDir = ::testing::TempDir() + "/screen-layout-" + std::to_string(getpid()) + GetParam().name});
        const LoadResult r = engine->LoadScene(DefaultScenePath());
        ASSERT_TRUE(r.ok) << r.error;
        engine->Step(2);
    }
    void TearDown() override {
        engine.reset();
        Screen::Reset();
    }
    // A root object by name, or a descendant by "Root/Child/..." path.
    SceneObject* Find(std::string_view path) {
        const size_t slash = path.find('/');
        SceneObject* root = engine->scene().Find(path.substr(0, slash));
        if (!root || slash == std::string_view::npos) return root;
        Transform* t = root->transform().Find(path.substr(slash + 1));
        return t ? &t->gameObject() : nullptr;
    }

    // The screen rectangle (viewport units 0..1) of every mesh under `o`.
    static bool ViewportBounds(const Camera& cam, SceneObject& o, Vec2& lo, Vec2& hi) {
        std::vector<MeshRenderer*> rs;
        o.GetComponentsInChildren(rs);
        lo = Vec2(1e9f);
        hi = Vec2(-1e9f);
        bool any = false;
        for (MeshRenderer* r : rs) {
            if (!r->isDrawn()) continue;
            const Bounds b = r->bounds();
            for (int i = 0; i < 8; ++i) {
                const Vec3 w{(i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y,
                             (i & 4) ? b.max().z : b.min().z};
                const Vec3 v = cam.WorldToViewportPoint(w);
                if (v.z <= 0) return false;
                lo = glm::min(lo, Vec2(v));
                hi = glm::max(hi, Vec2(v));
                any = true;
            }
        }
        return any;
    }
};
}  // namespace

TEST_P(ShippedScene, AtStartEveryStationIsInsideTheViewWithAMarginAndTheWorkerInTheMiddle) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const float margin = 0.02f;
    for (const char* station : {"ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"}) {
        SceneObject* o = Find(station);
        ASSERT_NE(o, nullptr) << station;
        Vec2 lo, hi;
        ASSERT_TRUE(ViewportBounds(*cam, *o, lo, hi)) << station << " is behind the camera";
        EXPECT_GE(lo.x, margin) << station;
        EXPECT_GE(lo.y, margin) << station;
        EXPECT_LE(hi.x, 1 - margin) << station;
        EXPECT_LE(hi.y, 1 - margin) << station;
    }
    SceneObject* worker = Find("Worker");
    ASSERT_NE(worker, nullptr);
    const Vec3 w = cam->WorldToViewportPoint(worker->transform().position() + Vec3(0, 1, 0));
    EXPECT_GT(w.y, 0.25f);
    EXPECT_LT(w.y, 0.75f);

    // Walking keeps the worker in the middle band: the rig follows it.
    worker->transform().SetPosition(worker->transform().position() + Vec3(4, 0, 6));
    engine->Step(120);
    const Vec3 w2 = cam->WorldToViewportPoint(worker->transform().position() + Vec3(0, 1, 0));
    EXPECT_NEAR(w2.y, w.y, 0.05f);
    EXPECT_NEAR(w2.x, w.x, 0.05f);
}

TEST_P(ShippedScene, AResizeReframesAtOnce) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // Turn the screen the other way round; the next fixed step frames for the new shape.
    Screen::Set(GetParam().height, GetParam().width, 400);
    engine->Step(1);
    for (const char* station : {"ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"}) {
        Vec2 lo, hi;
        ASSERT_TRUE(ViewportBounds(*cam, *Find(station), lo, hi)) << station;
        EXPECT_GE(lo.x, 0.f) << station;
        EXPECT_LE(hi.x, 1.f) << station;
        EXPECT_GE(lo.y, 0.f) << station;
        EXPECT_LE(hi.y, 1.f) << station;
    }
}

TEST_P(ShippedScene, TheHintBandCoversNoStationItCouldName) {
    engine->Step(60);  // the hint's pop-in has finished
    SceneObject* panel = Find("Canvas/TutorialPanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NEAR(panel->transform().localScale().x, 1.f, 1e-3f) << "the first step's hint is shown";
    const UiRect hint = panel->GetComponent<RectTransform>()->ScreenRect();
    const float w = float(Screen::width()), h = float(Screen::height());
    EXPECT_GE(hint.min.x, 0.f);
    EXPECT_LE(hint.max.x, w);
    EXPECT_GT(hint.min.y, h * 0.6f) << "a band at the top";
    Text* text = Find("Canvas/TutorialPanel/TutorialText")->GetComponent<Text>();
    EXPECT_TRUE(text->wrap) << "the hint wraps on a narrow phone";
    Camera* cam = Camera::main();
    for (const char* station : {"ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"}) {
        Vec2 lo, hi;
        ASSERT_TRUE(ViewportBounds(*cam, *Find(station), lo, hi)) << station;
        EXPECT_LT(hi.y * h, hint.min.y) << station << " reaches under the hint";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ShippedScene, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });
