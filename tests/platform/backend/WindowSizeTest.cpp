// The window's size: the --window text and the fit to a display's usable area.
#include <gtest/gtest.h>

#include "platform/backend/Window.h"

using namespace pw;

TEST(WindowSize, ParsesWidthByHeightAndRejectsEverythingElse) {
    int w = 1, h = 1;
    EXPECT_TRUE(ParseWindowSize("390x844", w, h));
    EXPECT_EQ(w, 390);
    EXPECT_EQ(h, 844);
    EXPECT_TRUE(ParseWindowSize("1920X1080", w, h));
    EXPECT_EQ(w, 1920);
    // Besides malformed text, the list holds two well-formed sizes, 8x800 and 390x99999, that are
    // refused for their values.
    for (const char* bad : {"", "x", "390", "390x", "x844", "-390x844", "390x844x2", "3.5x800", "8x800", "390x99999",
                            " 390x844", "abcxdef"}) {
        w = h = 7;
        EXPECT_FALSE(ParseWindowSize(bad, w, h)) << bad;
        EXPECT_EQ(w, 7) << bad;  // a refused text leaves the size alone
    }
}

TEST(WindowSize, FitsAPortraitWindowInsideTheUsableArea) {
    struct Case {
        int uw, uh;
    };
    for (Case c : {Case{1280, 800}, Case{1920, 1040}, Case{390, 844}, Case{3840, 2160}, Case{800, 2000}}) {
        int w = 0, h = 0;
        FitPortraitWindow(c.uw, c.uh, w, h);
        EXPECT_LE(w, c.uw) << c.uw << "x" << c.uh;
        EXPECT_LE(h, c.uh) << c.uw << "x" << c.uh;
        EXPECT_NEAR(float(w) / float(h), 9.f / 16.f, 0.01f) << c.uw << "x" << c.uh;
        // For 1280x800 the height bound is min(800, 2275.6) = 800, so h must reach 680. For
        // 390x844 the width is the limit: 390 * 16 / 9 = 693.3, so h must reach 589.
        EXPECT_GE(h, int(0.85f * std::min<float>(c.uh, c.uw * 16.f / 9.f))) << "uses most of the room";
    }
}
