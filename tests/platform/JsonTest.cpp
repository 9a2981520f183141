// The engine's JSON reading gives the tree nlohmann's parser gives, whichever reader takes the
// text: member order, repeated keys, number kinds ("1" unsigned, "-1" signed, "1.0" a double) and
// values to the last bit, escapes, and the same refusals. The compact dump shows all of those.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/Json.h"

using namespace pw;

namespace {

std::string Reference(const std::string& text) {
    const auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    return j.is_discarded() ? "<refused>" : j.dump();
}

std::string Ours(const std::string& text) {
    const std::optional<JsonValue> v = JsonValue::Parse(text);
    return v ? v->Dump() : "<refused>";
}

}  // namespace

TEST(Json, ReadsAsNlohmannDoes) {
    const char* texts[] = {
        // numbers: kinds, limits, rounding, exponents
        "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "123456789012345678901234567890", "0.1", "-0.0", "1.5", "0.30000000000000004", "1e5",
        "1E+2", "2e-3", "1.25e-10", "9007199254740993.0", "9007199254740993", "1.7976931348623157e308", "4.9e-324",
        "2.2250738585072014e-308", "1e-400", "0.000000000000000000000123", "12.6", "[0.1, 0.2, 0.7]",
        "3.14159265358979323846264338327950288", "1e22", "1e23", "123456.789e-3",
        // strings and escapes, \u ones and UTF-8 too
        R"("")", R"("plain")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u00e9\ud83d\ude00")", "\"caf\xc3\xa9\"",
        // structure: order, repeated keys, nesting, spacing
        R"({"b": 1, "a": 2, "c": {"z": [], "y": {}}})", R"({"a": 1, "b": 2, "a": 3})",
        R"({"a": {"x": 1}, "a": {"y": 2}})", " \t\r\n[ 1 ,\n2 , [ [ ] ] , { } ] \n", "true", "false", "null",
        R"([true, false, null, "x", -1, 1.0])",
        // refusals
        "", " ", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "01", "-", "1.", ".5", "1e", "+1", "[1 2]", "tru", "nul", "\"open",
        "\"tab\there\"", R"("\x")", "1e400", "[1] x", "{}{}", "\xef\xbb\xbf{}", "/* c */ 1", "NaN", "\"\xff\"",
        "\"\xc0\xaf\"", R"("\ud800")"};
    for (const char* t : texts) EXPECT_EQ(Ours(t), Reference(t)) << "text: " << t;
}

TEST(Json, ReadsTheShippedSceneAsNlohmannDoes) {
    std::ifstream in(PW_ASSETS_DIR "/scenes/factory.json", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    ASSERT_GT(text.size(), 1000u);
    EXPECT_EQ(Ours(text), Reference(text));
}

TEST(Json, DeepNestingIsReadOrRefusedWithoutACrash) {
    for (int depth : {10, 300, 1000}) {
        const std::string text = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
        EXPECT_EQ(Ours(text), Reference(text)) << depth;
        const std::string open = std::string(size_t(depth), '[');
        EXPECT_EQ(Ours(open), "<refused>") << depth;
    }
}
