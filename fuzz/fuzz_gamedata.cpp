// The "GameData" record reader on arbitrary text. A record that reads without a problem writes
// back to a text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "game/frame/GameData.h"
#include "platform/Log.h"
#include "platform/Record.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GameData g;
    const RecordReadResult r = FromJson(text, g);
    if (r) {
        const std::string once = ToJson(g);
        GameData back;
        PW_FUZZ_CHECK(FromJson(once, back));
        PW_FUZZ_CHECK(ToJson(back) == once);
    }
    Log::Clear();
    return 0;
}
