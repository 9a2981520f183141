// Reading numbers into records: a number that the field's type cannot hold is an error with its
// path, and the field keeps its value; nothing is wrapped or converted out of range.
#include "platform/Record.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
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
        ASSERT_TRUE(r.parsed);
        if (!*c.error) {
            EXPECT_TRUE(r.fieldErrors.empty()) << r.error;
            continue;
        }
        ASSERT_EQ(r.fieldErrors.size(), 1u);
        EXPECT_EQ(r.fieldErrors[0].rfind(c.error, 0), 0u) << r.fieldErrors[0];
        EXPECT_EQ(n.i, -7);
        EXPECT_EQ(n.l, -7);
        EXPECT_EQ(n.f, -7.f);
        EXPECT_EQ(n.v.y, -7.f);
    }
    Numbers edge;
    ASSERT_TRUE(FromJson(R"({"i": -2147483648, "l": -9223372036854775808, "f": -3.4028235e38})", edge));
    EXPECT_EQ(edge.i, INT32_MIN);
    EXPECT_EQ(edge.l, INT64_MIN);
    EXPECT_EQ(edge.f, -FLT_MAX) << "the text of the largest float reads as it, not as an overflow";
}

// The record writer builds its text directly (no tree, its buffer reused) and must write what
// nlohmann's dump() writes, byte for byte: a text read back and dumped again is unchanged, for
// every kind of field, for escapes, numbers at their edges and nesting; what it cannot write
// (a string that is not UTF-8) has the tree's outcome.
#include <nlohmann/json.hpp>
#include "support/AllocationCounter.h"

namespace {

struct Inner {
    std::string s;
    std::vector<int32_t> ints;
    void Visit(Fields& f) {
        f("s", s);
        f("ints", ints);
    }
};

struct Everything {
    bool b = true;
    int32_t i = -2147483647 - 1;
    int64_t l = 9223372036854775807;
    float f = 12.6f;
    double d = 0.1;
    std::string s;
    Vec2 v2{0.f, -0.f};
    Vec3 v3{1e-7f, 3.f, 1e20f};
    Vec4 v4{FLT_MAX, -FLT_MIN, 0.5f, 100.f};
    Color c{1.f, 0.25f, 0.f, 1.f};
    Ref<SceneObject> ref;
    Binding bind;
    Inner inner;
    std::vector<Inner> list;
    std::vector<bool> flags{true, false};
    std::vector<std::string> none;
    void Visit(Fields& fs) {
        fs("b", b);
        fs("i", i);
        fs("l", l);
        fs("f", f);
        fs("d", d);
        fs("s", s);
        fs("v2", v2);
        fs("v3", v3);
        fs("v4", v4);
        fs("c", c);
        fs("ref", ref);
        fs("bind", bind);
        fs("inner", inner);
        fs("list", list);
        fs("flags", flags);
        fs("none", none);
    }
};

// The text nlohmann writes for the same values, in the same order.
std::string Redumped(const std::string& text) { return nlohmann::ordered_json::parse(text).dump(); }

}  // namespace

TEST(RecordText, TheTextIsWhatNlohmannWritesAndReadsBack) {
    const char* texts[] = {"",
                           "plain",
                           "quote \" backslash \\ slash /",
                           "\b\f\n\r\t \x01\x1f\x7f",
                           "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                           "a text longer than any short-string buffer"};
    const double doubles[] = {0.1, -0.0, 1e300, 5e-324, 123456789012345678.0, std::nan(""), HUGE_VAL};
    std::string out = "left over from before";
    for (const char* t : texts)
        for (double d : doubles) {
            SCOPED_TRACE(std::string(t) + " / " + std::to_string(d));
            Everything e;
            e.s = t;
            e.d = d;
            e.bind.call = "Poke";
            e.bind.hasArg = true;
            e.bind.argIsText = d > 1;
            e.bind.argText = t;
            e.bind.argNumber = d;
            e.inner = {t, {1, -2, 3}};
            e.list = {{t, {}}, {"b", {7}}};
            WriteRecordJson(
                &e, [](void* r, Fields& f) { static_cast<Everything*>(r)->Visit(f); }, out);
            EXPECT_EQ(out, Redumped(out));
            EXPECT_EQ(ToJson(e), out);
            if (!std::isfinite(d)) continue;  // written as null, as dump() writes it: not read back
            Everything back;
            ASSERT_TRUE(FromJson(out, back)) << out;
            EXPECT_EQ(back.s, e.s);
            EXPECT_EQ(back.inner.s, e.inner.s);
            EXPECT_EQ(back.bind.call, e.bind.call);
        }
}

TEST(RecordText, AStringThatIsNotUtf8IsRefusedAsTheTreeWriterRefusesIt) {
    Everything e;
    e.inner.s = "cut \xe2\x82";  // a sequence cut short: dump() refuses it
    std::string out;
    EXPECT_THROW(ToJson(e, out), nlohmann::ordered_json::type_error);
}

TEST(RecordText, ARepeatedWriteAllocatesNothingOnceTheBufferHasGrown) {
    Everything e;
    e.s = "a text longer than any short-string buffer";
    e.list = {{"x", {1, 2}}, {"y", {3}}};
    std::string out;
    ToJson(e, out);
    const std::string first = out;
    const uint64_t before = AllocationCounter::Total();
    for (int i = 0; i < 3; ++i) ToJson(e, out);
    EXPECT_EQ(AllocationCounter::Total() - before, 0u);
    EXPECT_EQ(out, first);
}
