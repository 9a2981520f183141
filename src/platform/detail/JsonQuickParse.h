#pragma once
// A quicker reading of plain JSON text into the same tree nlohmann's parser builds (member order,
// duplicate keys, number kinds and values alike), for the scene files read at start-up. It only
// takes the common form: ASCII strings without \u escapes, no byte-order mark, nesting up to
// kQuickParseMaxDepth levels, objects of at most `maxFields` keys (duplicates counted). On anything
// else, invalid text included, it answers false and leaves `out` null: the caller then reads the
// text as before (its checks, then nlohmann's parser), so errors and rare forms keep their
// messages and their results.
#ifndef PW_PLATFORM_DETAIL  // defined for the engine layer's own sources only (CMakeLists.txt)
#error "platform/detail/ headers are private to the engine layer (src/platform outside backend/)"
#endif
#include <cstddef>
#include <string_view>

#include "platform/detail/JsonFields.h"

namespace pw::detail {

constexpr int kQuickParseMaxDepth = 256;

bool QuickParseJson(std::string_view text, size_t maxFields, Json& out);

}  // namespace pw::detail
