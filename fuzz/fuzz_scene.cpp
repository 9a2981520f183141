// The scene loader on arbitrary text: it must report or load, then tear down, never crash.
// Every component type of the game is linked in, so the shipped scene's objects come alive
// (Awake, OnEnable) as they do when the game starts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Engine.h"
#include "platform/Log.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine* engine = [] {
        Log::SetEcho(false);
        return new Engine(EngineConfig{.dataDir = "/tmp/printworks-fuzz-scene"});
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const LoadResult r = engine->LoadSceneText(text, "fuzz.json");
    if (!r) {
        // A refused file leaves nothing behind and says where in one line.
        PW_FUZZ_CHECK(engine->scene().objectCount() == 0);
        PW_FUZZ_CHECK(r.error.rfind("fuzz.json", 0) == 0);
        PW_FUZZ_CHECK(r.error.find('\n') == std::string::npos);
    }
    engine->scene().Clear();
    PW_FUZZ_CHECK(engine->scene().objectCount() == 0);
    Log::Clear();
    return 0;
}
