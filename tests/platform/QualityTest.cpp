// The quality governor drops one level per window of slow frames, keeps the level while frames
// are fast, and a forced level holds against anything else that sets one.
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/Quality.h"

using namespace pw;

namespace {
struct QualityFixture : ::testing::Test {
    void SetUp() override { Device::SetQualityLevel(2); }
    void TearDown() override { Device::SetQualityLevel(2); }
    // Feeds frames of `ms` for `seconds` of real time; returns how many changed the level.
    static int Feed(QualityGovernor& g, double ms, double seconds) {
        int changes = 0;
        for (double t = 0; t < seconds * 1000.0; t += ms) changes += g.OnFrame(ms) ? 1 : 0;
        return changes;
    }
};
}  // namespace

TEST_F(QualityFixture, SlowFramesDropOneLevelPerWindowAndFastOnesKeepIt) {
    QualityGovernor fast(/*budgetMs=*/33.3, /*holdSeconds=*/3.0);
    EXPECT_EQ(Feed(fast, 16.7, 10.0), 0);
    EXPECT_EQ(Device::QualityLevel(), 2);

    // A forced slow frame rate: 50 ms a frame.
    QualityGovernor g(33.3, 3.0);
    EXPECT_EQ(Feed(g, 50.0, 2.9), 0) << "not for a moment's slowness";
    EXPECT_EQ(Feed(g, 50.0, 0.2), 1);
    EXPECT_EQ(Device::QualityLevel(), 1);
    EXPECT_EQ(Feed(g, 50.0, 3.05), 1);
    EXPECT_EQ(Device::QualityLevel(), 0);
    EXPECT_EQ(Feed(g, 50.0, 10.0), 0) << "never below the lowest level";
    EXPECT_EQ(g.drops(), 2);

    // One long stall among fast frames drops at most one level, and never raises it again.
    Device::SetQualityLevel(2);
    Feed(g, 16.7, 3.0);
    g.OnFrame(8000.0);
    EXPECT_EQ(Device::QualityLevel(), 1);
    Feed(g, 10.0, 20.0);
    EXPECT_EQ(Device::QualityLevel(), 1);
}

TEST_F(QualityFixture, AForcedLevelHoldsAndStopsTheFallback) {
    QualityGovernor g(33.3, 3.0);
    g.Force(1);
    EXPECT_TRUE(g.forced());
    EXPECT_EQ(Device::QualityLevel(), 1);
    Device::SetQualityLevel(0);  // the game's own start-up choice
    EXPECT_TRUE(g.OnFrame(16.0));
    EXPECT_EQ(Device::QualityLevel(), 1);
    EXPECT_EQ(Feed(g, 100.0, 30.0), 0);
    EXPECT_EQ(Device::QualityLevel(), 1);

    g.Force(7);
    EXPECT_EQ(Device::QualityLevel(), Device::kQualityLevelCount - 1) << "clamped to the presets";
    g.Force(-1);
    EXPECT_FALSE(g.forced());
    Feed(g, 100.0, 3.1);
    EXPECT_EQ(Device::QualityLevel(), 1);
}
