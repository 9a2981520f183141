// Particles on the GPU: a burst shows in its colour where it is, hidden behind what stands in
// front of it, and every material costs one instanced draw however many particles it has.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Particles.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/OffscreenGl.h"
#include "platform/backend/Window.h"

using namespace pw;

namespace {
constexpr int kW = 160, kH = 120;

struct GlParticlesFixture : OffscreenGlFixture {
    void SetUp() override {
        Open({.windowWidth = kW,
              .windowHeight = kH,
              .dataDir = "glparticles-test",
              .cameraAt = {0, 0, -6},
              .background = Color{0, 0, 0, 1},
              .fieldOfView = 50});
    }

    // A still cloud of `count` particles of one colour and size around `at`.
    ParticleEmitter* Cloud(Vec3 at, Color color, const char* material, int count, float size = 0.6f) {
        auto* e = engine->scene().Create({.name = "Cloud", .localPosition = at})->AddComponent<ParticleEmitter>();
        e->speed = {0, 0};
        e->lifetime = {10, 10};
        e->radius = 0.3f;
        e->sizeStart = e->sizeEnd = size;
        e->colorStart = e->colorEnd = color;
        e->shape = "disc";
        e->material = material;
        e->Awake();
        e->Burst(count);
        return e;
    }

    Color Pixel(const Image& img, Vec3 world) {
        const Vec3 p = cam->WorldToScreenPoint(world);
        return img.GetPixel(int(p.x), img.height() - 1 - int(p.y));
    }

    Image Draw() {
        EXPECT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), kW, kH, &target));
        Image img;
        EXPECT_TRUE(target.ReadPixels(img));
        return img;
    }
};
}  // namespace

TEST_F(GlParticlesFixture, EachMaterialIsOneInstancedDrawAndParticlesShowInTheirColour) {
    Draw();  // the scene without particles: the baseline of draw calls
    const int baseCalls = renderer.stats().drawCalls;
    Cloud({-1.5f, 0, 0}, Color{1, 0, 0, 1}, "alpha", 300);
    Cloud({1.5f, 0, 0}, Color{0, 0.8f, 0, 1}, "glow", 200);
    const Image img = Draw();
    EXPECT_EQ(renderer.stats().drawCalls - baseCalls, 2) << "one draw per material, not per particle";
    const Color red = Pixel(img, {-1.5f, 0, 0});
    const Color green = Pixel(img, {1.5f, 0, 0});
    EXPECT_GT(red.r, 0.8f);
    EXPECT_LT(red.g, 0.2f);
    EXPECT_GT(green.g, 0.6f);
    EXPECT_LT(green.r, 0.2f);
    EXPECT_LT(Pixel(img, {0, 1.8f, 0}).r + Pixel(img, {0, 1.8f, 0}).g, 0.1f) << "nothing away from the clouds";
}

TEST_F(GlParticlesFixture, ParticlesBehindAWallAreHidden) {
    SceneObject* wall =
        engine->scene().Create({.name = "Wall", .localPosition = {0, 0, 0}, .localScale = {6, 6, 0.2f}});
    auto* r = wall->AddComponent<MeshRenderer>();
    r->SetMesh("box");
    r->SetMaterials({"Unlit"});
    r->material().SetColor(Color{0, 0, 1, 1});
    Cloud({0, 0, 2}, Color{1, 1, 0, 1}, "glow", 50);  // behind the wall, seen from z = -6
    const Image img = Draw();
    const Color c = Pixel(img, {0, 0, -0.2f});
    EXPECT_GT(c.b, 0.8f);
    EXPECT_LT(c.r, 0.1f) << "a particle showed through the wall";
}
