/*
 * Follows an image from encoded PNG bytes to a decoded texture, then to a sprite, both directly
 * and through the file cache. Bad input at each stage must give an empty result, not an exception.
 * The cache lives under the engine's data folder, so the folder is wiped before the engine is
 * built.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "util/UtilScript.h"

using namespace pw;
using U = UtilScript;

namespace {
// Copies by iterator range, so zero bytes inside the PNG do not cut the string short.
std::string PngBytes(const Image& img) {
    const std::vector<uint8_t> png = img.EncodePng();
    return std::string(png.begin(), png.end());
}
}  // namespace

TEST(TextureHelpers, TexturesAndSpritesFromBytesAndTheCache) {
    const std::string dir = ::testing::TempDir() + "/texture-helpers";
    std::filesystem::remove_all(dir);
    Engine engine{EngineConfig{.dataDir = dir}};
    Log::SetEcho(false);
    Image source(3, 2, Color(1, 0, 0, 1));
    // One blue pixel in the far corner makes a flipped or mirrored decode show up.
    source.SetPixel(2, 1, Color(0, 0, 1, 1));

    const auto texture = U::GetTextureFromByte(PngBytes(source));
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->GetPixel(2, 1), Color(0, 0, 1, 1));

    Log::Clear();
    EXPECT_FALSE(U::GetTextureFromByte("not an image").has_value());
    EXPECT_TRUE(Log::Contains("#UtilScript: cannot decode the image"));

    const Sprite whole = U::GetSpriteFromTexture(std::make_shared<const Image>(*texture));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.rectMin, Vec2(0, 0));
    EXPECT_EQ(whole.rectSize, Vec2(3, 2));
    EXPECT_EQ(whole.pivot, Vec2(0.5f, 0.5f));
    EXPECT_FALSE(U::GetSpriteFromTexture(std::shared_ptr<const Image>()));

    ASSERT_TRUE(U::CacheCreate("avatar.png", PngBytes(source)));
    const Sprite cached = U::GetSpriteFromTexture(std::string_view("avatar.png"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached.texture->GetPixel(0, 0), Color(1, 0, 0, 1));
    EXPECT_FALSE(U::GetSpriteFromTexture(std::string_view("missing.png")));
    // The cache stores bytes without looking at them, so the write succeeds and only the later
    // decode fails.
    ASSERT_TRUE(U::CacheCreate("broken.png", "garbage"));
    EXPECT_FALSE(U::GetSpriteFromTexture(std::string_view("broken.png")));
    Log::SetEcho(true);
}
