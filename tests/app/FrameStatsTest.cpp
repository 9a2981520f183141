// --stats keeps every frame of a run in a histogram of fixed size: percentiles are right to
// within a bin (2 %) however many frames there were, and mean, max and the per-frame counts are
// exact.
#include <gtest/gtest.h>

#include <string>

#include "app/FrameStats.h"

using namespace pw;

TEST(FrameStats, PercentilesStayWithinABinOverMoreFramesThanAnyFixedBuffer) {
    FrameStats s;
    // 200,000 frames: 1 ms to 20 ms in even steps, then one 500 ms stall.
    constexpr int kFrames = 200000;
    for (int i = 0; i < kFrames; ++i) s.Add(1.0 + 19.0 * double(i) / double(kFrames - 1), 3, 2, i % 2);
    s.Add(500.0, 7, 1, 10);
    EXPECT_EQ(s.frames(), uint64_t(kFrames + 1));
    const struct { double p, expect; } cases[] = {{0.0, 1.0}, {0.5, 10.5}, {0.95, 19.05}, {0.99, 19.81}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(s.PercentileMs(c.p), c.expect, c.expect * 0.021);
    }
    EXPECT_DOUBLE_EQ(s.PercentileMs(1.0), 500.0) << "never above the slowest frame";
    EXPECT_DOUBLE_EQ(s.maxMs(), 500.0);
    EXPECT_NEAR(s.meanMs(), (10.5 * kFrames + 500.0) / (kFrames + 1), 1e-6);

    const std::string line = s.Summary(true);
    EXPECT_NE(line.find("frames=200001 "), std::string::npos) << line;
    EXPECT_NE(line.find("draw3d=3.0/frame draw3dMax=7"), std::string::npos) << line;
    EXPECT_NE(line.find("drawUi=2.0/frame drawUiMax=2"), std::string::npos) << line;
    EXPECT_NE(line.find("allocs=0.50/frame allocsMax=10"), std::string::npos) << line;
    EXPECT_NE(s.Summary(false).find("allocs=n/a"), std::string::npos);
}

TEST(FrameStats, OutOfRangeTimesLandInTheEndBinsWithoutBreakingTheRest) {
    FrameStats s;
    EXPECT_EQ(s.PercentileMs(0.5), 0.0) << "no frames";
    s.Add(0.0, 0, 0, 0);
    s.Add(-4.0, 0, 0, 0);  // a clock that went backwards reads as 0
    s.Add(1e9, 0, 0, 0);   // beyond the last bin
    EXPECT_EQ(s.frames(), 3u);
    EXPECT_LT(s.PercentileMs(0.5), 0.01);
    EXPECT_DOUBLE_EQ(s.maxMs(), 1e9);
    EXPECT_GT(s.PercentileMs(1.0), 5e4);
}
