/*
 * Exercises the UI toolkit from layout and hit testing to buttons, scrolling, rich text, image
 * fills, clips and tweens, mostly through a running engine. A typical test builds widgets with the
 * fixture's helpers or loads a scene from JSON text, then writes fields or sends pointer events,
 * steps the engine and compares rectangles, counters or component state with values worked out by
 * hand. Input is acted on when the engine steps, and so is ordinary layout; a check placed before
 * a step proves that a change applies at once. Screen, input and time scale are static state that
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "platform/UiTweens.h"
#include "support/AllocationCounter.h"

using namespace pw;

namespace {

// Plays the part of game code behind a button: scene text binds onClick to Bump with an argument,
// and bumps adds the arguments up, so the total tells which bindings ran and how often.
class Desk final : public Component {
public:
    int bumps = 0;
    void Bump(int by) { bumps += by; }
};
// Registration lets the scene loader create this component from its type name, which the button
// scene below depends on.
PW_COMPONENT(Desk);
// Makes Bump callable by name with an argument, as the "call" and "arg" fields of a binding need.
PW_METHOD(Desk, Bump);

// Gives a test its own engine and scene plus short builders for widgets. GoogleTest creates a
// fresh fixture for each test, so the scene does not carry over, but the screen size is static and
// has to be reset on both sides.
struct UiFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/ui-test"}};
    void SetUp() override {
        // Many expected values assume the default screen, which matches the 1080 x 1920 canvas
        // reference, so that one canvas unit is one pixel. A size left behind by another test
        // would shift them.
        Screen::Reset();
        Log::SetEcho(false);
    }
    void TearDown() override { Screen::Reset(); }

    SceneObject* Canvas_(const char* name = "Canvas", int sortOrder = 0) {
        SceneObject* o = engine.scene().Create({.name = name});
        o->AddComponent<Canvas>()->sortOrder = sortOrder;
        return o;
    }
    // aMin and aMax are fractions of the parent's rect, pos is the offset of the pivot from the
    // anchors, and size is added to the distance between the anchors. With both anchors at one
    // point, size is the plain size; with anchors 0 and 1, a size of -40 leaves a margin of 20
    // units on both sides.
    RectTransform* Rect(const char* name, SceneObject* parent, Vec2 aMin, Vec2 aMax, Vec2 pivot, Vec2 pos, Vec2 size) {
        SceneObject* o = engine.scene().Create({.name = name, .parent = &parent->transform()});
        auto* r = o->AddComponent<RectTransform>();
        r->SetAnchors(aMin, aMax);
        r->SetPivot(pivot);
        r->SetAnchoredPosition(pos);
        r->SetSizeDelta(size);
        return r;
    }
    // With anchors and pivot in the middle, pos runs from the parent's centre to the widget's
    // centre. On the default screen, (200, -100) under a canvas puts the centre at (740, 860).
    RectTransform* Centered(const char* name, SceneObject* parent, Vec2 pos, Vec2 size) {
        return Rect(name, parent, Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), pos, size);
    }
    // Looks the widget up again on each call and uses the result unchecked, so the name must
    // belong to an object in the scene that has a RectTransform.
    RectTransform* R(const char* name) { return engine.scene().Find(name)->GetComponent<RectTransform>(); }
    // Both edges of the press arrive before a single step, so the click has to be recognised
    // within one frame. Tests of longer presses send the pointer events themselves, with steps in
    // between.
    void Tap(Vec2 p) {
        Input::PointerDown(0, p);
        Input::PointerUp(0, p);
        engine.Step(1);
    }
};

Vec2 Xy(Vec3 v) { return {v.x, v.y}; }

// Allows a thousandth of a pixel, because scaled and anchored edges come from float arithmetic.
// The checks are non-fatal, so one wrong edge still leaves the others reported.
void ExpectRect(const UiRect& r, Vec2 min, Vec2 max, const char* what) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
    EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
    EXPECT_NEAR(r.max.x, max.x, 1e-3f) << what;
    EXPECT_NEAR(r.max.y, max.y, 1e-3f) << what;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TEST_F(UiFixture, AnchorsAndPivotsMapToScreenPixelsUnderAScaledCanvas) {
    Screen::Set(540, 960, 200);  // half the reference: one canvas unit is half a pixel
    SceneObject* canvas = Canvas_();
    // The canvas centre is pixel (270, 480). The offset at half scale adds (50, 25), giving (320,
    // 505), and the size becomes 100 x 50 pixels, so x runs from 270 to 370 and y from 480 to 530.
    Centered("Mid", canvas, {100, 50}, {200, 100});
    // Anchors at the canvas corners turn the negative size into an inset of 20 units a side, or 10
    // pixels at this scale.
    RectTransform* stretch = Rect("Stretch", canvas, {0, 0}, {1, 1}, Vec2(0.5f), {0, 0}, {-40, -40});
    // Anchor and pivot are both the top-right corner, so the offset of -20 places the widget's own
    // corner at (530, 950), 10 pixels in from the screen's edges.
    Rect("TopRight", canvas, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 100});
    // Measured from the lower-left corner of Stretch, which lies at pixel 10: 10 + 10 x 0.5 = 15,
    // and 50 units add 25 pixels to reach 40.
    Rect("Corner", &stretch->gameObject(), {0, 0}, {0, 0}, {0, 0}, {10, 10}, {50, 50});
    engine.Step(1);

    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 0.5f);
    ExpectRect(R("Mid")->ScreenRect(), {270, 480}, {370, 530}, "centred, offset");
    ExpectRect(R("Stretch")->ScreenRect(), {10, 10}, {530, 950}, "stretched with a margin");
    ExpectRect(R("TopRight")->ScreenRect(), {480, 900}, {530, 950}, "top-right pivot");
    ExpectRect(R("Corner")->ScreenRect(), {15, 15}, {40, 40}, "child of a stretched parent");
    EXPECT_NEAR(R("Mid")->WorldCenter().x, 320, 1e-3f);
    EXPECT_NEAR(R("Mid")->WorldCenter().y, 505, 1e-3f);

    // A taller phone matched by height: the canvas is 864 x 1920 units; the screen change is
    // picked up without any call.
    canvas->GetComponent<Canvas>()->matchWidthOrHeight = 1;
    Screen::Set(1080, 2400, 400);
    engine.Step(1);
    // Height alone decides: 2400 / 1920 = 1.25, although the width ratio is 1. The margins of 20
    // units therefore become 25 pixels and TopRight is 125 pixels wide.
    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 1.25f);
    ExpectRect(R("TopRight")->ScreenRect(), {1055 - 125, 2375 - 125}, {1055, 2375}, "top-right on a tall phone");
    ExpectRect(R("Stretch")->ScreenRect(), {25, 25}, {1055, 2375}, "stretched on a tall phone");

    // Matching halfway blends in log space.
    Screen::Set(1080, 960, 400);
    canvas->GetComponent<Canvas>()->matchWidthOrHeight = 0.5f;
    // The ratios are 1 for the width and 0.5 for the height. Their geometric mean is about 0.707,
    // where a plain average would give 0.75. No step comes before this check, so the factor has to
    // follow the new screen and match value when it is read.
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), std::sqrt(0.5f), 1e-5f);
}

TEST_F(UiFixture, AnchoredPositionAppliesAtOnceAndOutsideMovesAreAdopted) {
    SceneObject* canvas = Canvas_();
    RectTransform* r = Centered("W", canvas, {0, 0}, {100, 100});
    engine.Step(1);
    r->SetAnchoredPosition({200, -100});
    ExpectRect(r->ScreenRect(), {690, 810}, {790, 910}, "moved without a frame");

    // A world-space move (as a flight tween does) is the same as a new anchored position, and a
    // later relayout keeps it.
    r->transform().SetPosition({100, 200, 0});
    EXPECT_NEAR(r->anchoredPosition().x, 100 - 540, 1e-3f);
    EXPECT_NEAR(r->anchoredPosition().y, 200 - 960, 1e-3f);
    // The new size leads to a relayout, which would throw the widget back to its old place if the
    // outside move had not become its anchored position. The centre stays at (100, 200), so the
    // edges are now 25 away from it.
    r->SetSizeDelta({50, 50});
    engine.Step(1);
    ExpectRect(r->ScreenRect(), {75, 175}, {125, 225}, "after relayout");
}

TEST_F(UiFixture, HorizontalLayoutPlacesChildrenAndPicksUpPlainFieldWrites) {
    SceneObject* canvas = Canvas_();
    RectTransform* row = Centered("Row", canvas, {0, 0}, {600, 100});
    auto* h = row->gameObject().AddComponent<HorizontalLayoutGroup>();
    // The first value is the left padding: A starts at 240 + 10 = 250, B at 350 + 20 = 370 and C
    // at 520 + 20 = 540.
    h->padding = {10, 10, 5, 5};
    h->spacing = 20;
    h->childAlignment = TextAnchor::MiddleLeft;
    // Without expansion, and with size control left at its default, the group only positions the
    // children and they keep the sizes they were given.
    h->childForceExpandWidth = h->childForceExpandHeight = false;
    const Vec2 sizes[] = {{100, 40}, {150, 60}, {50, 20}};
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) Centered(names[i], &row->gameObject(), {0, 0}, sizes[i]);
    engine.Step(1);
    // Row spans x 240..840, y 910..1010; children stack from the left padding, centred vertically.
    ExpectRect(R("A")->ScreenRect(), {250, 940}, {350, 980}, "A");
    ExpectRect(R("B")->ScreenRect(), {370, 930}, {520, 990}, "B");
    ExpectRect(R("C")->ScreenRect(), {540, 950}, {590, 970}, "C");

    // Controlling and expanding widths shares the free width equally (no extra call needed).
    h->childControlWidth = true;
    // The free width is 600 - 20 of padding - 2 x 20 of spacing = 540, so a child gets 180 and the
    // starts are 200 apart: 250, 450, 650. Heights stay as authored, since only the width is
    // controlled.
    h->childForceExpandWidth = true;
    engine.Step(1);
    ExpectRect(R("A")->ScreenRect(), {250, 940}, {430, 980}, "A expanded");
    ExpectRect(R("C")->ScreenRect(), {650, 950}, {830, 970}, "C expanded");

    // Hiding a child gives its share to the others.
    R("B")->gameObject().SetActive(false);
    engine.Step(1);
    // The hidden child gives up its gap as well as its width: (600 - 20 - 20) / 2 = 280, so A ends
    // at 530 and C starts at 550.
    ExpectRect(R("C")->ScreenRect(), {550, 950}, {830, 970}, "C after B hid");
}

TEST_F(UiFixture, VerticalLayoutWithContentSizeFitterGrowsWithItsChildren) {
    SceneObject* canvas = Canvas_();
    // A list hanging from the top centre, 400 wide, as tall as its content.
    RectTransform* list = Rect("List", canvas, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {400, 0});
    auto* v = list->gameObject().AddComponent<VerticalLayoutGroup>();
    v->padding = {0, 0, 10, 10};
    v->spacing = 5;
    // With both sizes controlled, the 10 x 10 given to the rows below does not count: heights come
    // from the LayoutElement or the text, and the first row spans the list's full 400 units.
    v->childControlWidth = v->childControlHeight = true;
    v->childForceExpandHeight = false;
    // The fitter sets the list's height to what the group prefers. The pivot at the top holds the
    // upper edge at 1920, so the list grows downwards and the first row stays where it is.
    list->gameObject().AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;

    RectTransform* a = Centered("A", &list->gameObject(), {0, 0}, {10, 10});
    a->gameObject().AddComponent<LayoutElement>()->preferredHeight = 30;
    RectTransform* label = Centered("Label", &list->gameObject(), {0, 0}, {10, 10});
    auto* text = label->gameObject().AddComponent<Text>();
    text->fontSize = 40;
    text->SetText("Hi");
    RectTransform* skip = Centered("Skip", &list->gameObject(), {0, 0}, {77, 77});
    // Takes the child out of both the height sum and the placement; otherwise its row and one more
    // gap would make the list taller than expected below.
    skip->gameObject().AddComponent<LayoutElement>()->ignoreLayout = true;
    engine.Step(1);

    const float lineHeight = 48;  // 1.2 x 40 with the built-in text estimate
    // Padding 10, row 30, gap 5, one text line of 48 and padding 10 make 103. The label's top edge
    // is therefore 45 below the list's top.
    EXPECT_NEAR(list->rect().height(), 10 + 30 + 5 + lineHeight + 10, 1e-3f);
    ExpectRect(a->ScreenRect(), {340, 1920 - 40}, {740, 1910}, "first row");
    EXPECT_NEAR(label->ScreenRect().max.y, 1920 - 45, 1e-3f);
    EXPECT_NEAR(skip->rect().width(), 77, 1e-3f) << "an ignored child keeps its own size";

    // A second line makes the label, and so the list, taller.
    text->SetText("Hi\n<b>there</b>");
    engine.Step(1);
    EXPECT_NEAR(list->rect().height(), 10 + 30 + 5 + 2 * lineHeight + 10, 1e-3f);

    // A plain field write shows at once through an immediate rebuild.
    v->spacing = 25;
    // Writing spacing goes through no setter, so a layout pass has to read the new value. The
    // forced rebuild runs one without a step, and the height goes from 151 to 171.
    Ui::ForceRebuildLayoutImmediate(*list);
    EXPECT_NEAR(list->rect().height(), 10 + 30 + 25 + 2 * lineHeight + 10, 1e-3f);
}

// Runs a table of grid settings with five cells each. Columns are 110 units apart and rows 60.
// With three columns, cell 4 is in row 1, column 1: it starts at x 110, its top is 60 below the
// screen's top, and two rows make the grid 50 + 10 + 50 = 110 high. With two columns the same cell
// is in row 2, column 0, and the height is 170.
TEST_F(UiFixture, GridPlacesCellsByConstraintAndCorner) {
    struct Case {
        GridLayoutGroup::Constraint constraint;
        int count;
        GridLayoutGroup::Corner corner;
        int probe;        // child index checked
        Vec2 min, max;    // its screen rect
        float fitHeight;  // grid height with a vertical fitter
    };
    // The grid sits at the screen's top-left corner, 320 wide; cells 100 x 50 with 10 spacing.
    const Case cases[] = {
        {GridLayoutGroup::Constraint::FixedColumnCount,
         3,
         GridLayoutGroup::Corner::UpperLeft,
         4,
         {110, 1920 - 110},
         {210, 1920 - 60},
         110},
        {GridLayoutGroup::Constraint::FixedColumnCount,
         2,
         GridLayoutGroup::Corner::UpperLeft,
         4,
         {0, 1920 - 170},
         {100, 1920 - 120},
         170},
        {GridLayoutGroup::Constraint::FixedRowCount,
         1,
         GridLayoutGroup::Corner::UpperLeft,
         2,
         {220, 1920 - 50},
         {320, 1920},
         50},
        {GridLayoutGroup::Constraint::FixedColumnCount,
         3,
         GridLayoutGroup::Corner::UpperRight,
         0,
         {220, 1920 - 50},
         {320, 1920},
         110},
        {GridLayoutGroup::Constraint::Flexible,
         3,
         GridLayoutGroup::Corner::UpperLeft,
         3,
         {0, 1920 - 110},
         {100, 1920 - 60},
         110},
    };
    for (const Case& c : cases) {
        // The cases reuse the same object names, so the previous widgets must go before new ones
        // are built. Pointers taken from the old scene must not be used after this.
        engine.scene().Clear();
        SceneObject* canvas = Canvas_();
        RectTransform* grid = Rect("Grid", canvas, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {320, 400});
        auto* g = grid->gameObject().AddComponent<GridLayoutGroup>();
        g->cellSize = {100, 50};
        g->spacing = {10, 10};
        // One fixed row puts the five cells side by side although the grid is only 320 wide, so
        // cell 2 starts at x 220 and the height is 50. Flexible fits the columns to the width: 3 x
        // 100 + 2 x 10 = 320 holds three, so cell 3 opens the second row.
        g->constraint = c.constraint;
        g->constraintCount = c.count;
        // Starting at the upper right mirrors the columns: cell 0 takes the third one, x 220 to
        // 320, while the height stays the same.
        g->startCorner = c.corner;
        grid->gameObject().AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        std::vector<RectTransform*> cells;
        // The cells share one name, so they are reached through this list instead of a lookup.
        // Their size of 1 x 1 must be replaced by cellSize.
        for (int i = 0; i < 5; ++i) cells.push_back(Centered("Cell", &grid->gameObject(), {0, 0}, {1, 1}));
        engine.Step(1);
        const std::string what =
            "constraint " + std::to_string(int(c.constraint)) + " count " + std::to_string(c.count);
        ExpectRect(cells[size_t(c.probe)]->ScreenRect(), c.min, c.max, what.c_str());
        EXPECT_NEAR(grid->rect().height(), c.fitHeight, 1e-3f) << what;
    }
}

TEST_F(UiFixture, LayoutRunsOnlyWhenSomethingChanged) {
    SceneObject* canvas = Canvas_();
    RectTransform* list = Centered("List", canvas, {0, 0}, {400, 400});
    list->gameObject().AddComponent<VerticalLayoutGroup>();
    RectTransform* label = Centered("Label", &list->gameObject(), {0, 0}, {100, 100});
    auto* text = label->gameObject().AddComponent<Text>();
    text->SetText("100");
    // Lets the passes caused by building the widgets finish before the counter is read.
    engine.Step(2);
    UiSystem& ui = Ui::System();
    const uint64_t passes = ui.layoutPasses();
    engine.Step(30);
    text->SetText("200");  // same size: nothing to lay out
    // Moving a child by its anchored position must not wake the group either. The counter is
    // compared after both writes and 35 frames in all.
    label->SetAnchoredPosition({3, 3});
    engine.Step(5);
    EXPECT_EQ(ui.layoutPasses(), passes);

    // Five characters instead of three change the text's preferred size, and that costs exactly
    // one pass.
    text->SetText("20000");
    engine.Step(1);
    EXPECT_EQ(ui.layoutPasses(), passes + 1);
    label->transform().SetParent(&canvas->transform(), false);  // re-parenting is noticed too
    engine.Step(1);
    EXPECT_EQ(ui.layoutPasses(), passes + 2);
}

// ---------------------------------------------------------------------------------------------
namespace {
// Reference screen, so canvas units are pixels and the canvas centre is (540, 960).
const char* kHitScene = R"({"objects": [
  {"name": "TopCanvas", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
    {"name": "Popup", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [200, 200]}, {"type": "UiImage"}]}]},
  {"name": "Main", "components": [{"type": "Canvas"}], "children": [
    {"name": "Back", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "UiImage"}]},
    {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]}, {"type": "UiImage"}], "children": [
      {"name": "Inner", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "UiImage"}]}]},
    {"name": "Over", "components": [{"type": "RectTransform", "anchoredPosition": [150, 0], "sizeDelta": [200, 200]}, {"type": "UiImage"}]},
    {"name": "NoRay", "components": [{"type": "RectTransform", "anchoredPosition": [-150, 0], "sizeDelta": [200, 200]}, {"type": "UiImage", "raycastTarget": false}]},
    {"name": "Hidden", "active": false, "components": [{"type": "RectTransform", "anchoredPosition": [0, -500], "sizeDelta": [200, 200]}, {"type": "UiImage"}]},
    {"name": "Ghost", "components": [{"type": "RectTransform", "anchoredPosition": [0, 500], "sizeDelta": [200, 200]}, {"type": "CanvasGroup", "blocksRaycasts": false}], "children": [
      {"name": "GhostChild", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "UiImage"}]}]},
    {"name": "Mask", "components": [{"type": "RectTransform", "anchoredPosition": [0, -800], "sizeDelta": [100, 100]}, {"type": "RectMask"}], "children": [
      {"name": "Masked", "components": [{"type": "RectTransform", "sizeDelta": [400, 100]}, {"type": "UiImage"}]}]},
    {"name": "Zero", "scale": 0, "components": [{"type": "RectTransform", "anchoredPosition": [-400, 700], "sizeDelta": [200, 200]}, {"type": "UiImage"}]},
    {"name": "UnderPopup", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [200, 200]}, {"type": "UiImage"}]}]}]})";
}  // namespace

// Probes overlapping widgets at points where a single rule decides the winner. Canvas sort order
// comes first, then the hierarchy, with children and later siblings on top. A widget that is
// inactive, clipped, scaled to nothing or closed to raycasts is passed over and the next one below
// it is found.
TEST_F(UiFixture, HitTestingTakesTheTopMostTargetAndHonoursBlockingAndMasks) {
    ASSERT_TRUE(engine.LoadSceneText(kHitScene, "hit.json"));
    engine.Step(1);
    // Authored positions are offsets from (540, 960). Over is centred at (690, 960) and 200 wide,
    // so it covers x 590 to 790 and takes the point at 700. Masked reaches x 740, but its mask
    // ends at 590, so (700, 160) falls through to Back.
    struct Case {
        Vec2 point;
        const char* hit;
    } cases[] = {
        {{540, 960}, "Inner"},   // a child is above its parent
        {{700, 960}, "Over"},    // a later sibling is above an earlier one
        {{400, 960}, "Panel"},   // not a raycast target: the panel below takes it
        {{540, 460}, "Back"},    // inactive
        {{540, 1460}, "Back"},   // under a group that lets pointers through
        {{540, 160}, "Masked"},  // inside the mask
        {{700, 160}, "Back"},    // the masked image reaches here, but the mask clips it
        {{140, 1660}, "Back"},   // scaled to nothing
        {{540, 1260}, "Popup"},  // a higher canvas sort order beats hierarchy order
        {{5, 5}, "Back"},
    };
    for (const Case& c : cases) {
        Graphic* g = Ui::Raycast(c.point);
        // Fatal, because the next check reads the hit object.
        ASSERT_NE(g, nullptr) << c.hit;
        EXPECT_EQ(g->gameObject().name, c.hit) << "at " << c.point.x << ", " << c.point.y;
    }
    std::vector<Graphic*> all;
    Ui::System().RaycastAll({540, 960}, all);
    // The full list runs from the top down. Over begins at x 590 and NoRay ends at 490, so neither
    // of them covers x 540.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->gameObject().name, "Inner");
    EXPECT_EQ(all[1]->gameObject().name, "Panel");
    EXPECT_EQ(all[2]->gameObject().name, "Back");
}

// ---------------------------------------------------------------------------------------------
namespace {
// The bound arguments 3, 100, 1000 and 10000 differ in magnitude, so the sum in Desk shows which
// button fired. Off lies exactly over Under and is the later sibling, so it is hit first. Grouped
// is not disabled itself but sits in a group that is. There is no background image, so a press on
// empty space hits nothing.
const char* kButtonScene = R"({"objects": [
  {"name": "Desk", "components": [{"type": "Desk"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Buy", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [300, 120]},
                                   {"type": "UiImage"},
                                   {"type": "Button", "onClick": {"target": "Desk", "call": "Bump", "arg": 3}}],
     "children": [{"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [200, 60]}, {"type": "Text", "text": "Buy"}]}]},
    {"name": "Under", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [300, 120]},
                                     {"type": "UiImage"}, {"type": "Button", "onClick": {"target": "Desk", "call": "Bump", "arg": 100}}]},
    {"name": "Off", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [300, 120]},
                                   {"type": "UiImage"}, {"type": "Button", "interactable": false, "onClick": {"target": "Desk", "call": "Bump", "arg": 1000}}]},
    {"name": "Group", "components": [{"type": "RectTransform", "anchoredPosition": [0, 600], "sizeDelta": [300, 120]}, {"type": "CanvasGroup", "interactable": false}],
     "children": [{"name": "Grouped", "components": [{"type": "RectTransform", "sizeDelta": [300, 120]}, {"type": "UiImage"},
                                                    {"type": "Button", "onClick": {"target": "Desk", "call": "Bump", "arg": 10000}}]}]}]}]})";
}  // namespace

TEST_F(UiFixture, ButtonBoundInTheSceneIsClickedThroughInputState) {
    ASSERT_TRUE(engine.LoadSceneText(kButtonScene, "buttons.json"));
    engine.Step(1);
    Desk* desk = engine.scene().FindFirst<Desk>();
    auto* buy = engine.scene().Find("Buy")->GetComponent<Button>();
    int presses = 0, releases = 0, seenBumps = -1;
    buy->onPress.AddListener([&] { ++presses; });
    buy->onRelease.AddListener([&] { ++releases; });
    // Records the total at the moment the listener runs: 3 means the bound call was already made,
    // 0 would mean that the listener came first.
    buy->AddListener([&] { seenBumps = desk->bumps; });
    const Vec2 centre = Xy(buy->GetComponent<RectTransform>()->WorldCenter());
    const Vec2 label = R("Label")->ScreenRect().center();  // on the text inside the button

    Tap(centre);
    EXPECT_EQ(desk->bumps, 3);
    EXPECT_EQ(seenBumps, 3) << "the bound method runs before the code listeners";
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);

    Tap(label + Vec2(1, 0));
    EXPECT_EQ(desk->bumps, 6) << "a hit on a child widget reaches the button";

    // Press on the button, release elsewhere: released, but no click.
    Input::PointerDown(0, centre);
    engine.Step(1);
    // The new point is at y 1060. Buy ends at 720 and the two buttons above start at 1200, so the
    // release lands on none of them.
    Input::PointerMove(0, centre + Vec2(0, 400));
    engine.Step(1);
    Input::PointerUp(0, centre + Vec2(0, 400));
    engine.Step(1);
    EXPECT_EQ(desk->bumps, 6);
    // Two taps and this release make 3: the button that took the press is told of the release
    // wherever the pointer has gone.
    EXPECT_EQ(releases, 3);

    // Press elsewhere, release on the button: no click either.
    Input::PointerDown(0, {5, 5});
    engine.Step(1);
    Input::PointerUp(0, centre);
    engine.Step(1);
    EXPECT_EQ(desk->bumps, 6);

    // A press and release across several frames is a click.
    Input::PointerDown(3, centre);
    engine.Step(3);
    // Pointer id 3 shows that clicks are not tied to pointer 0, and the shift of 2 pixels that a
    // slight movement during the press still leaves it a click.
    Input::PointerUp(3, centre + Vec2(2, 2));
    engine.Step(1);
    EXPECT_EQ(desk->bumps, 9);

    buy->gameObject().SetActive(false);
    Tap(centre);
    EXPECT_EQ(desk->bumps, 9) << "inactive buttons are not hit";
    EXPECT_FALSE(Ui::Click(*buy));
}

// A disabled button still takes the hit, so a press on it neither runs its own binding nor reaches
// the enabled button underneath. A total of 100 would mean that Under had been clicked.
TEST_F(UiFixture, NonInteractableButtonsNeitherFireNorLetThePressThrough) {
    ASSERT_TRUE(engine.LoadSceneText(kButtonScene, "buttons.json"));
    engine.Step(1);
    Desk* desk = engine.scene().FindFirst<Desk>();
    auto* off = engine.scene().Find("Off")->GetComponent<Button>();
    auto* grouped = engine.scene().Find("Grouped")->GetComponent<Button>();
    int presses = 0;
    off->onPress.AddListener([&] { ++presses; });

    Tap(R("Off")->ScreenRect().center());      // covers "Under"
    Tap(R("Grouped")->ScreenRect().center());  // its group switches interaction off
    EXPECT_EQ(desk->bumps, 0);
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(Ui::Click(*off));
    // The scene does not switch off this button's own flag; the answer comes from the CanvasGroup
    // on its parent.
    EXPECT_FALSE(grouped->IsInteractable());

    // A plain field write is enough for the next tap. The total becomes exactly 1000, so Under
    // still receives nothing.
    off->interactable = true;
    Tap(R("Off")->ScreenRect().center());
    EXPECT_EQ(desk->bumps, 1000);
    EXPECT_EQ(presses, 1);
}

TEST_F(UiFixture, ListenersMayClearTheirOwnListWhileItRuns) {
    ASSERT_TRUE(engine.LoadSceneText(kButtonScene, "buttons.json"));
    engine.Step(1);
    auto* buy = engine.scene().Find("Buy")->GetComponent<Button>();
    int first = 0, second = 0;
    buy->AddListener([&] {
        ++first;
        // Clearing the list takes effect within the running click: the second listener comes later
        // in the same list and would otherwise run once before it was gone.
        buy->RemoveAllListeners();
    });
    buy->AddListener([&] { ++second; });
    EXPECT_TRUE(Ui::Click(*buy));
    EXPECT_TRUE(Ui::Click(*buy));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(engine.scene().FindFirst<Desk>()->bumps, 6) << "the bound method is not a listener";

    // A copy (a template instance) keeps the binding but not the code listeners.
    buy->AddListener([&] { ++second; });
    // The listener just added captures second by reference, so a copied listener would raise the
    // same counter. It stays 0, while the copied binding adds another 3 to the 6 already there.
    SceneObject* copy = engine.scene().Instantiate(buy->gameObject());
    EXPECT_TRUE(Ui::Click(*copy->GetComponent<Button>()));
    EXPECT_EQ(second, 0);
    EXPECT_EQ(engine.scene().FindFirst<Desk>()->bumps, 9);
}

// ---------------------------------------------------------------------------------------------
namespace {
// A 400 x 400 viewport with a list of ten 100-high buttons, 1000 high in all.
const char* kScrollScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "View", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]}, {"type": "UiImage"}, {"type": "RectMask"},
                                    {"type": "ScrollRect", "content": "Content", "horizontal": false}], "children": [
      {"name": "Content", "components": [
         {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 0]},
         {"type": "VerticalLayoutGroup", "childControlWidth": true, "childControlHeight": true, "childForceExpandHeight": false},
         {"type": "ContentSizeFitter", "verticalFit": 2}],
       "children": [
         {"name": "I0", "prefab": "Item"}, {"name": "I1", "prefab": "Item"}, {"name": "I2", "prefab": "Item"},
         {"name": "I3", "prefab": "Item"}, {"name": "I4", "prefab": "Item"}, {"name": "I5", "prefab": "Item"},
         {"name": "I6", "prefab": "Item"}, {"name": "I7", "prefab": "Item"}, {"name": "I8", "prefab": "Item"},
         {"name": "I9", "prefab": "Item"}]}]}]}],
  "templates": [{"name": "Item", "components": [{"type": "RectTransform"}, {"type": "LayoutElement", "preferredHeight": 100},
                                                {"type": "UiImage"}, {"type": "Button"}]}]})";
}  // namespace

// A list of 1000 units in a viewport of 400 leaves 600 to scroll. The normalized position is 1 at
// the top and 0 at the bottom, so it equals 1 - offset / 600.
TEST_F(UiFixture, ScrollViewDragsItsContentWithinBoundsAndADragIsNoClick) {
    ASSERT_TRUE(engine.LoadSceneText(kScrollScene, "scroll.json"));
    engine.Step(1);
    auto* scroll = engine.scene().Find("View")->GetComponent<ScrollRect>();
    RectTransform* content = R("Content");
    int clicks = 0;
    std::vector<Button*> buttons;
    engine.scene().FindAll(buttons);
    for (Button* b : buttons) b->AddListener([&] { ++clicks; });
    EXPECT_NEAR(content->rect().height(), 1000, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4f) << "a top-anchored list starts at its top";

    // The view spans y 760..1160. Drag up by 150 px starting on the first item.
    const Vec2 start{540, 1110};
    Input::PointerDown(0, start);
    engine.Step(1);
    for (int i = 1; i <= 3; ++i) {
        Input::PointerMove(0, start + Vec2(0, 50.f * float(i)));
        engine.Step(1);
    }
    Input::PointerUp(0, start + Vec2(0, 150));
    engine.Step(1);
    EXPECT_EQ(clicks, 0) << "a drag takes the press away from the button";
    // The content follows the full 150 pixels, counted from the press point, and 1 - 150 / 600 =
    // 0.75.
    EXPECT_NEAR(content->anchoredPosition().y, 150, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.75f, 1e-4f);

    // Dragging far past the end stops at the bottom.
    Input::PointerDown(0, start);
    engine.Step(1);
    Input::PointerMove(0, start + Vec2(0, 2000));
    engine.Step(1);
    Input::PointerUp(0, start + Vec2(0, 2000));
    engine.Step(1);
    // An unbounded drag would have reached 2150; the offset stops at 1000 - 400 = 600.
    EXPECT_NEAR(content->anchoredPosition().y, 600, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4f);

    // Now item 9 is at the bottom of the view and item 0 is scrolled out above it.
    Tap(R("I9")->ScreenRect().center());
    EXPECT_EQ(clicks, 1);
    // The content's top is now at 1160 + 600 = 1760, so item 0 is centred at 1710, outside the
    // viewport, while item 9 fills y 760 to 860.
    const Vec2 hiddenItem = R("I0")->ScreenRect().center();
    EXPECT_GT(hiddenItem.y, 1160.f);
    Tap(hiddenItem);
    EXPECT_EQ(clicks, 1) << "items outside the viewport are masked";

    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3f);
}

// ---------------------------------------------------------------------------------------------
TEST(UiRichText, ParsesTheTagSubsetAndLeavesEverythingElseLiteral) {
    // The value half is what #11223380 must give: six digits for the colour and a last pair for
    // the alpha, 0x80 / 255, or about 0.5.
    const Color red{1, 0, 0, 1}, half{0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0x80 / 255.f};
    // One expected stretch of text in a single style. A false hasColor and a size of 0 mean that
    // no tag set them.
    struct Run {
        const char* text;
        bool hasColor;
        Color color;
        bool bold;
        float size;
    };
    struct Case {
        const char* source;
        const char* plain;
        std::vector<Run> runs;
    };
    // The table fixes the parser's rules: a tag that is unknown, malformed or closes nothing stays
    // in the text as written, an opening tag without its partner applies to the end, and an empty
    // pair leaves no run. In "<<b>x" the first bracket is literal and the second starts a tag,
    // which gives "<x" in two runs.
    const Case cases[] = {
        {"plain", "plain", {{"plain", false, {}, false, 0}}},
        {"a<b>b</b>c", "abc", {{"a", false, {}, false, 0}, {"b", false, {}, true, 0}, {"c", false, {}, false, 0}}},
        {"<color=#FF0000>x</color>y", "xy", {{"x", true, red, false, 0}, {"y", false, {}, false, 0}}},
        {"<color=#112233 80>x", "<color=#112233 80>x", {{"<color=#112233 80>x", false, {}, false, 0}}},
        {"<color=#11223380>x</color>", "x", {{"x", true, half, false, 0}}},
        {"<color=red><b>x</b></color>", "x", {{"x", true, red, true, 0}}},
        {"<color=\"RED\">x", "x", {{"x", true, red, false, 0}}},  // quoted, any case; left open
        {"<size=48>$12</size>", "$12", {{"$12", false, {}, false, 48}}},
        {"<b>open", "open", {{"open", false, {}, true, 0}}},
        {"<i>x</i>", "<i>x</i>", {{"<i>x</i>", false, {}, false, 0}}},
        {"</b>x", "</b>x", {{"</b>x", false, {}, false, 0}}},
        {"<color=nope>x", "<color=nope>x", {{"<color=nope>x", false, {}, false, 0}}},
        {"<color=#GG0000>x", "<color=#GG0000>x", {{"<color=#GG0000>x", false, {}, false, 0}}},
        {"<size=-3>x", "<size=-3>x", {{"<size=-3>x", false, {}, false, 0}}},
        {"<size=12px>x", "<size=12px>x", {{"<size=12px>x", false, {}, false, 0}}},
        {"a < b <b>c", "a < b c", {{"a < b ", false, {}, false, 0}, {"c", false, {}, true, 0}}},
        {"<<b>x", "<x", {{"<", false, {}, false, 0}, {"x", false, {}, true, 0}}},
        {"x<b", "x<b", {{"x<b", false, {}, false, 0}}},
        {"<b></b>", "", {}},
        {"", "", {}},
    };
    // These outputs are reused from case to case, so the parser has to replace what they held;
    // leftovers would show up in the empty cases at the end.
    std::string plain;
    std::vector<TextRun> runs;
    for (const Case& c : cases) {
        ParseRichText(c.source, true, plain, runs);
        EXPECT_EQ(plain, c.plain) << c.source;
        // Fatal, since the loop indexes the expected runs by the parsed count.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.source;
        for (size_t i = 0; i < runs.size(); ++i) {
            const TextRun& r = runs[i];
            // The offsets refer to the plain text, not the source: in "a<b>b</b>c" the bold run
            // begins at 1, although its letter is at 4 in the source.
            EXPECT_EQ(plain.substr(r.begin, r.length), c.runs[i].text) << c.source;
            EXPECT_EQ(r.hasColor, c.runs[i].hasColor) << c.source;
            if (r.hasColor) {
                EXPECT_EQ(r.color, c.runs[i].color) << c.source;
            }
            EXPECT_EQ(r.bold, c.runs[i].bold) << c.source;
            EXPECT_EQ(r.size, c.runs[i].size) << c.source;
        }
    }
    ParseRichText("<b>x</b>", false, plain, runs);
    EXPECT_EQ(plain, "<b>x</b>") << "rich text off keeps the tags";
}

// A run's own colour replaces the label's, but the label's alpha still multiplies in: green with
// alpha 1 x 0.5 gives 0.5. Without this, tagged words would stay solid while the rest of the label
// fades.
TEST_F(UiFixture, TextRunsFadeWithTheLabel) {
    SceneObject* canvas = Canvas_();
    auto* text = Centered("T", canvas, {0, 0}, {100, 100})->gameObject().AddComponent<Text>();
    text->SetText("<color=#00FF00>$</color>5");
    text->color = {1, 1, 1, 0.5f};
    ASSERT_EQ(text->runs().size(), 2u);
    EXPECT_EQ(text->RunColor(text->runs()[0]), Color(0, 1, 0, 0.5f));
    EXPECT_EQ(text->RunColor(text->runs()[1]), Color(1, 1, 1, 0.5f));
    // The flag changes after SetText, so the plain text has to follow it on the next read and not
    // stay as first parsed.
    text->richText = false;
    EXPECT_EQ(text->plainText(), "<color=#00FF00>$</color>5");
}

// Turns a fill of 0.25 into the part of the image to draw. Linear methods cut the unit square from
// one side: origin 0 keeps 0 to 0.25, origin 1 keeps 0.75 to 1. Radial ones keep the whole square
// and add an arc of 0.25 x 360 = 90 degrees, negative when clockwise.
TEST(UiImageFill, FilledImagesShowTheirFraction) {
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        FillGeometry want;
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0, true, {false, {0, 0}, {0.25f, 1}}},
        {FillMethod::Horizontal, 1, true, {false, {0.75f, 0}, {1, 1}}},
        {FillMethod::Vertical, 0, true, {false, {0, 0}, {1, 0.25f}}},
        {FillMethod::Vertical, 1, true, {false, {0, 0.75f}, {1, 1}}},
        {FillMethod::Radial360, 2, true, {true, {0, 0}, {1, 1}, 90, -90}},
        {FillMethod::Radial360, 0, false, {true, {0, 0}, {1, 1}, -90, 90}},
    };
    UiImage img;
    img.imageType = ImageType::Filled;
    img.fillAmount = 0.25f;
    for (const Case& c : cases) {
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        img.fillClockwise = c.clockwise;
        const FillGeometry g = img.Fill();
        EXPECT_EQ(g.radial, c.want.radial);
        EXPECT_EQ(g.uvMin, c.want.uvMin) << int(c.method) << " origin " << c.origin;
        EXPECT_EQ(g.uvMax, c.want.uvMax) << int(c.method) << " origin " << c.origin;
        if (g.radial) {
            EXPECT_FLOAT_EQ(g.startDegrees, c.want.startDegrees);
            EXPECT_FLOAT_EQ(g.sweepDegrees, c.want.sweepDegrees);
        }
    }
    img.fillAmount = 7;  // out of range reads as full
    img.fillMethod = FillMethod::Horizontal;
    img.fillOrigin = 0;
    EXPECT_EQ(img.Fill().uvMax.x, 1.f);
}

// ---------------------------------------------------------------------------------------------
TEST_F(UiFixture, AnimationClipsPlayByNameWithAKnownLength) {
    // The scale keys of Open are listed backwards, 0.4 before 0, so the results below depend on
    // the keys being played in time order. Slide states a length of 1 although its last key is at
    // 0.5.
    const char* scene = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "CanvasGroup"},
        {"type": "UiAnimation", "clip": "Open", "unscaledTime": true, "clips": [
          {"name": "Open", "scale": [{"time": 0.4, "value": 1}, {"time": 0, "value": 0}], "alpha": [{"time": 0, "value": 0}, {"time": 0.2, "value": 1}]},
          {"name": "Slide", "length": 1, "anchoredPosition": [{"time": 0, "value": [0, 0]}, {"time": 0.5, "value": [100, 50]}]}]}]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(scene, "anim.json"));
    auto* anim = engine.scene().Find("Panel")->GetComponent<UiAnimation>();
    Transform& t = anim->transform();
    EXPECT_FLOAT_EQ(anim->Length("Open"), 0.4f) << "the last key's time";
    EXPECT_FLOAT_EQ(anim->Length("Slide"), 1.f) << "an authored length";
    EXPECT_FLOAT_EQ(anim->Length("Missing"), 0.f);
    EXPECT_TRUE(anim->IsPlaying("Open")) << "plays its clip when it becomes active";
    // No step has run yet: the first key is applied as the clip starts, so the panel does not
    // appear at full size for a frame.
    EXPECT_FLOAT_EQ(t.localScale().x, 0.f);

    Time::SetTimeScale(0);  // a paused game: the clip runs on real time
    engine.Step(6, 0.05f);
    // Six steps of 0.05 s make 0.3 s, and 0.3 / 0.4 = 0.75. On the scaled clock the value would
    // still be 0. The alpha track ends at 0.2 s and has already reached 1.
    EXPECT_NEAR(t.localScale().x, 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(anim->GetComponent<CanvasGroup>()->alpha, 1.f);
    engine.Step(4, 0.05f);
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_FLOAT_EQ(t.localScale().x, 1.f) << "holds the last key";
    // The time scale is static, so a 0 left here would stop scaled time for whatever runs next.
    Time::SetTimeScale(1);

    EXPECT_FALSE(anim->Play("Missing"));
    ASSERT_TRUE(anim->Play("Slide"));
    // At 0.75 s the clip is past its last key but short of its length, so the position holds while
    // it still counts as playing. Six more steps reach 1.05 s and end it.
    engine.Step(15, 0.05f);
    const Vec2 p = anim->GetComponent<RectTransform>()->anchoredPosition();
    EXPECT_NEAR(p.x, 100, 1e-3f);
    EXPECT_NEAR(p.y, 50, 1e-3f);
    EXPECT_TRUE(anim->IsPlaying()) << "runs to its authored length";
    engine.Step(6, 0.05f);
    EXPECT_FALSE(anim->IsPlaying());
}

// ---------------------------------------------------------------------------------------------
TEST_F(UiFixture, OddAuthoredValuesFallBackSafelyAndWrongTypesAreReported) {
    // These fields have the right JSON type but include values outside their range, such as
    // constraint 9 or font size -5. The load accepts them, and the checks below show what they
    // turn into.
    const char* odd =
        R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [0, 0]}], "children": [
      {"name": "Grid", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]},
                                      {"type": "GridLayoutGroup", "constraint": 9, "constraintCount": -2, "startCorner": 12, "childAlignment": 42},
                                      {"type": "ContentSizeFitter", "verticalFit": 5}], "children": [
        {"name": "Cell", "components": [{"type": "RectTransform"}, {"type": "UiImage", "imageType": 7, "fillMethod": 3, "fillAmount": 9},
                                        {"type": "Text", "fontSize": -5, "alignment": 99, "text": "<size=99999>x</color>"}]}]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(odd, "odd.json"));
    engine.Step(2);
    auto* grid = engine.scene().Find("Grid")->GetComponent<GridLayoutGroup>();
    EXPECT_EQ(grid->constraint, GridLayoutGroup::Constraint::Flexible);
    EXPECT_EQ(grid->constraintCount, 1);
    EXPECT_EQ(grid->childAlignment, TextAnchor::UpperLeft);
    EXPECT_EQ(engine.scene().Find("Cell")->GetComponent<Text>()->fontSize, 1);
    EXPECT_EQ(engine.scene().Find("Cell")->GetComponent<UiImage>()->Fill().uvMax, Vec2(1, 1));
    EXPECT_EQ(engine.scene().Find("Canvas")->GetComponent<Canvas>()->scaleFactor(), 1.f)
        << "a zero reference reads as the default";
    EXPECT_NEAR(R("Cell")->ScreenRect().width(), 100, 1e-3f);
    EXPECT_NE(Ui::Raycast(R("Cell")->ScreenRect().center()), nullptr);

    const char* wrong = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "W", "components": [{"type": "RectTransform", "anchorMin": "left"}]}]}]})";
    // A value of the wrong type is treated differently: the load fails and its message names the
    // field, so that the author can find it.
    LoadResult r = engine.LoadSceneText(wrong, "wrong.json");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("anchorMin"), std::string::npos) << r.error;
}

// ---------------------------------------------------------------------------------------------
TEST_F(UiFixture, WidgetTweensReadTheirStartWhenTheyBeginAndDieWithTheWidget) {
    SceneObject* canvas = Canvas_();
    RectTransform* r = Centered("W", canvas, {0, 0}, {100, 100});
    auto* img = r->gameObject().AddComponent<UiImage>();
    auto* label = Centered("L", canvas, {0, 0}, {100, 100})->gameObject().AddComponent<Text>();
    auto* group = canvas->AddComponent<CanvasGroup>();
    img->fillAmount = 0.2f;
    label->color = {0.2f, 0.4f, 0.6f, 1};
    engine.Step(1);

    // Waits 0.5 s, so after the 1 s run below it is half done: from -100, half of the 200 units
    // leads to 0. A start read on creation, when the widget was at 0, would give 50 instead.
    UiTweens::AnchorPos(*r, {100, 0}, 1).Ease(Ease::Linear).Delay(0.5f);
    UiTweens::Fill(*img, 0.6f, 1).Ease(Ease::Linear);
    UiTweens::Fade(*label, 0, 1).Ease(Ease::Linear);
    UiTweens::Fade(*group, 0.5f, 1).Ease(Ease::Linear);
    r->SetAnchoredPosition({-100, 0});  // before the delay ends: the tween starts from here
    engine.RunFor(1.0);
    EXPECT_NEAR(r->anchoredPosition().x, 0, 0.5f) << "halfway from -100 to 100";
    EXPECT_FLOAT_EQ(img->fillAmount, 0.6f);
    EXPECT_EQ(label->color, Color(0.2f, 0.4f, 0.6f, 0)) << "a fade keeps the colour";
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    // Only the CanvasGroup above the label counts here, which gives 0.5 although the label's own
    // colour has alpha 0.
    EXPECT_FLOAT_EQ(Ui::EffectiveAlpha(label->gameObject()), 0.5f);

    Tweens::Get().Kill(&r->gameObject());  // the object's key stops its UI tweens too
    const float stopped = r->anchoredPosition().x;
    // The tween had 0.5 s left and would move about 60 units in this time, at 200 units a second.
    engine.RunFor(0.3);
    EXPECT_FLOAT_EQ(r->anchoredPosition().x, stopped);

    UiTweens::ColorTo(*label, Color::White(), 1);
    // The tween is still running when its label goes away, so it has to be dropped before a later
    // frame could write to the destroyed widget.
    engine.scene().Destroy(&label->gameObject());
    engine.RunFor(0.5);  // dropped silently
    EXPECT_EQ(Tweens::Get().ActiveCount(), 0);
}

TEST_F(UiFixture, PopInRestartsFromZeroScale) {
    SceneObject* canvas = Canvas_();
    SceneObject* panel = &Centered("Panel", canvas, {0, 0}, {400, 400})->gameObject();
    panel->SetActive(false);
    UiTweens::PopIn(*panel, 0.4f, Ease::OutBounce);
    EXPECT_TRUE(panel->activeSelf());
    // The scale is 0 before any step, so the panel that was just activated does not flash at full
    // size.
    EXPECT_EQ(panel->transform().localScale(), Vec3(0.f));
    engine.RunFor(0.2);
    EXPECT_GT(panel->transform().localScale().x, 0.f);
    UiTweens::PopIn(*panel, 0.4f, Ease::OutBounce);  // opened again while opening
    EXPECT_EQ(panel->transform().localScale(), Vec3(0.f));
    // The first pop-in is now 0.45 s old and would have reached 1, whereas the second has done
    // 0.25 s of its 0.4 s.
    engine.RunFor(0.25);
    EXPECT_LT(panel->transform().localScale().x, 1.f) << "the first pop-in no longer runs";
    engine.RunFor(0.2);
    EXPECT_EQ(panel->transform().localScale(), Vec3(1.f));
    EXPECT_NEAR(R("Panel")->ScreenRect().width(), 400, 1e-3f);

    UiTweens::PunchPop(*panel, 0.2f, 0.3f);
    engine.RunFor(0.03);  // between two zero crossings of the punch
    EXPECT_NE(panel->transform().localScale(), Vec3(1.f));
    // The total of 0.33 s exceeds the punch's 0.3 s, after which the scale must be back at exactly
    // 1, with no drift left over from the punch.
    engine.RunFor(0.3);
    EXPECT_EQ(panel->transform().localScale(), Vec3(1.f));
}

// Guards the creation of short tweens against heap use: one round may grow the storage, and the
// twenty rounds after it must run without a single allocation.
TEST_F(UiFixture, CreatingWidgetTweensAllocatesNothingOnceWarm) {
    SceneObject* canvas = Canvas_();
    RectTransform* r = Centered("W", canvas, {0, 0}, {100, 100});
    auto* img = r->gameObject().AddComponent<UiImage>();
    auto once = [&] {
        UiTweens::ColorTo(*img, Color::Black(), 0.05f);
        UiTweens::Fill(*img, 0.f, 0.05f);
        UiTweens::AnchorPos(*r, {10, 10}, 0.05f);
        engine.Step(5);
    };
    once();
    const long before = pw::AllocationCounter::Total();
    for (int i = 0; i < 20; ++i) once();
    EXPECT_EQ(pw::AllocationCounter::Total() - before, 0);
}

// ---------------------------------------------------------------------------------------------
TEST_F(UiFixture, SteadyFramesAllocateNothing) {
    ASSERT_TRUE(engine.LoadSceneText(kScrollScene, "scroll.json"));
    engine.Step(2);
    // Warm up the path once: a held pointer dragging the list every frame.
    Input::PointerDown(0, {540, 900});
    // The press falls inside the viewport, y 760 to 1160, and the moves that follow turn it into a
    // scroll drag.
    engine.Step(1);
    float y = 900;
    for (int i = 0; i < 5; ++i) {
        Input::PointerMove(0, {540, y += 1});
        engine.Step(1);
    }
    // The measured moves take y from 905 to 965. The whole drag is 65 of the 600 units that can be
    // scrolled, so it stays clear of the limit, where the content would stand still and the check
    // would prove less.
    const long before = pw::AllocationCounter::Total();
    for (int i = 0; i < 60; ++i) {
        Input::PointerMove(0, {540, y += 1});
        engine.Step(1);
    }
    EXPECT_EQ(pw::AllocationCounter::Total() - before, 0);
    // Released after the count is checked, so the work of ending a drag is not part of the
    // measurement.
    Input::PointerUp(0, {540, y});
    engine.Step(1);
}
