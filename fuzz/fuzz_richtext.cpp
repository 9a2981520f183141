// The rich-text parser on arbitrary label texts: the runs it returns are never empty, lie inside
// the plain text in order without overlapping, and the size estimate is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/UiText.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    std::string plain;
    std::vector<TextRun> runs;
    for (bool rich : {true, false}) {
        ParseRichText(source, rich, plain, runs);
        PW_FUZZ_CHECK(plain.size() <= source.size());
        if (!rich) PW_FUZZ_CHECK(plain == source);
        size_t end = 0;
        for (const TextRun& r : runs) {
            PW_FUZZ_CHECK(r.length > 0);
            PW_FUZZ_CHECK(r.begin >= end);
            PW_FUZZ_CHECK(size_t(r.begin) + r.length <= plain.size());
            PW_FUZZ_CHECK(std::isfinite(r.size) && r.size >= 0 && r.size <= 1000);
            end = size_t(r.begin) + r.length;
        }
        const Vec2 s = EstimateTextSize(plain, runs, 36.f, false);
        PW_FUZZ_CHECK(std::isfinite(s.x) && std::isfinite(s.y) && s.x >= 0 && s.y >= 0);
    }
    return 0;
}
