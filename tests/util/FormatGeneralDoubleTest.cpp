/*
 * Pins the exact text produced by the number formatters and the placeholder filler, with tables of
 * values and expected strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/Format.h"

using namespace pw;

// The text must be the shortest that reads back as the same double, so 0.1 and 0.09999999999999998
// stay distinct. Plain digits hold for 1.5e-5 and 1e14, while 1e-6 and 1e15 switch to an exponent
// of at least two digits.
TEST(FormatGeneralDouble, ShortestRoundTripTextWithoutExponentInTheUsualRange) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {2.0, "2"},
        {0.1, "0.1"},
        {-0.25, "-0.25"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.09999999999999998, "0.09999999999999998"},
        {1.5e-5, "0.000015"},
        {123456789012345.0, "123456789012345"},
        {1e14, "100000000000000"},
        {1e15, "1e+15"},
        {1e-6, "1e-06"},
        {5000000000.0, "5000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneralDouble(c.value), c.text) << c.text;
}

// Rounding to seven digits turns 234.99997 into 235; 12345678 has eight, so its last one is
// rounded away and filled with a zero.
TEST(FormatDisplay, SevenSignificantDigitsHideFloatNoise) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {double(234.99997f), "235"},
        {234.99997, "235"},
        {double(0.1f), "0.1"},
        {12.5, "12.5"},
        {0, "0"},
        {1234567.4, "1234567"},
        {12345678, "12345680"},
        {-3.25, "-3.25"},
        {double(1.15f * 0.22f), "0.253"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDisplay(c.value), c.text) << c.value;
}

TEST(FillPlaceholder, TheFirstPlaceholderTakesTheValueOrItIsAppended) {
    EXPECT_EQ(pw::FillPlaceholder("Sell {0} products", "6"), "Sell 6 products");
    EXPECT_EQ(pw::FillPlaceholder("{0} and {0}", "$5"), "$5 and {0}");
    EXPECT_EQ(pw::FillPlaceholder("Need", "$12"), "Need $12");
}
