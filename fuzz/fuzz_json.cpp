// The quick JSON reader against nlohmann's on arbitrary text: whatever the quick reader takes,
// nlohmann's parser takes too and builds the same tree (member order, duplicate keys, and each
// number's kind and value alike), and an object with more keys than the limit is refused. The
// scene loader and the save's values rely on the two giving one reading of a text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// This target tests an engine-private reader directly.
#define PW_PLATFORM_DETAIL 1
#include "FuzzCheck.h"
#include "platform/detail/JsonQuickParse.h"

using pw::detail::Json;

namespace {

// Same shape, kinds and values; doubles bit for bit (NaN cannot occur in JSON).
bool Same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            auto i = a.items().begin();
            auto j = b.items().begin();
            for (; i != a.items().end(); ++i, ++j)
                if (i.key() != j.key() || !Same(i.value(), j.value())) return false;
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (size_t k = 0; k < a.size(); ++k)
                if (!Same(a[k], b[k])) return false;
            return true;
        }
        case Json::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        default:
            return a == b;
    }
}

// The most keys of any object in the tree.
size_t MostKeys(const Json& j) {
    size_t most = j.is_object() ? j.size() : 0;
    if (j.is_structured())
        for (const auto& v : j) most = std::max(most, MostKeys(v));
    return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json quick;
    if (!pw::detail::QuickParseJson(text, SIZE_MAX, quick)) {
        PW_FUZZ_CHECK(quick.is_null());
        return 0;
    }
    const Json full = Json::parse(text.begin(), text.end(), nullptr, false);
    PW_FUZZ_CHECK(!full.is_discarded());
    PW_FUZZ_CHECK(Same(quick, full));
    // The key limit (duplicate keys count, and the tree keeps one of each): a text whose largest
    // object has n distinct keys is refused under a limit of n - 1.
    if (const size_t most = MostKeys(full); most > 0) {
        Json refused;
        PW_FUZZ_CHECK(!pw::detail::QuickParseJson(text, most - 1, refused));
        PW_FUZZ_CHECK(refused.is_null());
    }
    return 0;
}
