// The screen's safe insets: the UI's root canvases keep inside them (scaled to the free area),
// a change relayouts without any call, and insets larger than the screen cannot invert it.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/Ui.h"

using namespace pw;

namespace {

struct SafeAreaFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/safe-area-test"}};
    void SetUp() override {
        Screen::Reset();
        Log::SetEcho(false);
    }
    void TearDown() override { Screen::Reset(); }

    RectTransform* Rect(SceneObject* parent, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size) {
        SceneObject* o = engine.scene().Create({.name = "R", .parent = &parent->transform()});
        auto* r = o->AddComponent<RectTransform>();
        r->SetAnchors(aMin, aMax);
        r->SetPivot(pivot);
        r->SetAnchoredPosition(pos);
        r->SetSizeDelta(size);
        return r;
    }
};

void ExpectRect(const UiRect& r, Vec2 min, Vec2 max, const char* what) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
    EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
    EXPECT_NEAR(r.max.x, max.x, 1e-3f) << what;
    EXPECT_NEAR(r.max.y, max.y, 1e-3f) << what;
}

}  // namespace

TEST_F(SafeAreaFixture, RootCanvasKeepsInsideTheInsetsAndFollowsTheirChanges) {
    Screen::Set(1080, 2040, 480);
    SceneObject* canvasObject = engine.scene().Create({.name = "Canvas"});
    Canvas* canvas = canvasObject->AddComponent<Canvas>();
    canvas->matchWidthOrHeight = 1;  // scaled by height
    RectTransform* full = Rect(canvasObject, {0, 0}, {1, 1}, Vec2(0.5f), {0, 0}, {0, 0});
    RectTransform* topLeft = Rect(canvasObject, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {100, 100});
    engine.Step(1);
    ExpectRect(full->ScreenRect(), {0, 0}, {1080, 2040}, "no insets: the whole screen");

    // A notch of 120 px at the top and a home indicator of 60 px at the bottom.
    Screen::SetSafeInsets({.left = 0, .top = 120, .right = 0, .bottom = 60});
    engine.Step(1);
    ExpectRect(full->ScreenRect(), {0, 60}, {1080, 1920}, "inside the insets");
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1860.f / 1920.f);
    const UiRect corner = topLeft->ScreenRect();
    EXPECT_NEAR(corner.max.y, 1920, 1e-3f) << "a top-anchored element sits under the notch, not in it";
    EXPECT_NEAR(corner.max.y - corner.min.y, 100 * 1860.f / 1920.f, 1e-3f);

    // Landscape with the notch on the left.
    Screen::Set(2040, 1080, 480);
    Screen::SetSafeInsets({.left = 120, .top = 0, .right = 40, .bottom = 0});
    engine.Step(1);
    ExpectRect(full->ScreenRect(), {120, 0}, {2000, 1080}, "left and right insets");

    // Back to none: the whole screen again.
    Screen::SetSafeInsets({});
    engine.Step(1);
    ExpectRect(full->ScreenRect(), {0, 0}, {2040, 1080}, "insets removed");
}

TEST(SafeArea, InsetsAreClampedToLeaveAPixelAndNegativeOnesReadAsZero) {
    Screen::Set(100, 200, 160);
    const uint32_t before = Screen::version();
    Screen::SetSafeInsets({.left = -5, .top = 500, .right = 80, .bottom = 30});
    EXPECT_NE(Screen::version(), before);
    const Screen::Insets in = Screen::safeInsets();
    EXPECT_EQ(in.left, 0);
    EXPECT_EQ(in.right, 80);
    EXPECT_EQ(in.bottom, 30);
    EXPECT_EQ(in.top, 200 - 1 - 30);
    // The same request again is no change.
    const uint32_t same = Screen::version();
    Screen::SetSafeInsets({.left = -5, .top = 500, .right = 80, .bottom = 30});
    EXPECT_EQ(Screen::version(), same);
    Screen::Reset();
    EXPECT_EQ(Screen::safeInsets(), Screen::Insets{});
}
