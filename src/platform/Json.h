#pragma once
// A parsed JSON value as plain data, for code outside the engine layer that reads JSON texts
// (web answers, cached files): objects, arrays, strings, numbers, booleans and null.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pw {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    // Nothing (and the parser's reason in `error`) when the text is not JSON.
    static std::optional<JsonValue> Parse(std::string_view text, std::string* error = nullptr);

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsBool() const { return kind_ == Kind::Bool; }
    bool IsNumber() const { return kind_ == Kind::Number; }
    bool IsString() const { return kind_ == Kind::String; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsObject() const { return kind_ == Kind::Object; }

    bool Bool() const { return bool_; }
    double Number() const { return number_; }
    const std::string& String() const { return text_; }
    // The value's own JSON text (compact), as it was written for numbers.
    const std::string& Dump() const { return dump_; }

    // An object's member, or nullptr when absent (or when this is not an object).
    const JsonValue* Find(std::string_view key) const;
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }
    const std::vector<JsonValue>& items() const { return items_; }

private:
    friend struct JsonBuilder;
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string text_;
    std::string dump_ = "null";
    std::vector<std::pair<std::string, JsonValue>> members_;
    std::vector<JsonValue> items_;
};

}  // namespace pw
