// Screenshot mode renders the factory offscreen: the picture is not blank and shows the floor,
// the worker (the camera keeps it near the middle) and the HUD's wallet box in the top-left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Image.h"

using namespace pw;

namespace {
struct Region {
    int x0, y0, x1, y1;  // pixels, rows from the top
};

// Share of the region's pixels within `tol` of the colour (per channel, 0..1).
float Share(const Image& img, Region r, Color c, float tol) {
    int hit = 0, all = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const Color p = img.GetPixel(x, y);
            ++all;
            if (std::abs(p.r - c.r) < tol && std::abs(p.g - c.g) < tol && std::abs(p.b - c.b) < tol) ++hit;
        }
    return all ? float(hit) / float(all) : 0.f;
}

float Brightness(const Image& img, Region r) {
    double sum = 0;
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const Color p = img.GetPixel(x, y);
            sum += (p.r + p.g + p.b) / 3.0;
            ++n;
        }
    return n ? float(sum / n) : 0.f;
}
}  // namespace

TEST(Screenshot, TheFactoryRendersWithFloorWorkerAndHud) {
    const std::string dir = ::testing::TempDir() + "/shot-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    const std::string png = dir + ".png";
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " PW_BINARY " --screenshot " + png + " --at 2 --data-dir " +
                            dir + " > " + dir + ".log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << ".log";
    std::string error;
    std::optional<Image> img = Image::LoadFile(png, &error);
    ASSERT_TRUE(img) << error;
    const int w = img->width(), h = img->height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);

    // Not blank: the picture has both dark and bright areas.
    const float whole = Brightness(*img, {0, 0, w, h});
    EXPECT_GT(whole, 0.2f);
    EXPECT_LT(whole, 0.95f);

    // The floor (light grey-beige, lit) covers much of the middle band.
    const Color floorColor{0.85f, 0.83f, 0.80f};
    EXPECT_GT(Share(*img, {0, h * 3 / 10, w, h * 7 / 10}, floorColor, 0.12f), 0.3f);

    // The worker's blue body is near the middle of the screen (small: the first screen frames
    // every station, so the camera stands back).
    const Color body{0.18f, 0.44f, 0.85f};
    EXPECT_GT(Share(*img, {w * 2 / 5, h * 2 / 5, w * 3 / 5, h * 3 / 5}, body, 0.15f), 0.003f);

    // The wallet box: a dark translucent panel with the coin and white digits, top-left.
    const Region wallet{w / 40, h / 70, w * 35 / 100, h * 7 / 100};
    EXPECT_LT(Brightness(*img, wallet), Brightness(*img, {0, h * 3 / 10, w, h * 7 / 10}));
    EXPECT_GT(Share(*img, wallet, Color{1, 1, 1}, 0.1f), 0.01f) << "the wallet's digits";
}

// --at 0 is the first frame, not "no limit": the run ends with a picture, and --stats counts
// the one frame it ran.
TEST(Screenshot, AtZeroWritesTheFirstFrameAndExits) {
    const std::string dir = ::testing::TempDir() + "/shot0-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    const std::string png = dir + ".png", log = dir + ".log";
    std::filesystem::remove(png);
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 timeout 120 " PW_BINARY " --screenshot " + png +
                            " --at 0 --stats --data-dir " + dir + " > " + log + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << log;
    std::string error;
    std::optional<Image> img = Image::LoadFile(png, &error);
    ASSERT_TRUE(img) << error;
    EXPECT_GT(img->width(), 100);
    std::string text;
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
        std::fclose(f);
    }
    EXPECT_NE(text.find("stats: frames=1 "), std::string::npos) << text;
}
