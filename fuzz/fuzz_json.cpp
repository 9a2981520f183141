// The JSON reader on arbitrary text against nlohmann's parser, the reference it must agree with:
// the same texts taken and refused, and for every text taken the same tree (member order,
// repeated keys, each number's kind and value: the dumps are equal). Plain text takes the
// reader's quick path, anything else nlohmann's, so a quick path that reads a text differently
// shows here.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<pw::JsonValue> ours = pw::JsonValue::Parse(text);
    const auto reference = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    PW_FUZZ_CHECK(ours.has_value() == !reference.is_discarded());
    if (ours) PW_FUZZ_CHECK(ours->Dump() == reference.dump());
    return 0;
}
