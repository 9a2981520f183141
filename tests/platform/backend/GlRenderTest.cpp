#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Input.h"
#include "platform/ModelSnapshot.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/GlSnapshot.h"
#include "platform/backend/GlUi.h"
#include "platform/backend/OffscreenGl.h"
#include "platform/backend/Window.h"

using namespace pw;

namespace {
constexpr int kW = 160, kH = 120;

struct Stats {
    Color mean;
    int count = 0;
};

// Mean colour of a screen rectangle given in pixels from the bottom-left, inclusive.
Stats Region(const Image& img, int x0, int y0, int x1, int y1) {
    Stats s;
    double r = 0, g = 0, b = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x) {
            const Color c = img.GetPixel(x, img.height() - 1 - y);
            r += c.r;
            g += c.g;
            b += c.b;
            ++s.count;
        }
    if (s.count) s.mean = {float(r / s.count), float(g / s.count), float(b / s.count), 1};
    return s;
}

// A small box of pixels around a world point.
Stats Around(const Image& img, const Camera& cam, Vec3 world, int half = 2) {
    const Vec3 p = cam.WorldToScreenPoint(world);
    return Region(img, int(p.x) - half, int(p.y) - half, int(p.x) + half, int(p.y) + half);
}

float Distance(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

struct GlFixture : OffscreenGlFixture {
    const Color background{0.2f, 0.3f, 0.8f, 1};

    void SetUp() override {
        Open({.windowWidth = kW,
              .windowHeight = kH,
              .dataDir = "glrender-test",
              .cameraAt = {0, 1, -6},
              .background = background,
              .fieldOfView = 50});
    }
    void TearDown() override {
        Device::SetQualityLevel(2);  // the level a fresh process has
        OffscreenGlFixture::TearDown();
    }

    MeshRenderer* Add(const char* mesh, const char* material, Vec3 pos, Vec3 scale, Color color) {
        SceneObject* o = engine->scene().Create({.name = mesh, .localPosition = pos, .localScale = scale});
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(mesh);
        r->SetMaterials({material});
        r->material().SetColor(color);
        return r;
    }

    Image Draw() {
        EXPECT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target));
        Image img;
        EXPECT_TRUE(target.ReadPixels(img));
        return img;
    }
};
}  // namespace

TEST_F(GlFixture, ClippedPartShowsItsLowerHalfOnly) {
    // A 2-unit-tall green part standing on y = 0, cut at y = 1.
    MeshRenderer* part = Add("box", "PrintedPart", {0, 1, 0}, {1.5f, 2, 1.5f}, Color(0.1f, 0.8f, 0.2f));
    part->material().SetVector("_ClippingCentre", {0, 1, 0, 0});
    const Image img = Draw();

    const Stats lower = Around(img, *cam, {0, 0.4f, -0.75f}, 3);
    const Stats upper = Around(img, *cam, {0, 1.6f, -0.75f}, 3);
    EXPECT_GT(lower.mean.g, lower.mean.r + 0.2f) << "the lower half is drawn in the part's colour";
    EXPECT_GT(lower.mean.g, lower.mean.b);
    // Above the cut one looks through the part: the far inside faces are drawn as the bright cap,
    // never the part's green outside.
    EXPECT_LT(upper.mean.g - upper.mean.r, 0.1f) << "no green outside surface above the cut";

    // Fully revealed at y = 100, the upper half turns green too; hidden below the base, the part
    // leaves only background.
    part->material().SetVector("_ClippingCentre", {0, 100, 0, 0});
    const Image full = Draw();
    EXPECT_GT(Around(full, *cam, {0, 1.6f, -0.75f}, 3).mean.g, 0.4f);
    part->material().SetVector("_ClippingCentre", {0, -1, 0, 0});
    const Image hidden = Draw();
    EXPECT_LT(Distance(Around(hidden, *cam, {0, 0.4f, -0.75f}, 3).mean, background), 0.05f);
    EXPECT_LT(Distance(Around(hidden, *cam, {0, 1.6f, -0.75f}, 3).mean, background), 0.05f);
}

TEST_F(GlFixture, OpaqueLitTransparentAndEmissiveSurfaces) {
    MeshRenderer* red = Add("box", "Default", {-1.5f, 1, 0}, {1, 1, 1}, Color(0.9f, 0.1f, 0.1f));
    // A see-through blue pane, premultiplied the way silhouettes are set up.
    MeshRenderer* pane = Add("quad", "Silhouette", {-1.5f, 1, -1.5f}, {1.5f, 1.5f, 1}, Color(0.1f, 0.2f, 1.f, 0.5f));
    Material& pm = pane->material();
    pm.SetInt("_SrcBlend", 1);
    pm.SetInt("_DstBlend", 10);
    pm.SetInt("_ZWrite", 1);
    pm.EnableKeyword("_ALPHAPREMULTIPLY_ON");
    pm.SetRenderQueue(3000);
    // An emissive light material on the right, out of the sun.
    MeshRenderer* lamp = Add("sphere", "Light", {1.8f, 1, 0}, {1, 1, 1}, Color(0.1f, 0.1f, 0.1f));
    lamp->material().SetColor("_EmissionColor", Color(0.9f, 0.9f, 0.f));
    (void)red;
    const Image img = Draw();

    const Stats bg = Region(img, 0, kH - 6, 5, kH - 1);
    EXPECT_LT(Distance(bg.mean, background), 0.02f) << "cleared to the camera's background";

    const Stats behind = Around(img, *cam, {-1.5f, 1, -1.6f}, 2);
    // Red box seen through a half-transparent blue pane: both contribute.
    EXPECT_GT(behind.mean.r, 0.15f);
    EXPECT_GT(behind.mean.b, 0.3f);
    const Stats lampPx = Around(img, *cam, {1.8f, 1, -0.5f}, 2);
    EXPECT_GT(lampPx.mean.r, 0.7f) << "emission shows at full strength";
    EXPECT_GT(lampPx.mean.g, 0.7f);

    // Without the pane the same pixels are plainly red.
    pane->SetEnabled(false);
    const Image plain = Draw();
    const Stats redPx = Around(plain, *cam, {-1.5f, 1, -1.6f}, 2);
    EXPECT_GT(redPx.mean.r, redPx.mean.b + 0.3f);
}

TEST_F(GlFixture, TransparentSurfacesDrawBackToFront) {
    // Two half-transparent panes, green nearer the camera than red. Drawn back to front, the
    // nearer one dominates whichever order they were created in.
    auto pane = [&](float z, Color c) {
        MeshRenderer* r = Add("quad", "Glass", {0, 1, z}, {2, 2, 1}, c);
        r->material().SetRenderQueue(3000);
        return r;
    };
    pane(-2.f, Color(0, 1, 0, 0.6f));
    pane(0.f, Color(1, 0, 0, 0.6f));
    const Image img = Draw();
    const Stats s = Around(img, *cam, {0, 1, -2}, 2);
    EXPECT_GT(s.mean.g, s.mean.r) << "the near green pane is blended last";
}

TEST_F(GlFixture, CullingAndInstancedBatches) {
    // A grid of 60 identical boxes with one material, one box behind the camera.
    for (int i = 0; i < 60; ++i)
        Add("box", "Metal", {(float(i % 10) - 4.5f) * 0.8f, 0.25f, 4.f + float(i / 10)}, {0.4f, 0.4f, 0.4f},
            Color(0.6f, 0.6f, 0.6f));
    Add("box", "Metal", {0, 0, -20}, {1, 1, 1}, Color(1, 1, 1));
    renderer.settings.shadows = false;
    Draw();
    const RenderStats& s = renderer.stats();
    EXPECT_EQ(s.renderers, 60);
    EXPECT_EQ(s.culled, 1);
    EXPECT_EQ(s.instances, 60);
    EXPECT_EQ(s.batches, 1) << "identical meshes with one shader state are one instanced draw";
    EXPECT_EQ(s.drawCalls, 1);

    // Shadows add one depth pass over the casters, batched the same way.
    renderer.settings.shadows = true;
    Draw();
    EXPECT_GE(renderer.stats().shadowCasters, 60);
    EXPECT_LE(renderer.stats().drawCalls, 3);
}

TEST_F(GlFixture, ShadowsDarkenTheFloorUnderAnObject) {
    Add("plane", "Floor", {0, 0, 2}, {20, 1, 20}, Color(0.8f, 0.8f, 0.8f));
    // Light straight down: the shadow of the raised box lands right under it.
    engine->System<RenderWorld>().lightDirection = {0, -1, 0};
    Add("box", "Default", {0, 1.2f, 1}, {1, 0.3f, 1}, Color(1, 1, 1));
    cam->transform().SetPosition({0, 5, -4});
    cam->transform().LookAt({0, 0, 1});
    const Image img = Draw();
    // Beside the box, just outside its footprint, compared with the floor under its middle (seen
    // past the box's edge from this steep angle the floor under it is hidden, so compare the
    // floor just in front of the box instead, which the box still shades from straight above).
    const Stats lit = Around(img, *cam, {2.5f, 0, 1}, 2);
    const Stats shaded = Around(img, *cam, {0, 0, 0.6f}, 1);
    EXPECT_GT(lit.mean.r, shaded.mean.r + 0.15f) << "the floor under the box is in shadow";

    renderer.settings.shadows = false;
    const Image off = Draw();
    EXPECT_LT(std::abs(Around(off, *cam, {0, 0, 0.6f}, 1).mean.r - lit.mean.r), 0.05f);
}

// The quality level: the lowest draws no shadows, and draws a window's 3D view at a lower
// resolution stretched over the whole window (so hard edges come out blended); the highest
// draws them sharp.
TEST_F(GlFixture, TheLowestQualityDropsShadowsAndDrawsTheWindowsViewBelowItsResolution) {
    Add("plane", "Floor", {0, 0, 2}, {20, 1, 20}, Color(0.8f, 0.8f, 0.8f));
    engine->System<RenderWorld>().lightDirection = {0, -1, 0};
    Add("box", "Default", {0, 1.2f, 1}, {1, 0.3f, 1}, Color(1, 1, 1));
    cam->transform().SetPosition({0, 5, -4});
    cam->transform().LookAt({0, 0, 1});
    const Image high = Draw();
    Device::SetQualityLevel(0);
    const Image low = Draw();
    const float litHigh = Around(high, *cam, {2.5f, 0, 1}, 2).mean.r;
    EXPECT_GT(litHigh, Around(high, *cam, {0, 0, 0.6f}, 1).mean.r + 0.15f) << "shadowed at the highest level";
    EXPECT_LT(std::abs(Around(low, *cam, {0, 0, 0.6f}, 1).mean.r - Around(low, *cam, {2.5f, 0, 1}, 2).mean.r), 0.05f)
        << "no shadow at the lowest level";

    // A flat-coloured box in the window: pixels that are neither box nor background only come
    // from stretching a smaller view.
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{.dataDir = ::testing::TempDir() + "/glrender-test"});
    SceneObject* c = engine->scene().Create({.name = "Camera", .localPosition = {0, 1, -6}, .tag = "MainCamera"});
    cam = c->AddComponent<Camera>();
    cam->backgroundColor = background;
    cam->fieldOfView = 50;
    const Color yellow(1, 1, 0);
    Add("box", "Unlit", {0, 1, 0}, {2, 2, 2}, yellow);
    struct Look {
        int mixed = 0, left = kW, right = -1;
    };
    auto look = [&](int level) {
        Device::SetQualityLevel(level);
        window->BindFramebuffer();
        EXPECT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH));
        Image img;
        EXPECT_TRUE(window->ReadPixels(img));
        EXPECT_EQ(img.width(), kW);
        Look l;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const Color px = img.GetPixel(x, y);
                const bool box = Distance(px, yellow) < 0.08f, bg = Distance(px, background) < 0.08f;
                l.mixed += !box && !bg;
                if (box && y == img.height() / 2) {
                    l.left = std::min(l.left, x);
                    l.right = std::max(l.right, x);
                }
            }
        return l;
    };
    const Look sharp = look(2);
    const Look soft = look(0);
    EXPECT_EQ(sharp.mixed, 0) << "full resolution: every pixel is box or background";
    EXPECT_GT(soft.mixed, 2 * (kW / 10)) << "a stretched view blends the box's edges";
    ASSERT_GT(sharp.right, sharp.left);
    EXPECT_NEAR(soft.left, sharp.left, 2) << "the smaller view covers the whole window";
    EXPECT_NEAR(soft.right, sharp.right, 2);
}

TEST_F(GlFixture, WindowReadBackAndScreenshot) {
    Add("box", "Default", {0, 1, 0}, {2, 2, 2}, Color(1, 1, 0));
    window->BindFramebuffer();
    ASSERT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), window->drawableWidth(), window->drawableHeight()));
    Image img;
    ASSERT_TRUE(window->ReadPixels(img));
    ASSERT_EQ(img.width(), kW);
    const Stats centre = Region(img, kW / 2 - 3, kH / 2 - 3, kW / 2 + 3, kH / 2 + 3);
    EXPECT_GT(centre.mean.r, 0.5f);
    EXPECT_LT(centre.mean.b, 0.3f);
    const std::string path = ::testing::TempDir() + "/glrender-shot.png";
    std::string error;
    ASSERT_TRUE(window->SaveScreenshot(path, &error)) << error;
    std::optional<Image> back = Image::LoadFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width(), kW);
    EXPECT_EQ(back->height(), kH);

    // Closing and opening again (another size) gives a working window; the renderer's GL
    // objects stay valid because the context is kept.
    window.reset();
    EXPECT_EQ(Window::Open({.width = 8, .height = 8, .forceOffscreen = true}, &error) != nullptr, true) << error;
    window = Window::Open({.width = 64, .height = 48, .forceOffscreen = true}, &error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(window->offscreen());
    EXPECT_EQ(window->drawableWidth(), 64);
    EXPECT_EQ(Screen::height(), 48);
    window->BindFramebuffer();
    ASSERT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), 64, 48));
    Image small;
    ASSERT_TRUE(window->ReadPixels(small));
    ASSERT_EQ(small.width(), 64);
    EXPECT_GT(Region(small, 29, 21, 35, 27).mean.r, 0.5f);
    EXPECT_FALSE(Window::Open({.width = 8, .height = 8, .forceOffscreen = true}, &error)) << "one window at a time";
}

// ---------------------------------------------------------------------------------------------
namespace {
// A canvas at the target's own resolution, so canvas units are pixels.
const char* kUiScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [160, 120]}], "children": [
    {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
                                     {"type": "UiImage", "color": "#FF0000"}]},
    {"name": "Fill", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 0.5], "sizeDelta": [0, 0]},
                                    {"type": "UiImage", "color": "#FFFFFF", "imageType": 3, "fillMethod": 0, "fillAmount": 0.5, "fillOrigin": 0}]},
    {"name": "Pie", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 0.5], "sizeDelta": [0, 0]},
                                   {"type": "UiImage", "color": "#FFFF00", "imageType": 3, "fillMethod": 4, "fillAmount": 0.5}]},
    {"name": "Dark", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                    {"type": "UiImage", "color": "#000000"}],
     "children": [{"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Text", "text": "<color=#00FF00>WW</color>WW", "fontSize": 30, "alignment": 4}]}]}]}]})";

int CountPixels(const Image& img, int x0, int y0, int x1, int y1, bool (*pred)(Color)) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += pred(img.GetPixel(x, img.height() - 1 - y)) ? 1 : 0;
    return n;
}
}  // namespace

TEST_F(GlFixture, UiImagesFillsAndRichText) {
    GlUiRenderer ui;
    std::string why;
    ASSERT_TRUE(ui.Init(&why)) << why;
    ASSERT_TRUE(engine->LoadSceneText(kUiScene, "ui.json"));
    SceneObject* pieObject = engine->scene().Find("Pie");
    ASSERT_NE(pieObject, nullptr);
    pieObject->SetActive(false);
    engine->Step(1);
    auto draw = [&] {
        renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target);
        target.Bind();
        ui.Render(kW, kH);
        Image img;
        EXPECT_TRUE(target.ReadPixels(img));
        return img;
    };
    const Image img = draw();
    EXPECT_GT(Region(img, 5, 5, 75, 115).mean.r, 0.95f) << "the left panel is red";
    EXPECT_LT(Region(img, 5, 5, 75, 115).mean.g, 0.05f);
    // Horizontal fill of one half from the left: the lower-right rect (80..160 × 0..60) is white
    // on its left half only.
    EXPECT_GT(Region(img, 83, 5, 117, 55).mean.g, 0.95f);
    EXPECT_LT(Distance(Region(img, 123, 5, 157, 55).mean, background), 0.05f);
    // The label over the black panel: green glyphs on the left, white ones on the right.
    auto green = [](Color c) { return c.g > 0.6f && c.r < 0.3f; };
    auto white = [](Color c) { return c.r > 0.6f && c.g > 0.6f && c.b > 0.6f; };
    EXPECT_GT(CountPixels(img, 80, 62, 119, 118, green), 20);
    EXPECT_EQ(CountPixels(img, 80, 62, 119, 118, white), 0);
    EXPECT_GT(CountPixels(img, 121, 62, 159, 118, white), 20);
    EXPECT_EQ(CountPixels(img, 121, 62, 159, 118, green), 0);
    EXPECT_GT(ui.stats().glyphs, 3);
    EXPECT_LE(ui.stats().drawCalls, 4) << "quads are batched by texture";

    // A radial fill of one half covers half of its rect, whatever its orientation.
    engine->scene().Find("Fill")->SetActive(false);
    pieObject->SetActive(true);
    engine->Step(1);
    const Image pie = draw();
    auto yellow = [](Color c) { return c.r > 0.9f && c.g > 0.9f && c.b < 0.2f; };
    const int covered = CountPixels(pie, 80, 0, 159, 59, yellow);
    EXPECT_NEAR(double(covered) / (80.0 * 60.0), 0.5, 0.03);

    // Text is measured with the font now: wide letters are wider than narrow ones.
    Text* label = engine->scene().Find("Label")->GetComponent<Text>();
    label->SetText("WWWW");
    const float wide = Ui::MeasureText(*label).x;
    label->SetText("iiii");
    const float narrow = Ui::MeasureText(*label).x;
    EXPECT_GT(wide, narrow * 2.f);
}

namespace {
// A widget the UI renderer knows nothing about: a triangle over its rect's lower-right half.
class Wedge final : public Graphic {
public:
    void Draw(UiPainter& painter, const UiDrawState& state) const override {
        Vec3 c[4];
        state.rect.GetWorldCorners(c);  // bottom-left, top-left, top-right, bottom-right
        Vec4 tint = color.ToVec4();
        tint.a *= state.alpha;
        painter.Begin({});
        painter.Triangle({Vec2(c[0]), {0, 1}, tint}, {Vec2(c[3]), {1, 1}, tint}, {Vec2(c[2]), {1, 0}, tint});
    }
};
PW_COMPONENT(Wedge);
}  // namespace

TEST_F(GlFixture, AWidgetOfItsOwnDrawsThroughItsDrawHook) {
    GlUiRenderer ui;
    std::string why;
    ASSERT_TRUE(ui.Init(&why)) << why;
    SceneObject* canvas = engine->scene().Create({.name = "Canvas"});
    canvas->AddComponent<Canvas>()->referenceResolution = {float(kW), float(kH)};
    SceneObject* o = engine->scene().Create({.name = "Wedge", .parent = &canvas->transform()});
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchors(Vec2(0.f), Vec2(1.f));
    rt->SetSizeDelta(Vec2(0.f));
    o->AddComponent<Wedge>()->color = {1, 1, 0, 1};
    engine->Step(1);
    renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target);
    target.Bind();
    ui.Render(kW, kH);
    Image img;
    ASSERT_TRUE(target.ReadPixels(img));
    EXPECT_GT(Region(img, 130, 5, 155, 20).mean.g, 0.95f) << "below the diagonal: the wedge";
    EXPECT_LT(Region(img, 130, 5, 155, 20).mean.b, 0.05f);
    EXPECT_LT(Distance(Region(img, 5, 100, 30, 115).mean, background), 0.05f) << "above it: the scene";
    EXPECT_EQ(ui.stats().graphics, 1);
    EXPECT_EQ(ui.stats().triangles, 1);
}

namespace {
const char* kJoystickScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [160, 120]}], "children": [
    {"name": "Stick", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                     {"type": "FloatingJoystick", "radius": 30, "color": "#FFFFFF"}]}]}]})";
}  // namespace

TEST_F(GlFixture, TheJoystickIsDrawnWhileADragIsHeldAndFadesAfterTheRelease) {
    GlUiRenderer ui;
    std::string why;
    ASSERT_TRUE(ui.Init(&why)) << why;
    ASSERT_TRUE(engine->LoadSceneText(kJoystickScene, "stick.json"));
    engine->Step(1);
    auto draw = [&] {
        renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target);
        target.Bind();
        ui.Render(kW, kH);
        Image img;
        EXPECT_TRUE(target.ReadPixels(img));
        return img;
    };
    auto bright = [](Color c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; };
    const Image idle = draw();
    EXPECT_EQ(CountPixels(idle, 0, 0, kW - 1, kH - 1, bright), 0) << "nothing is drawn before a press";

    const Vec2 press{60, 60};
    Input::PointerDown(1, press);
    engine->Step(1);
    Input::PointerMove(1, press + Vec2(100, 0));  // far past the ring: the knob stays on its edge
    for (int i = 0; i < 20; ++i) engine->Step(1);
    const Image held = draw();
    // The knob (a solid disc, 0.45 of the ring radius) sits at the ring's right edge, not under the
    // finger; the ring's outline shows on the left of the press point.
    EXPECT_GT(Region(held, 86, 56, 94, 64).mean.r, 0.9f) << "the knob, clamped to the ring";
    EXPECT_LT(Distance(Region(held, 150, 56, 156, 64).mean, background), 0.05f) << "not under the finger";
    EXPECT_GT(Distance(Region(held, 31, 58, 32, 62).mean, background), 0.3f) << "the ring's outline";
    EXPECT_LT(Distance(Region(held, 15, 58, 20, 62).mean, background), 0.05f) << "nothing outside the ring";

    Input::PointerUp(1, press + Vec2(100, 0));
    for (int i = 0; i < 30; ++i) engine->Step(1);
    const Image released = draw();
    EXPECT_EQ(CountPixels(released, 0, 0, kW - 1, kH - 1, bright), 0) << "faded out after the release";
}

TEST_F(GlFixture, ASlicedImageKeepsItsCornersAtTheirBorderSizeWhileTheMiddleStretches) {
    GlUiRenderer ui;
    std::string why;
    ASSERT_TRUE(ui.Init(&why)) << why;
    // The rounded face of the shipped UI (64 px, corners of 22 px) over the whole 160 × 120 screen.
    ASSERT_TRUE(engine->LoadSceneText(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [160, 120]}], "children": [
        {"name": "Face", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                        {"type": "UiImage", "color": "#FF0000", "sprite": "icons/rounded.png",
                                         "imageType": 1, "sliceBorder": 26}]}]}]})",
                                      "sliced.json"));
    engine->Step(1);
    auto draw = [&] {
        renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target);
        target.Bind();
        ui.Render(kW, kH);
        Image img;
        EXPECT_TRUE(target.ReadPixels(img));
        return img;
    };
    auto red = [](Color c) { return c.r > 0.9f && c.g < 0.1f; };
    const Image sliced = draw();
    EXPECT_TRUE(red(Region(sliced, 78, 58, 82, 62).mean)) << "the middle";
    EXPECT_TRUE(red(Region(sliced, 12, 12, 13, 13).mean)) << "inside the small corner arc";
    EXPECT_LT(Distance(Region(sliced, 0, 0, 1, 1).mean, background), 0.1f) << "the corner itself is rounded off";
    // Drawn simple, the same sprite stretches its corners: that spot falls outside the larger arc.
    engine->scene().Find("Face")->GetComponent<UiImage>()->imageType = ImageType::Simple;
    const Image simple = draw();
    EXPECT_FALSE(red(Region(simple, 12, 12, 13, 13).mean));
}

TEST_F(GlFixture, AWrappingTextBreaksAtSpacesAndABestFitTextShrinksIntoItsRect) {
    GlUiRenderer ui;
    std::string why;
    ASSERT_TRUE(ui.Init(&why)) << why;
    // Two white labels on black: the left one wraps in a narrow box (x 0..60), the right one
    // (x 90..150, y 40..80) is far too long for its box and shrinks.
    ASSERT_TRUE(engine->LoadSceneText(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [160, 120]}], "children": [
        {"name": "Back", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                        {"type": "UiImage", "color": "#000000"}]},
        {"name": "Wrap", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                          "sizeDelta": [60, 0]},
                                         {"type": "Text", "text": "WWW WWW", "fontSize": 14, "alignment": 4, "wrap": true}]},
        {"name": "Fit", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                         "anchoredPosition": [90, 40], "sizeDelta": [60, 40]},
                                        {"type": "Text", "text": "WWWWWWWW", "fontSize": 20, "alignment": 4, "minFontSize": 4}]}]}]})",
                                      "text.json"));
    engine->Step(1);
    renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target);
    target.Bind();
    ui.Render(kW, kH);
    Image img;
    ASSERT_TRUE(target.ReadPixels(img));
    auto lit = [](Color c) { return c.r > 0.5f; };
    EXPECT_GT(CountPixels(img, 0, 61, 59, 90, lit), 10) << "the first line, above the middle";
    EXPECT_GT(CountPixels(img, 0, 30, 59, 59, lit), 10) << "the second line, below it";
    EXPECT_EQ(CountPixels(img, 61, 0, 89, 119, lit), 0) << "nothing runs out of the wrapped box";
    EXPECT_GT(CountPixels(img, 90, 40, 149, 79, lit), 10) << "the fitted text";
    EXPECT_EQ(CountPixels(img, 151, 0, 159, 119, lit), 0) << "shrunk into its box";
    EXPECT_EQ(CountPixels(img, 90, 81, 150, 119, lit), 0);
}

TEST_F(GlFixture, ModelSnapshotFramesTheModelAloneOnATransparentBackground) {
    // The model: a red box with a smaller one on top, built at the staging point; a green box
    // stands in the main view and must not appear in the picture.
    SceneObject* root = engine->scene().Create({.name = "Model", .localPosition = SnapshotDesc::kStagingPoint});
    MeshRenderer* body = Add("box", "Default", SnapshotDesc::kStagingPoint, {1, 1, 1}, Color(0.9f, 0.1f, 0.1f));
    body->transform().SetParent(&root->transform(), true);
    MeshRenderer* top = Add("box", "Default", SnapshotDesc::kStagingPoint + Vec3(0, 0.8f, 0), {0.5f, 0.5f, 0.5f},
                            Color(0.9f, 0.1f, 0.1f));
    top->transform().SetParent(&root->transform(), true);
    Add("box", "Default", {0, 1, 0}, {2, 2, 2}, Color(0.1f, 0.9f, 0.1f));
    engine->Step(1);

    const ModelSnapshot::Renderer snap = GlSnapshotRenderer(renderer);
    const std::optional<Image> img = snap(*root, SnapshotDesc{.size = 64});
    ASSERT_TRUE(img.has_value());
    ASSERT_EQ(img->width(), 64);
    ASSERT_EQ(img->height(), 64);
    auto at = [&](int x, int y) { return img->data() + (size_t(y) * 64 + size_t(x)) * 4; };
    EXPECT_EQ(at(1, 1)[3], 0) << "the corners are transparent";
    EXPECT_EQ(at(62, 62)[3], 0);
    const uint8_t* mid = at(32, 34);
    EXPECT_EQ(mid[3], 255) << "the model covers the middle";
    EXPECT_GT(mid[0], mid[1] + 40) << "in its own colour, lit";
    // Framed: the model spans most of the picture, not a dot in it.
    int minX = 64, maxX = -1, minY = 64, maxY = -1, greenish = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = at(x, y);
            if (p[3] < 128) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            greenish += p[1] > p[0] ? 1 : 0;
        }
    EXPECT_GT(std::max(maxX - minX, maxY - minY), 64 * 0.7f);
    EXPECT_LT(std::max(maxX - minX, maxY - minY), 64) << "with a margin";
    EXPECT_EQ(greenish, 0) << "nothing of the scene around shows";
    EXPECT_FALSE(snap(*engine->scene().Create({.name = "Empty"}), SnapshotDesc{})) << "no mesh, no picture";
}
