/*
 * Checks the components that adapt a layout to the device or to the room it has: clip choice,
 * placement, scale, cell size and the hold on scroll content. The looped tests put an adapter on
 * an inactive node, fill in its fields, activate it, compare the result and destroy the nodes
 * before the next case. That order matters, because the adapters act on activation or by the end
 * of the first frame, with the fields as they then stand. Where the device matters, gProfile is
 * set before the nodes are built.
 */
#include <gtest/gtest.h>

#include "presentation/PresentationFixture.h"

#include "platform/Engine.h"
#include "platform/Ui.h"
#include "presentation/LayoutHelpers.h"
#include "presentation/ResponsiveAdapters.h"
#include "presentation/ScreenProfile.h"

using namespace pw;

namespace {
using testfixture::gProfile;

struct AdaptFixture : testfixture::PresentationFixture {
    // Without a parent the widget goes under the canvas. Pass active = false when fields must be
    // set before its components wake.
    SceneObject* Widget(const char* name, Transform* parent = nullptr, bool active = true) {
        SceneObject* o =
            scene.Create({.name = name, .parent = parent ? parent : &canvas->transform(), .active = active});
        o->AddComponent<RectTransform>();
        return o;
    }
    // The scale track grows from 0.5 to 1 and has its last key at the clip's length, so both end
    // together.
    static UiClip Clip(const char* name, float length) {
        UiClip c;
        c.name = name;
        c.length = length;
        c.scale = {{0, Vec3(0.5f)}, {length, Vec3(1.f)}};
        return c;
    }
};
}  // namespace

TEST_F(AdaptFixture, OverYAnimSwitchesToTheOverClipsOnTallPhonesOnly) {
    for (bool tall : {false, true}) {
        gProfile.isOverYPhone = tall;
        SceneObject* menu = Widget("Menu");
        auto* menuAnim = menu->AddComponent<UiAnimation>();
        menuAnim->clips = {Clip("open", 0.5f), Clip("open_over", 0.7f)};
        menuAnim->clip = "open";
        // Starts as false, so that the checks below can tell that the adapter turned it on and
        // started the clip.
        menuAnim->playAutomatically = false;
        SceneObject* side = Widget("Side");
        auto* sideAnim = side->AddComponent<UiAnimation>();
        sideAnim->clips = {Clip("slide", 0.5f), Clip("slide_over", 0.5f)};
        sideAnim->clip = "slide";
        SceneObject* plain = Widget("Plain");
        auto* plainAnim = plain->AddComponent<UiAnimation>();
        plainAnim->clips = {Clip("fade", 0.5f)};
        plainAnim->clip = "fade";

        SceneObject* host = scene.Create({.name = "Host", .active = false});
        auto* adapter = host->AddComponent<ResponsiveOverYAnim>();
        adapter->menuAnim = menuAnim;
        adapter->anims = {sideAnim, plainAnim};
        host->SetActive(true);

        // The tall variant is looked up by the current clip's name plus "_over", so open becomes
        // open_over.
        EXPECT_EQ(menuAnim->clip, tall ? "open_over" : "open");
        EXPECT_EQ(sideAnim->clip, tall ? "slide_over" : "slide");
        EXPECT_EQ(plainAnim->clip, "fade") << "no _over clip: the clip is kept";
        // No frame has run since the host was activated, so the clip must be started during
        // SetActive itself.
        EXPECT_TRUE(menuAnim->IsPlaying(menuAnim->clip));
        EXPECT_TRUE(menuAnim->playAutomatically);
        for (SceneObject* o : {menu, side, plain, host}) scene.Destroy(o);
        engine.Step(1);
    }
    // Without a menu animation nothing happens.
    gProfile.isOverYPhone = true;
    SceneObject* host = scene.Create({.name = "Empty", .active = false});
    // menuAnim stays unset while the tall profile is on; the test passes if activation simply
    // returns.
    host->AddComponent<ResponsiveOverYAnim>();
    host->SetActive(true);
}

TEST_F(AdaptFixture, OverYPositionTakesTheTallPhonePlacement) {
    for (bool tall : {false, true}) {
        gProfile.isOverYPhone = tall;
        SceneObject* placement = Widget("Placement");
        placement->GetComponent<RectTransform>()->SetAnchoredPosition({0, -300});
        SceneObject* w = Widget("Title", nullptr, false);
        w->GetComponent<RectTransform>()->SetAnchoredPosition({0, -120});
        // The tall placement is read from another node's rect. The title moves to that node's (0,
        // -300) on a tall phone and keeps its own (0, -120) otherwise.
        w->AddComponent<ResponsiveOverYPositionRect>()->overYRectTransform = placement->GetComponent<RectTransform>();
        w->SetActive(true);
        engine.Step(1);
        EXPECT_EQ(w->GetComponent<RectTransform>()->anchoredPosition(), Vec2(0, tall ? -300 : -120));
        scene.Destroy(placement);
        scene.Destroy(w);
        engine.Step(1);
    }
}

// The scale starts at 1 and drops by the step while size × scale exceeds the canvas, then once
// more if it had to drop at all. In the 0.05 case 2100 × 0.9 = 1890 fits into 1920, so the result
// is 0.85. A step of 0 could not reach a fit, so it needs its own case.
TEST_F(AdaptFixture, ScaleFitterStepsDownOnePastTheFirstFit) {
    const struct {
        ResponsiveScaleFitter::Axis axis;
        Vec2 size;
        float step;
        float expected;
    } cases[] = {
        // 1150 wide on a 1080 canvas: 0.94 still overflows (1081), 0.93 fits, one more step.
        {ResponsiveScaleFitter::Axis::Horizontal, {1150, 100}, 0.01f, 0.92f},
        {ResponsiveScaleFitter::Axis::Horizontal, {1000, 3000}, 0.01f, 1.f},  // fits already
        // 2100 high on a 1920 canvas in steps of 0.05: 0.95 overflows (1995), 0.9 fits.
        {ResponsiveScaleFitter::Axis::Vertical, {100, 2100}, 0.05f, 0.85f},
        {ResponsiveScaleFitter::Axis::Vertical, {100, 2100}, 0.f, 1.f},  // no step: left alone
    };
    for (const auto& c : cases) {
        SceneObject* w = Widget("Wide", nullptr, false);
        w->GetComponent<RectTransform>()->SetSizeDelta(c.size);
        auto* fitter = w->AddComponent<ResponsiveScaleFitter>();
        // Only this axis counts: the 1000 × 3000 widget keeps scale 1 on the horizontal axis,
        // although 3000 is more than the canvas height.
        fitter->axis = c.axis;
        fitter->mainCanvasRect = canvas->GetComponent<Canvas>();
        fitter->lowerVector3Scale = c.step;
        w->SetActive(true);
        engine.Step(1);
        EXPECT_NEAR(w->transform().localScale().x, c.expected, 1e-4f) << c.size.x << "x" << c.size.y;
        EXPECT_NEAR(w->transform().localScale().z, c.expected, 1e-4f);
        scene.Destroy(w);
        engine.Step(1);
    }
}

// The side along the axis is the room left after the gaps, divided by the count: (320 - 2 × 10) /
// 3 = 100 wide, or (415 - 2 × 5) / 3 = 135 high. With aspectTurn the other side is that result
// times aspectRatio, 100 × 1.5 = 150 or 135 × 0.5 = 67.5; without it the other side stays at 40.
TEST_F(AdaptFixture, GridCellsFillTheRowOrTheColumn) {
    const struct {
        AdjustGridLayoutCellSize::Axis axis;
        bool aspectTurn;
        float aspectRatio;
        Vec2 expected;
    } cases[] = {
        {AdjustGridLayoutCellSize::Axis::X, false, 2.f, {100, 40}},  // 3 columns in 320 with 10 between
        {AdjustGridLayoutCellSize::Axis::X, true, 1.5f, {100, 150}},
        {AdjustGridLayoutCellSize::Axis::Y, false, 2.f, {40, 135}},  // 3 rows in 415 with 5 between
        {AdjustGridLayoutCellSize::Axis::Y, true, 0.5f, {67.5f, 135}},
    };
    for (const auto& c : cases) {
        SceneObject* g = Widget("Grid", nullptr, false);
        g->GetComponent<RectTransform>()->SetSizeDelta({320, 415});
        auto* grid = g->AddComponent<GridLayoutGroup>();
        grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
        // The same 3 counts as columns for axis X and as rows for axis Y, though the constraint is
        // a column count in each case.
        grid->constraintCount = 3;
        grid->spacing = {10, 5};
        grid->cellSize = {40, 40};
        auto* adjust = g->AddComponent<AdjustGridLayoutCellSize>();
        adjust->expandingSetting = c.axis;
        adjust->aspectTurn = c.aspectTurn;
        adjust->aspectRatio = c.aspectRatio;
        g->SetActive(true);
        engine.Step(1);
        EXPECT_NEAR(grid->cellSize.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(grid->cellSize.y, c.expected.y, 1e-3f);
        scene.Destroy(g);
        engine.Step(1);
    }
}

TEST_F(AdaptFixture, ScrollContentHoldsStillWhileThePanelOpens) {
    SceneObject* panel = Widget("Panel");
    auto* anim = panel->AddComponent<UiAnimation>();
    anim->clips = {Clip("open", 0.5f)};
    anim->clip = "open";
    SceneObject* view = Widget("View", &panel->transform());
    view->GetComponent<RectTransform>()->SetSizeDelta({400, 400});
    auto* scroll = view->AddComponent<ScrollRect>();
    SceneObject* content = Widget("Content", &view->transform(), false);
    auto* contentRect = content->GetComponent<RectTransform>();
    contentRect->SetSizeDelta({400, 2000});
    // Set before the first activation, because this is the position the stabilizer later returns
    // to.
    contentRect->SetAnchoredPosition({0, -800});
    scroll->content = contentRect;
    auto* stabilizer = content->AddComponent<ScrollContentStabilizer>();
    content->SetActive(true);
    // The length comes from the panel's clip, two levels above the content; the test hands the
    // stabilizer no reference to it.
    EXPECT_FLOAT_EQ(stabilizer->uiAnimLength(), 0.5f);
    EXPECT_FALSE(scroll->enabled());
    engine.RunFor(0.6);
    EXPECT_TRUE(scroll->enabled());

    // Scrolled away, hidden and shown again: back at the first position, held for the clip.
    contentRect->SetAnchoredPosition({0, 300});
    content->SetActive(false);
    content->SetActive(true);
    // Checked before a frame runs, so the position is restored on activation and not by a later
    // update.
    EXPECT_EQ(contentRect->anchoredPosition(), Vec2(0, -800));
    EXPECT_FALSE(scroll->enabled());
    engine.RunFor(0.2);
    contentRect->SetAnchoredPosition({0, 100});  // something tries to move it meanwhile
    engine.Step(1);
    EXPECT_EQ(contentRect->anchoredPosition(), Vec2(0, -800));
    EXPECT_FALSE(scroll->enabled());
    // With the 0.2 s and the single frame before it, this passes the 0.5 s of the clip, so
    // scrolling is released.
    engine.RunFor(0.4);
    EXPECT_TRUE(scroll->enabled());
}
