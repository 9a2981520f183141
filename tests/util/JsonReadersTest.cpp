// The JSON field readers over the engine's parsed JSON values.
#include <gtest/gtest.h>

#include "platform/Json.h"
#include "util/UtilScript.h"

using namespace pw;

// The ASSERT keeps the later `*v` from dereferencing an empty optional. GetInt throws on text that
// is not a number unless its third argument is true, which gives 0 instead. The value of `big` is
// 2^53 + 1, which a double cannot hold, so it must not pass through one.
TEST(JsonReaders, ReadFieldsOfAParsedText) {
    std::optional<JsonValue> v =
        JsonValue::Parse(R"({"name": "kiosk", "count": 42, "flag": true, "ratio": 0.25, "big": 9007199254740993,
                             "numText": "17", "none": null, "nested": {"a": 1}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(UtilScript::GetString("name", *v), "kiosk");
    EXPECT_EQ(UtilScript::GetString("nested", *v), R"({"a":1})");
    EXPECT_EQ(UtilScript::GetString("none", *v), "");
    EXPECT_EQ(UtilScript::GetInt("count", *v), 42);
    EXPECT_EQ(UtilScript::GetInt("numText", *v), 17);
    EXPECT_EQ(UtilScript::GetInt("missing", *v), 0);
    EXPECT_THROW(UtilScript::GetInt("name", *v), std::invalid_argument);
    EXPECT_EQ(UtilScript::GetInt("name", *v, true), 0);
    EXPECT_TRUE(UtilScript::GetBool("flag", *v));
    EXPECT_FLOAT_EQ(UtilScript::GetFloat("ratio", *v), 0.25f);
    EXPECT_EQ(UtilScript::GetLong("big", *v), 9007199254740993LL) << "64-bit integers read exactly";
}

// The text stops after the colon, so Parse returns an empty optional and puts a message in
// `error`.
TEST(JsonReaders, ABrokenTextIsAnErrorNotACrash) {
    std::string error;
    EXPECT_FALSE(JsonValue::Parse(R"({"a": )", &error));
    EXPECT_FALSE(error.empty());
}
