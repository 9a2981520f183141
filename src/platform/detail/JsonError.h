#pragma once
// Why a text is not JSON, in the JSON reader's own words ("[json.exception.parse_error.101]
// parse error at line 3, column 7: ..."), found without throwing: the browser build compiles
// most of the code without exception catching, so no reader may rely on a catch to learn it.
#include <string>
#include <string_view>

namespace pw::detail {

// The reader's message for the first error in `text`, or "" when the text is valid JSON.
std::string JsonSyntaxError(std::string_view text);

}  // namespace pw::detail
