/*
 * Renders a frame with a red camera background into a small off-screen target, then reads it back
 * through the UtilScript helpers at sizes larger and smaller than the target. The uniform red
 * makes copied pixels easy to tell from untouched ones, so a few probes at the block's edges pin
 * down its position.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/GlRenderer.h"
#include "platform/Image.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "util/UtilScript.h"

using namespace pw;
using U = UtilScript;

TEST(RenderTextureReadBack, RenderTextureReadBackKeepsTheBottomLeftCorner) {
    std::string why;
    // Declared first so it is destroyed last: the renderer and target below go away while the
    // window still exists.
    std::unique_ptr<Window> window = Window::Open({.width = 64, .height = 64, .forceOffscreen = true}, &why);
    if (!window) GTEST_SKIP() << "no OpenGL 3.3 context can be created here: " << why;
    window->MakeCurrent();
    GlRenderer renderer;
    ASSERT_TRUE(renderer.Init(&why)) << why;
    RenderTexture target;
    ASSERT_TRUE(target.Create(8, 6, &why)) << why;
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/texture-helpers-gl"}};
    Camera* cam = engine.scene().Create({.name = "Camera", .tag = "MainCamera"})->AddComponent<Camera>();
    cam->backgroundColor = {1, 0, 0, 1};
    ASSERT_TRUE(renderer.RenderFrame(engine.System<RenderWorld>(), 8, 6, &target));

    // 10 × 8 from an 8 × 6 target: the two top rows and the two right columns stay clear.
    const auto img = U::ToTexture2D(target, 10, 8);
    ASSERT_TRUE(img.has_value());
    ASSERT_EQ(img->width(), 10);
    ASSERT_EQ(img->height(), 8);
    const Color red{1, 0, 0, 1};
    EXPECT_EQ(img->GetPixel(0, 7), red);   // bottom-left
    // Row 0 is the top of the image, so six copied rows in a height of 8 start at y = 8 - 6 = 2; y
    // = 1 is the last clear row.
    EXPECT_EQ(img->GetPixel(7, 2), red);   // top-right of the copied block
    EXPECT_EQ(img->GetPixel(0, 1), Color::Clear());
    EXPECT_EQ(img->GetPixel(8, 7), Color::Clear());

    const Sprite small = U::GetSpriteFromRenderTexture(target, 4, 4);
    ASSERT_TRUE(small);
    EXPECT_EQ(small.rectSize, Vec2(4, 4));
    EXPECT_EQ(small.texture->GetPixel(3, 3), red);

    // Create was never called on this target, so the read-back must return an empty optional.
    RenderTexture never;
    EXPECT_FALSE(U::ToTexture2D(never, 4, 4).has_value());
    Screen::Reset();
}
