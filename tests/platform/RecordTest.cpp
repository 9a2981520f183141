// Reading numbers into records: a number that the field's type cannot hold is an error with its
// path, and the field keeps its value; nothing is wrapped or converted out of range.
#include "platform/Record.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

using namespace pw;

namespace {

// Each field starts at -7, a value that no case below supplies, so a field still holding -7 after
// the read was not written. Visit ties the JSON keys to the fields.
struct Numbers {
    int32_t i = -7;
    int64_t l = -7;
    float f = -7;
    Vec3 v{-7, -7, -7};
    void Visit(Fields& fields) {
        fields("i", i);
        fields("l", l);
        fields("f", f);
        fields("v", v);
    }
};

}  // namespace

TEST(RecordNumbers, NumbersOutsideTheirFieldsTypeAreReportedAndNotStored) {
    // The limits are tried from both sides: 2147483647 reads, 2147483648 does not. 4294967301 is
    // 2^32 + 5, so a cast to 32 bits would quietly store 5 instead of failing.
    const struct {
        const char* json;
        const char* error;  // "" when the field reads
    } cases[] = {
        {R"({"i": 2147483647})", ""},
        {R"({"i": -2147483648})", ""},
        {R"({"i": 2147483648})", "i: expected an integer from -2147483648 to 2147483647"},
        {R"({"i": 4294967301})", "i: expected an integer"},
        {R"({"i": 1e20})", "i: expected an integer"},
        {R"({"i": -1e20})", "i: expected an integer"},
        {R"({"i": 18446744073709551615})", "i: expected an integer"},
        {R"({"i": 3.5})", "i: expected an integer"},
        {R"({"l": 9223372036854775807})", ""},
        {R"({"l": 9223372036854775808})", "l: expected an integer that fits in 64 bits"},
        {R"({"l": 9.3e18})", "l: expected an integer that fits in 64 bits"},
        {R"({"l": -9.3e18})", "l: expected an integer that fits in 64 bits"},
        {R"({"f": 3.4028235e38})", ""},
        {R"({"f": 1e39})", "f: expected a number within a float's range"},
        {R"({"f": -1e308})", "f: expected a number within a float's range"},
        {R"({"v": [1, 1e39, 2]})", "v: expected 3 numbers within a float's range"},
        {R"({"v": 1e300})", "v: expected a number within a float's range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Numbers n;
        const RecordReadResult r = FromJson(c.json, n);
        // parsed is true in the failing cases too: the text is valid JSON, and the trouble is
        // listed per field.
        ASSERT_TRUE(r.parsed);
        if (!*c.error) {
            EXPECT_TRUE(r.fieldErrors.empty()) << r.error;
            continue;
        }
        ASSERT_EQ(r.fieldErrors.size(), 1u);
        // rfind from position 0 tests for a prefix, so the shorter expected texts need not spell
        // out the rest of the message.
        EXPECT_EQ(r.fieldErrors[0].rfind(c.error, 0), 0u) << r.fieldErrors[0];
        EXPECT_EQ(n.i, -7);
        EXPECT_EQ(n.l, -7);
        EXPECT_EQ(n.f, -7.f);
        EXPECT_EQ(n.v.y, -7.f);
    }
    // As a double, 3.4028235e38 lies slightly above FLT_MAX (about 3.4028234664e38), so a range
    // check made before rounding to float would refuse it.
    Numbers edge;
    ASSERT_TRUE(FromJson(R"({"i": -2147483648, "l": -9223372036854775808, "f": -3.4028235e38})", edge));
    EXPECT_EQ(edge.i, INT32_MIN);
    EXPECT_EQ(edge.l, INT64_MIN);
    EXPECT_EQ(edge.f, -FLT_MAX) << "the text of the largest float reads as it, not as an overflow";
}
