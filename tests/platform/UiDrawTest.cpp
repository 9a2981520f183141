/*
 * Checks what UI widgets hand to a painter, with no window or GL context. The fixture places one
 * rect on a canvas whose units equal screen pixels, and each test calls a widget's Draw directly
 * with a rect, an alpha and a greyed flag. RecordingPainter keeps the calls and triangles in
 * order, so the tests can compare areas, bounds, texture kinds, uvs and colours with numbers
 * worked out by hand. Screen and Input are reached through static calls, so the tests put back
 * what they change there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Joystick.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/Ui.h"

using namespace pw;

namespace {

// Keeps what a widget draws, as the GL UI would receive it.
struct RecordingPainter final : UiPainter {
    // Only Label fills in alpha. For "begin" and "texture" it stays 0, since transparency there
    // travels in the vertex colours.
    struct Call {
        std::string what;  // "begin", "texture" or "label"
        UiTexture::Kind kind = UiTexture::Kind::Plain;
        std::string sprite;
        float alpha = 0;
    };
    std::vector<Call> calls;
    std::vector<Vertex> vertices;  // three per triangle
    Vec2 spriteSize{0.f};

    void Begin(UiTexture t) override { calls.push_back({"begin", t.kind, std::string(t.sprite)}); }
    void SetTexture(UiTexture t) override { calls.push_back({"texture", t.kind, std::string(t.sprite)}); }
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c) override {
        vertices.insert(vertices.end(), {a, b, c});
    }
    Vec2 SpriteSize(std::string_view) override { return spriteSize; }
    void Label(const Text&, const RectTransform&, float alpha) override {
        calls.push_back({"label", UiTexture::Kind::Plain, "", alpha});
    }

    // Sums half the cross product of two edges per triangle. The absolute value makes winding
    // irrelevant, and overlapping triangles count twice, so a matching total also speaks against
    // overlap. A 40 x 20 quad gives 400 + 400 = 800.
    float Area() const {
        float area = 0;
        // Written as i + 2 < size because size() - 2 would wrap around on an empty list.
        for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
            const Vec2 u = vertices[i + 1].position - vertices[i].position,
                       v = vertices[i + 2].position - vertices[i].position;
            area += std::abs(u.x * v.y - u.y * v.x) * 0.5f;
        }
        return area;
    }
    // With no vertices this returns the 1e9 start value, so it means something only after a draw
    // that produced triangles.
    Vec2 Min() const {
        Vec2 m(1e9f);
        for (const Vertex& v : vertices) m = glm::min(m, v.position);
        return m;
    }
    Vec2 Max() const {
        Vec2 m(-1e9f);
        for (const Vertex& v : vertices) m = glm::max(m, v.position);
        return m;
    }
};

// One canvas at 1:1 over a 160 x 120 screen, with a 40 x 20 rect whose lower-left corner is at
// (20, 10) pixels.
struct UiDrawFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/ui-draw-test"}};
    RectTransform* rect = nullptr;

    void SetUp() override {
        Log::SetEcho(false);
        Screen::Set(160, 120, 96.f);
        SceneObject* canvas = engine.scene().Create({.name = "Canvas"});
        canvas->AddComponent<Canvas>()->referenceResolution = {160, 120};
        SceneObject* o = engine.scene().Create({.name = "Widget", .parent = &canvas->transform()});
        rect = o->AddComponent<RectTransform>();
        // With both anchors on the parent's lower-left corner, sizeDelta is the full size; with
        // the pivot at zero, the anchored position is the rect's own lower-left corner.
        rect->SetAnchors(Vec2(0.f), Vec2(0.f));
        rect->SetPivot(Vec2(0.f));
        rect->SetAnchoredPosition({20, 10});
        rect->SetSizeDelta({40, 20});
        engine.Step(1);
    }
    void TearDown() override { Screen::Reset(); }
};

TEST_F(UiDrawFixture, ImagesDrawTheirVisiblePartInTheirRect) {
    struct Case {
        const char* name;
        ImageType type;
        FillMethod method;
        float amount;
        float alpha;
        float wantArea;  // pixels
        Vec2 wantMin, wantMax;
    };
    // The full rect is 40 x 20 = 800 pixels. A quarter filled horizontally is 10 wide, x 20 to 30,
    // area 200; half filled vertically is 10 high, y 10 to 20, area 400. The first case keeps an
    // amount of 0.25 to show that a Simple image ignores it.
    const Case cases[] = {
        {"a whole image covers its rect", ImageType::Simple, FillMethod::Horizontal, 0.25f, 1, 800, {20, 10}, {60, 30}},
        {"a horizontal fill covers its share from the left",
         ImageType::Filled,
         FillMethod::Horizontal,
         0.25f,
         1,
         200,
         {20, 10},
         {30, 30}},
        {"a vertical fill covers its share from the bottom",
         ImageType::Filled,
         FillMethod::Vertical,
         0.5f,
         1,
         400,
         {20, 10},
         {60, 20}},
        {"a radial fill covers its share of the rect",
         ImageType::Filled,
         FillMethod::Radial360,
         0.25f,
         1,
         200,
         {20, 10},
         {60, 30}},
        {"an empty fill draws nothing", ImageType::Filled, FillMethod::Horizontal, 0, 1, 0, {}, {}},
        {"an invisible image draws nothing", ImageType::Simple, FillMethod::Horizontal, 1, 0, 0, {}, {}},
    };
    auto* img = rect->gameObject().AddComponent<UiImage>();
    img->sprite = "ui/panel.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img->imageType = c.type;
        img->fillMethod = c.method;
        img->fillOrigin = 0;
        img->fillAmount = c.amount;
        // A new painter for each case, because calls and vertices only ever accumulate.
        RecordingPainter p;
        img->Draw(p, {*rect, c.alpha, false});
        EXPECT_NEAR(p.Area(), c.wantArea, 0.5f);
        // Bounds are skipped here, as Min and Max have no vertices to work on. A lone Begin
        // without triangles is accepted.
        if (c.wantArea == 0) {
            EXPECT_TRUE(p.calls.empty() || p.calls.size() == 1) << "at most an empty graphic";
            continue;
        }
        ASSERT_EQ(p.calls.size(), 1u) << "one graphic";
        EXPECT_EQ(p.calls[0].kind, UiTexture::Kind::Sprite);
        EXPECT_EQ(p.calls[0].sprite, "ui/panel.png");
        // For a radial fill only the area is compared: the bounds of a partial sweep depend on
        // where it starts, so that case's wantMin and wantMax are not used.
        if (c.method != FillMethod::Radial360 || c.type == ImageType::Simple) {
            EXPECT_NEAR(p.Min().x, c.wantMin.x, 1e-3f);
            EXPECT_NEAR(p.Min().y, c.wantMin.y, 1e-3f);
            EXPECT_NEAR(p.Max().x, c.wantMax.x, 1e-3f);
            EXPECT_NEAR(p.Max().y, c.wantMax.y, 1e-3f);
        }
    }
}

TEST_F(UiDrawFixture, ASlicedImageIsNineQuadsAndAGreyedOneLosesItsColour) {
    auto* img = rect->gameObject().AddComponent<UiImage>();
    img->sprite = "ui/panel.png";
    img->imageType = ImageType::Sliced;
    img->sliceBorder = 4;
    img->color = {1, 0, 0, 1};
    RecordingPainter sliced;
    sliced.spriteSize = {16, 16};
    img->Draw(sliced, {*rect, 1, false});
    EXPECT_EQ(sliced.vertices.size(), 9u * 6u);
    EXPECT_NEAR(sliced.Area(), 800, 0.5f) << "the nine parts tile the rect";
    // This relies on the order of emission: the first triangle belongs to a corner part at the
    // sprite's left edge, and its second vertex lies on the inner border, at u = 4 / 16 = 0.25.
    EXPECT_NEAR(sliced.vertices[0].uv.x, 0, 1e-6f);
    EXPECT_NEAR(sliced.vertices[1].uv.x, 0.25f, 1e-6f) << "the corner is 4 of the sprite's 16 pixels";

    RecordingPainter missing;  // a sprite that cannot be loaded has no size: one stretched quad
    img->Draw(missing, {*rect, 1, false});
    EXPECT_EQ(missing.vertices.size(), 6u);

    RecordingPainter greyed;
    greyed.spriteSize = {16, 16};
    img->Draw(greyed, {*rect, 0.5f, true});
    const Vec4 c = greyed.vertices[0].color;
    EXPECT_NEAR(c.r, c.g, 0.2f) << "drained towards grey";
    EXPECT_LT(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.5f) << "the groups' alpha still applies";
}

TEST_F(UiDrawFixture, TextGoesToTheLabelAndTheJoystickShowsOnlyWhileHeld) {
    auto* text = rect->gameObject().AddComponent<Text>();
    RecordingPainter label;
    text->Draw(label, {*rect, 0.25f, true});
    ASSERT_EQ(label.calls.size(), 1u);
    EXPECT_EQ(label.calls[0].what, "label");
    EXPECT_FLOAT_EQ(label.calls[0].alpha, 0.25f);

    SceneObject* canvas = engine.scene().Find("Canvas");
    SceneObject* stickObject = engine.scene().Create({.name = "Stick", .parent = &canvas->transform()});
    auto* area = stickObject->AddComponent<RectTransform>();
    // Stretched over the whole canvas, so the press at (80, 60) lands inside the area.
    area->SetAnchors(Vec2(0.f), Vec2(1.f));
    area->SetSizeDelta(Vec2(0.f));
    auto* stick = stickObject->AddComponent<FloatingJoystick>();
    stick->radius = 10;
    // No fade, so the result does not depend on how far one has got after a single step.
    stick->fadeSeconds = 0;
    engine.Step(1);
    RecordingPainter idle;
    stick->Draw(idle, {*area, 1, false});
    EXPECT_TRUE(idle.calls.empty()) << "no pointer holds it";

    Input::PointerDown(0, {80, 60});
    engine.Step(2);
    RecordingPainter held;
    stick->Draw(held, {*area, 1, false});
    ASSERT_EQ(held.calls.size(), 2u);
    EXPECT_EQ(held.calls[0].what, "begin");
    EXPECT_EQ(held.calls[0].kind, UiTexture::Kind::Ring);
    EXPECT_EQ(held.calls[1].what, "texture");
    EXPECT_EQ(held.calls[1].kind, UiTexture::Kind::Disc);
    EXPECT_EQ(held.vertices.size(), 12u) << "the ring and the knob, a quad each";
    // The quads are as wide as the diameters: 20 x 20 = 400 for the ring and, with a knob radius
    // of 4.5, 9 x 9 = 81, together 481.
    EXPECT_NEAR(held.Area(), 20.f * 20.f + 9.f * 9.f, 0.5f) << "ring of radius 10, knob of 0.45 of it";
    // Releases the pointer so that it is not still held when a later test runs.
    Input::PointerUp(0, {80, 60});
}

}  // namespace
