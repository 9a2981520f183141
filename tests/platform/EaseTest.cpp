#include <gtest/gtest.h>

#include <cmath>

#include "platform/Ease.h"

using namespace pw;

namespace {
// Every curve, with its value at t = 0.5 from the closed forms.
struct MidCase {
    Ease ease;
    float half;
};
// For example InQuad gives 0.5 * 0.5 = 0.25, InExpo 2^-5 = 0.03125 and InSine 1 - cos(45°) =
// 0.2928932. The in-out curves all pass through 0.5 because of their symmetry.
const MidCase kMid[] = {
    {Ease::Linear, 0.5f},       {Ease::InSine, 0.2928932f},    {Ease::OutSine, 0.7071068f},
    {Ease::InOutSine, 0.5f},    {Ease::InQuad, 0.25f},         {Ease::OutQuad, 0.75f},
    {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},       {Ease::OutCubic, 0.875f},
    {Ease::InOutCubic, 0.5f},   {Ease::InQuart, 0.0625f},      {Ease::OutQuart, 0.9375f},
    {Ease::InOutQuart, 0.5f},   {Ease::InQuint, 0.03125f},     {Ease::OutQuint, 0.96875f},
    {Ease::InOutQuint, 0.5f},   {Ease::InExpo, 0.03125f},      {Ease::OutExpo, 0.96875f},
    {Ease::InOutExpo, 0.5f},    {Ease::InCirc, 0.1339746f},    {Ease::OutCirc, 0.8660254f},
    {Ease::InOutCirc, 0.5f},    {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},
    {Ease::InOutElastic, 0.5f}, {Ease::InBack, -0.0876975f},   {Ease::OutBack, 1.0876975f},
    {Ease::InOutBack, 0.5f},    {Ease::InBounce, 0.234375f},   {Ease::OutBounce, 0.765625f},
    {Ease::InOutBounce, 0.5f},
};
}  // namespace

TEST(Ease, EveryCurveHitsItsEndpointsExactlyAndKnownMidValues) {
    // Stops the build when a curve is added without a row here. It compares only the number of
    // rows, so a curve listed twice would not be noticed.
    static_assert(sizeof(kMid) / sizeof(kMid[0]) == size_t(kEaseCount), "one row per curve");
    for (const MidCase& c : kMid) {
        SCOPED_TRACE(EaseName(c.ease));
        EXPECT_EQ(Evaluate(c.ease, 0.f), 0.f);
        EXPECT_EQ(Evaluate(c.ease, 1.f), 1.f);
        EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.half, 1e-5f);
        // Out of range and NaN clamp instead of extrapolating.
        EXPECT_EQ(Evaluate(c.ease, -3.f), 0.f);
        EXPECT_EQ(Evaluate(c.ease, 7.f), 1.f);
        EXPECT_EQ(Evaluate(c.ease, std::nanf("")), 0.f);
        // The closed forms run into their endpoints (no jump at 0 or 1; Circ is steepest there).
        EXPECT_NEAR(Evaluate(c.ease, 1e-6f), 0.f, 2e-3f);
        // The tolerance is set by Circ: InCirc at 1 - 1e-6 is about 1 - sqrt(2e-6), or 0.0014
        // short of 1, which the 1e-5 used elsewhere would not allow.
        EXPECT_NEAR(Evaluate(c.ease, 1.f - 1e-6f), 1.f, 2e-3f);
    }
}

// The tween pass's fractions are in 0..1 already and skip the clamp where the curve does not
// need it: the values must be the very same floats as Evaluate's, the ends included.
TEST(Ease, UnitFormGivesEvaluatesValuesOnZeroToOne) {
    for (int i = 0; i < kEaseCount; ++i) {
        const Ease e = Ease(i);
        SCOPED_TRACE(EaseName(e));
        const float edges[] = {0.f,    1.f,  std::nextafter(1.f, 0.f), std::nextafter(0.f, 1.f),
                               1e-30f, 0.5f, std::nextafter(0.5f, 0.f)};
        for (float t : edges) EXPECT_EQ(EvaluateUnit(e, t), Evaluate(e, t)) << "t=" << t;
        for (int k = 0; k <= 4096; ++k) {
            const float t = float(k) / 4096.f;
            ASSERT_EQ(EvaluateUnit(e, t), Evaluate(e, t)) << "t=" << t;
        }
    }
}

TEST(Ease, InOutFormsArePointSymmetricAndOutMirrorsIn) {
    const Ease families[][3] = {
        {Ease::InSine, Ease::OutSine, Ease::InOutSine},    {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic}, {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint}, {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
        {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},    {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack},    {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
    };
    // Each row is read by position: `f[0]` is the in form, `f[1]` the out form and `f[2]` the
    // in-out form.
    for (const auto& f : families) {
        SCOPED_TRACE(EaseName(f[0]));
        for (float t = 0.05f; t < 1.f; t += 0.1f) {
            EXPECT_NEAR(Evaluate(f[1], t), 1.f - Evaluate(f[0], 1.f - t), 1e-5f) << "t=" << t;
            EXPECT_NEAR(Evaluate(f[2], t) + Evaluate(f[2], 1.f - t), 1.f, 1e-5f) << "t=" << t;
            // The in-out form is the in form squeezed into the first half (Back and Elastic use
            // their own in-out constants).
            if (t < 0.5f && f[0] != Ease::InBack && f[0] != Ease::InElastic) {
                // For Quad at t = 0.25 this is 0.5 * InQuad(0.5) = 0.125.
                EXPECT_NEAR(Evaluate(f[2], t), 0.5f * Evaluate(f[0], 2.f * t), 1e-5f) << "t=" << t;
            }
        }
    }
}

TEST(Ease, NamesRoundTrip) {
    for (int i = 0; i < kEaseCount; ++i) {
        Ease back = Ease::Linear;
        ASSERT_TRUE(EaseFromName(EaseName(Ease(i)), back)) << i;
        EXPECT_EQ(int(back), i);
    }
    // Starts from a value other than Linear, so that a failed lookup which reset its output to the
    // first curve would be noticed.
    Ease untouched = Ease::InBack;
    EXPECT_FALSE(EaseFromName("OutQuadratic", untouched));
    EXPECT_FALSE(EaseFromName(nullptr, untouched));
    EXPECT_EQ(untouched, Ease::InBack);
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}
