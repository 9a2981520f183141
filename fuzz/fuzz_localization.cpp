// The localisation table reader on arbitrary language files: a table or one error line naming
// the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Localization.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LocalizationTable table;
    std::string error;
    if (!Localization::ParseTable(text, "xx.json", table, error)) {
        PW_FUZZ_CHECK(error.rfind("xx.json: ", 0) == 0);
    } else {
        PW_FUZZ_CHECK(error.empty());
    }
    return 0;
}
