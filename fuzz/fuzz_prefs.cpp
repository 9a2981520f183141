// The preference store's reader: arbitrary bytes as prefs.json in an otherwise empty data
// folder, loaded as the game loads it at start, then read through the typed getters.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

using namespace pw;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory where there is a tmpfs: every input is written, saved and read back from disk.
    static const std::string dir = std::string(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                                   "/printworks-fuzz-prefs-" + std::to_string(::getpid());
    static Engine* engine = [] {
        Log::SetEcho(false);
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
        return new Engine(EngineConfig{.dataDir = dir});
    }();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    {
        std::ofstream out(dir + "/prefs.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    {
        PrefsStore store(*engine);
        for (const char* key : {"GameData", "TotalMoney", "CurrentLevel", "CurrentLevelForUI", "LoopLevels"}) {
            (void)store.HasKey(key);
            (void)store.GetInt(key, 0);
            (void)store.GetFloat(key, 0.f);
            (void)store.GetString(key, "");
        }
        // What loaded saves and loads back to the same values.
        store.SetInt("fuzz", 7);
        PW_FUZZ_CHECK(store.Save());
    }
    {
        PrefsStore again(*engine);
        PW_FUZZ_CHECK(again.GetInt("fuzz", 0) == 7);
    }
    Log::Clear();
    return 0;
}
