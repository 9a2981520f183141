#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/OffscreenGl.h"
#include "platform/backend/Window.h"
#include "util/Extensions.h"
#include "util/UtilScript.h"

using namespace pw;
using U = UtilScript;

namespace {
// Each test opens its own target size; the context is 64 × 64 and the camera paints red.
struct RenderTextureReadBack : OffscreenGlFixture {
    bool OpenWith(int targetWidth, int targetHeight, const char* dataDir) {
        return Open({.windowWidth = 64,
                     .windowHeight = 64,
                     .targetWidth = targetWidth,
                     .targetHeight = targetHeight,
                     .dataDir = dataDir,
                     .background = {1, 0, 0, 1}});
    }
};
}  // namespace

TEST_F(RenderTextureReadBack, RenderTextureReadBackKeepsTheBottomLeftCorner) {
    if (!OpenWith(8, 6, "texture-helpers-gl")) return;
    ASSERT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), 8, 6, &target));

    // 10 × 8 from an 8 × 6 target: the two top rows and the two right columns stay clear.
    const auto img = U::ToTexture2D(target, 10, 8);
    ASSERT_TRUE(img.has_value());
    ASSERT_EQ(img->width(), 10);
    ASSERT_EQ(img->height(), 8);
    const Color red{1, 0, 0, 1};
    EXPECT_EQ(img->GetPixel(0, 7), red);  // bottom-left
    EXPECT_EQ(img->GetPixel(7, 2), red);  // top-right of the copied block
    EXPECT_EQ(img->GetPixel(0, 1), Color::Clear());
    EXPECT_EQ(img->GetPixel(8, 7), Color::Clear());

    const Sprite small = U::GetSpriteFromRenderTexture(target, 4, 4);
    ASSERT_TRUE(small);
    EXPECT_EQ(small.rectSize, Vec2(4, 4));
    EXPECT_EQ(small.texture->GetPixel(3, 3), red);

    RenderTexture never;
    EXPECT_FALSE(U::ToTexture2D(never, 4, 4).has_value());
}

TEST_F(RenderTextureReadBack, SetRenderTextureColorClearsTheTextureAndKeepsTheActiveTarget) {
    if (!OpenWith(8, 8, "render-texture-colour")) return;
    RenderTexture& active = target;
    RenderTexture cleared;
    std::string why;
    ASSERT_TRUE(cleared.Create(6, 4, &why)) << why;

    active.Bind();
    const Color green{0, 1, 0, 1};
    Extensions::SetRenderTextureColor(cleared, green);
    // A frame drawn into "the framebuffer bound now" still lands in the target bound before.
    ASSERT_TRUE(renderer.RenderFrame(engine->System<RenderWorld>(), 8, 8));

    Image a, b;
    ASSERT_TRUE(cleared.ReadPixels(a));
    ASSERT_TRUE(active.ReadPixels(b));
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.GetPixel(x, y), green) << x << ", " << y;
    EXPECT_EQ(b.GetPixel(0, 0), Color(1, 0, 0, 1));
    EXPECT_EQ(b.GetPixel(7, 7), Color(1, 0, 0, 1));

    const Color half{0.5f, 0.25f, 1, 0.5f};
    Extensions::SetRenderTextureColor(cleared, half);  // a colour with alpha, read back to 8 bits
    ASSERT_TRUE(cleared.ReadPixels(a));
    const Color got = a.GetPixel(2, 1);
    EXPECT_NEAR(got.r, 0.5f, 1.f / 255);
    EXPECT_NEAR(got.g, 0.25f, 1.f / 255);
    EXPECT_NEAR(got.a, 0.5f, 1.f / 255);

    RenderTexture never;
    Extensions::SetRenderTextureColor(never, green);  // no target: nothing to clear, no GL error
}
