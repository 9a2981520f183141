#include <gtest/gtest.h>

#include "support/Expect.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "util/MathsAndPhysics.h"

using namespace pw;
using M = MathsAndPhysics;
using Bezier = MathsAndPhysics::BezierCurve;

TEST(MathsAndPhysics, FormatNumberPicksTheUnitAndRoundsTheLastKeptDigit) {
    const struct {
        float num;
        const char* text;
    } cases[] = {
        {150000000.f, "150M"}, {2500000.f, "2.5M"},  {1234567.f, "1.23M"}, {1000000.f, "1M"},
        {123456.f, "123.5k"},  {100000.f, "100k"},   {50000.f, "50k"},     {12345.f, "12.35k"},
        {9999.f, "9,999"},     {999.5f, "1,000"},    {0.f, "0"},           {0.4f, "0"},
        {-5.f, "-5"},          {-1234.4f, "-1,234"},
    };
    for (const auto& c : cases) EXPECT_EQ(M::FormatNumber(c.num), c.text) << c.num;
}

TEST(MathsAndPhysics, RemapScalesAndClampsToTheOutputRangeEitherWayRound) {
    EXPECT_FLOAT_EQ(M::Remap(15, 0, 10, 0, 100), 150);
    EXPECT_FLOAT_EQ(M::Remap(15, 0, 10, 0, 100, true), 100);
    EXPECT_FLOAT_EQ(M::Remap(5, 0, 10, 100, 0, true), 50);
    EXPECT_FLOAT_EQ(M::Remap(-5, 0, 10, 100, 0, true), 100);
    EXPECT_FLOAT_EQ(M::RemapFloat(15, 0, 10, 0, 100), 150);  // never clamped
    EXPECT_FLOAT_EQ(M::RemapFloat(2, 1, 3, 10, 20), 15);
    pw::ExpectVec3Near(M::RemapVector3({5, 1, -2}, {0, 0, 0}, {10, 2, -4}, {0, 10, 100}, {100, 20, 200}), {50, 15, 150},
                       1e-3f);
}

TEST(MathsAndPhysics, AnglesWrapOnceThenClamp) {
    EXPECT_FLOAT_EQ(M::ClampAngle(-370, -90, 90), -10);
    EXPECT_FLOAT_EQ(M::ClampAngle(400, 0, 360), 40);
    EXPECT_FLOAT_EQ(M::ClampAngle(-730, -1000, 1000), -370);  // one wrap only
    EXPECT_FLOAT_EQ(M::ClampAngle(120, -90, 90), 90);

    // 60 degrees about x, bounded to 30: the half-angle form is clamped, not normalised.
    const Quat q = glm::angleAxis(60.f * kDeg2Rad, Vec3(1, 0, 0));
    const Quat c = M::ClampRotation(q, {30, 30, 30});
    EXPECT_FLOAT_EQ(c.w, 1.f);
    EXPECT_NEAR(c.x, std::tan(15.f * kDeg2Rad), 1e-5f);
    EXPECT_NEAR(glm::angle(glm::normalize(c)) * kRad2Deg, 30.f, 1e-3f);
    // Within the bounds it comes back as the same rotation.
    const Quat inside = glm::angleAxis(20.f * kDeg2Rad, Vec3(0, 1, 0));
    EXPECT_NEAR(glm::dot(glm::normalize(M::ClampRotation(inside, {30, 30, 30})), inside), 1.f, 1e-6f);
}

TEST(MathsAndPhysics, FormatTruncatesTowardZero) {
    EXPECT_NEAR(M::Format(3.14159f, 2), 3.14f, 1e-5f);
    EXPECT_NEAR(M::Format(-2.567f, 1), -2.5f, 1e-5f);
    EXPECT_NEAR(M::Format(7.99f, 0), 7.f, 1e-5f);
}

TEST(MathsAndPhysics, ThrowReachesTheTargetAndTheLandingPointInvertsIt) {
    const Vec3 v = M::GetThrowForceFromAtoB({0, 0, 0}, {0, 0, 10}, 5);
    pw::ExpectVec3Near(v, {0, 9.9045f, 4.9523f}, 1e-3f);
    pw::ExpectVec3Near(M::GetTargetPosFromThrowForce({0, 0, 0}, v), {0, 0, 10}, 1e-3f);

    // Coming down below the start, and from an offset start.
    const Vec3 start{1, 2, 3};
    const Vec3 low = M::GetThrowForceFromAtoB(start, {1, 0, 9}, 3);
    pw::ExpectVec3Near(M::GetTargetPosFromThrowForce(start, low, -2), {1, 0, 9}, 1e-3f);

    // The 3D form spreads the same flight time over x and z.
    const Vec3 v3 = M::Get3DThrowForceFromAtoB({0, 0, 0}, {6, 0, 8}, 5);
    EXPECT_NEAR(v3.y, v.y, 1e-4f);
    EXPECT_NEAR(v3.x / v3.z, 6.f / 8.f, 1e-5f);
    EXPECT_NEAR(v3.z, 8.f / (10.f / v.z), 1e-3f);
}

TEST(MathsAndPhysics, ThrowsThatCannotBeFlownDegradeWithoutNaN) {
    // A target above the apex: the apex is raised to it, so the throw still lands there.
    const Vec3 up = M::GetThrowForceFromAtoB({0, 0, 0}, {0, 8, 10}, 5);
    EXPECT_NEAR(up.y, std::sqrt(2 * 9.81f * 8), 1e-3f);
    // (The apex height read back from vy carries float error, and the fall time near the apex
    // is its square root, hence the looser bound.)
    pw::ExpectVec3Near(M::GetTargetPosFromThrowForce({0, 0, 0}, up, 8), {0, 8, 10}, 2e-2f);
    // A landing height above the apex is never reached: the apex is used.
    pw::ExpectVec3Near(M::GetTargetPosFromThrowForce({0, 0, 0}, up, 20), {0, 8, 10}, 2e-2f);
    // No flight time: no horizontal speed rather than an infinite one.
    pw::ExpectVec3Near(M::GetThrowForceFromAtoB({0, 0, 0}, {0, 0, 10}, 0), {0, 0, 0}, 1e-3f);
    // Gravity must pull down.
    Log::Clear();
    pw::ExpectVec3Near(M::GetThrowForceFromAtoB({0, 0, 0}, {0, 0, 10}, 5, 9.81f), {0, 0, 0}, 1e-3f);
    EXPECT_TRUE(Log::Contains("negative gravity"));
}

TEST(MathsAndPhysics, EasingBlends) {
    const struct {
        float (*ease)(float, float, bool);
        float x, max;
        bool scale;
        float expected;
    } cases[] = {
        {M::EaseOutQuintBlend, 0.5f, 1, false, 0.96875f}, {M::EaseOutQuintBlend, 1, 2, false, 1.9375f},
        {M::EaseOutCubicBlend, 0.5f, 1, false, 0.875f},   {M::EaseOutCubicBlend, 2, 1, false, 2.f},
        {M::EaseOutCubicBlend, 2, 1, true, 1.f},          {M::EaseInCubicBlend, 0.5f, 1, false, 0.125f},
        {M::EaseInCubicBlend, -1, 1, true, 0.f},          {M::EaseInQuintBlend, 0.5f, 1, false, 0.03125f},
        {M::EaseInQuintBlend, 3, 0, false, 0.f},  // an empty range
    };
    for (const auto& c : cases) EXPECT_NEAR(c.ease(c.x, c.max, c.scale), c.expected, 1e-5f) << c.x << " / " << c.max;

    // Back overshoots; it is clamped only when scaling at or past the end.
    EXPECT_NEAR(M::EaseOutBackBlend(0.5f), 1.0876975f, 1e-5f);
    EXPECT_NEAR(M::EaseOutBackBlend(0.5f, 1, true), 1.0876975f, 1e-5f);
    EXPECT_GT(M::EaseOutBackBlend(0.8f), 1.f);
    EXPECT_NEAR(M::EaseOutBackBlend(1.f, 1, true), 1.f, 1e-6f);
    EXPECT_NEAR(M::EaseOutBackBlend(0.f), 0.f, 1e-6f);
    // outValueScale below 0 counts as 0: c1 = 0.70158.
    EXPECT_NEAR(M::EaseOutBackBlend(0.5f, 1, false, -3), 1 - 1.70158f * 0.125f + 0.70158f * 0.25f, 1e-5f);
}

TEST(BezierCurve, SamplesByIntervalAndByCount) {
    const std::vector<Vec3> p{{0, 0, 0}, {1, 2, 0}, {2, 0, 4}};
    const auto half = Bezier::PointList3(p, 0.5f);
    ASSERT_EQ(half.size(), 3u);
    pw::ExpectVec3Near(half[0], p[0], 1e-6f);
    pw::ExpectVec3Near(half[1], 0.25f * p[0] + 0.5f * p[1] + 0.25f * p[2], 1e-6f);
    pw::ExpectVec3Near(half[2], p[2], 1e-6f);

    const auto fine = Bezier::PointList3(p);
    ASSERT_EQ(fine.size(), 101u);
    pw::ExpectVec3Near(fine.back(), p[2], 1e-4f);

    // An interval that does not divide 1: the last step is taken at the end point, not beyond.
    const auto odd = Bezier::PointList3(p, 0.3f);
    ASSERT_EQ(odd.size(), 5u);
    pw::ExpectVec3Near(odd.back(), p[2], 1e-6f);

    const auto four = Bezier::PointList3(p, 4);
    ASSERT_EQ(four.size(), 4u);  // t = 0, 0.25, 0.5, 0.75: the end is excluded
    pw::ExpectVec3Near(four[2], half[1], 1e-6f);
    EXPECT_EQ(Bezier::PointList3(p, 100).size(), 101u);  // accumulated steps stop just short of 1
}

TEST(BezierCurve, DegenerateInputs) {
    Log::Clear();
    EXPECT_TRUE(Bezier::PointList3({}, 0.1f).empty());
    EXPECT_TRUE(Bezier::PointList3({{1, 1, 1}, {2, 2, 2}}, 0.f).empty());
    EXPECT_TRUE(Bezier::PointList3({{1, 1, 1}, {2, 2, 2}}, -0.5f).empty());
    EXPECT_TRUE(Bezier::PointList3({{1, 1, 1}, {2, 2, 2}}, 0).empty());
    EXPECT_TRUE(Log::Contains("interval must be positive"));
    EXPECT_TRUE(Log::Contains("points count must be positive"));
    for (const Vec3& q : Bezier::PointList3({{3, 4, 5}}, 0.25f)) pw::ExpectVec3Near(q, {3, 4, 5}, 1e-6f);
    // Two points: a straight line.
    pw::ExpectVec3Near(Bezier::PointList3({{0, 0, 0}, {10, 0, 0}}, 0.25f)[1], {2.5f, 0, 0}, 1e-5f);
}

TEST(BezierCurve, SeventeenPointsPassAndEighteenAreCutToSixteen) {
    EXPECT_FLOAT_EQ(Bezier::Factorial()[0], 1.f);
    EXPECT_FLOAT_EQ(Bezier::Factorial()[5], 120.f);
    EXPECT_NEAR(Bezier::Factorial()[16], 20922789888000.f, 20922789888000.f * 1e-6f);
    EXPECT_NEAR(Bezier::Binomial(16, 8), 12870.f, 1e-2f);

    std::vector<Vec3> p;
    for (int i = 0; i < 18; ++i) p.push_back({float(i), float(i % 3), 0});
    std::vector<Vec3> p17(p.begin(), p.begin() + 17);
    std::vector<Vec3> p16(p.begin(), p.begin() + 16);

    Log::Clear();
    const auto all17 = Bezier::PointList3(p17, 0.5f);
    EXPECT_FALSE(Log::Contains(Bezier::kTooManyPointsMessage));
    pw::ExpectVec3Near(all17.back(), p17[16], 1e-4f);  // degree 16 reaches the 17th point

    const auto cut = Bezier::PointList3(p, 0.5f);
    EXPECT_TRUE(Log::Contains(Bezier::kTooManyPointsMessage));
    const auto ref16 = Bezier::PointList3(p16, 0.5f);
    ASSERT_EQ(cut.size(), ref16.size());
    for (size_t i = 0; i < cut.size(); ++i) pw::ExpectVec3Near(cut[i], ref16[i], 1e-4f);
    pw::ExpectVec3Near(cut.back(), p[15], 1e-4f);
    EXPECT_EQ(p.size(), 18u) << "the caller's list is not changed";
}

// ---- random picks ----------------------------------------------------------------------------
struct RandomPicks : ::testing::Test {
    void SetUp() override { Random::Seed(42); }
};

TEST_F(RandomPicks, GenerateRandomIntegerHonoursRangeAndExclusions) {
    bool sawMax = false;
    for (int i = 0; i < 400; ++i) {
        const int a = M::GenerateRandomInteger(3, 7);
        EXPECT_TRUE(a >= 3 && a < 7) << a;
        const int b = M::GenerateRandomInteger(3, 7, true, {4, 5, 99});
        EXPECT_TRUE(b == 3 || b == 6 || b == 7) << b;
        sawMax = sawMax || b == 7;
    }
    EXPECT_TRUE(sawMax);
    EXPECT_EQ(M::GenerateRandomInteger(5, 5), 5);  // an empty range draws min
    EXPECT_EQ(M::GenerateRandomInteger(0, 3, false, {0, 2}), 1);
    const int top = M::GenerateRandomInteger(2147483646, 2147483647, true, {2147483646});
    EXPECT_EQ(top, 2147483647);
    // Every candidate excluded: refused instead of drawing for ever.
    EXPECT_THROW(M::GenerateRandomInteger(0, 3, false, {0, 1, 2}), std::invalid_argument);
    EXPECT_THROW(M::GenerateRandomInteger(5, 5, false, {5}), std::invalid_argument);
}

TEST_F(RandomPicks, UniqueIntegersAreDistinctAndTheRangeMustHoldThem) {
    std::vector<int> all = M::GenerateRandomUniqueIntegers(10, 15, 5);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_TRUE(M::GenerateRandomUniqueIntegers(0, 10, 0).empty());
    EXPECT_THROW(M::GenerateRandomUniqueIntegers(0, 5, 6), std::invalid_argument);
}

TEST_F(RandomPicks, ElementsFromListRepeatOnlyAcrossRounds) {
    const std::vector<char> list{'a', 'b', 'c'};
    for (int run = 0; run < 20; ++run) {
        const auto picks = M::GetRandomElementsFromList(list, 6);
        ASSERT_EQ(picks.size(), 6u);
        for (int round = 0; round < 2; ++round) {
            std::vector<char> r(picks.begin() + round * 3, picks.begin() + round * 3 + 3);
            std::sort(r.begin(), r.end());
            EXPECT_EQ(r, list) << "each round of three is a permutation";
        }
    }
    // Exclusions hold across rounds; a round that runs out early starts over.
    for (char c : M::GetRandomElementsFromList(list, 7, {'a'})) EXPECT_NE(c, 'a');
    // Equal elements in the list do not stall the draw.
    EXPECT_EQ(M::GetRandomElementsFromList(std::vector<int>{1, 1, 2}, 5).size(), 5u);

    for (int i = 0; i < 50; ++i) EXPECT_NE(M::GetRandomElementFromList(list, {'b', 'c'}), 'b');
    EXPECT_EQ(M::GetRandomElementFromList(list, {'b', 'c'}), 'a');
    EXPECT_THROW(M::GetRandomElementFromList(list, {'a', 'b', 'c'}), std::invalid_argument);
    EXPECT_THROW(M::GetRandomElementsFromList(std::vector<int>{}, 2), std::out_of_range);
    EXPECT_TRUE(M::GetRandomElementsFromList(std::vector<int>{}, 0).empty());
}

TEST_F(RandomPicks, PicksReplayFromTheSeed) {
    const std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
    Random::Seed(7);
    const auto first = M::GetRandomElementsFromList(list, 12);
    Random::Seed(7);
    EXPECT_EQ(M::GetRandomElementsFromList(list, 12), first);
}
