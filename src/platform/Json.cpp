/*
 * Parses JSON text with nlohmann and copies the resulting tree into plain JsonValue nodes, so
 * callers need not see that library. Parse picks the reader and reports errors, then JsonBuilder
 * converts the tree recursively, and Find searches the members of the finished copy.
 */
#include "platform/Json.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/detail/JsonError.h"
#include "platform/detail/JsonQuickParse.h"

namespace pw {

struct JsonBuilder {
    static JsonValue Build(const nlohmann::ordered_json& j) {
        JsonValue v;
        // Every node stores its own text, so nested content is held again at each level above it.
        v.dump_ = j.dump();
        switch (j.type()) {
            case nlohmann::ordered_json::value_t::boolean:
                v.kind_ = JsonValue::Kind::Bool;
                v.bool_ = j.get<bool>();
                break;
            case nlohmann::ordered_json::value_t::number_integer:
            case nlohmann::ordered_json::value_t::number_unsigned:
            case nlohmann::ordered_json::value_t::number_float:
                v.kind_ = JsonValue::Kind::Number;
                // Whole numbers beyond 2^53 can lose digits as a double: 9007199254740993 reads as
                // 9007199254740992, while Dump() keeps it exact.
                v.number_ = j.get<double>();
                break;
            case nlohmann::ordered_json::value_t::string:
                v.kind_ = JsonValue::Kind::String;
                v.text_ = j.get<std::string>();
                break;
            case nlohmann::ordered_json::value_t::array:
                v.kind_ = JsonValue::Kind::Array;
                v.items_.reserve(j.size());
                for (const auto& e : j) v.items_.push_back(Build(e));
                break;
            case nlohmann::ordered_json::value_t::object:
                v.kind_ = JsonValue::Kind::Object;
                v.members_.reserve(j.size());
                for (auto it = j.begin(); it != j.end(); ++it) v.members_.emplace_back(it.key(), Build(it.value()));
                break;
            // Null needs no work, as a new JsonValue already has that kind and the text "null".
            default:
                break;
        }
        return v;
    }
};

std::optional<JsonValue> JsonValue::Parse(std::string_view text, std::string* error) {
    // The quick reader for plain text (the same tree), nlohmann's for the rest and for errors.
    nlohmann::ordered_json j;
    if (!detail::QuickParseJson(text, SIZE_MAX, j))
        j = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        if (error) {
            *error = detail::JsonSyntaxError(text);
            if (error->empty()) *error = "invalid JSON";
        }
        return std::nullopt;
    }
    return JsonBuilder::Build(j);
}

// A linear scan in member order. Other kinds have no members and give nullptr; the result points
// into this value and must not outlive it.
const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const auto& [k, v] : members_)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace pw
