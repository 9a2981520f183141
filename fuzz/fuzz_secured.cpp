// The secured-preferences decoder on arbitrary stored texts, with the shipped password, and the
// number readers on whatever it deciphers to. Whatever deciphers enciphers back to a text that
// deciphers to the same value.
// With PW_FUZZ_WRITE_SEEDS=<folder> it writes the enciphered forms of the keys and values the
// game stores (shipped password and salt) to that folder and exits: fuzz/make_seeds.py uses that.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Log.h"
#include "services/Global.h"
#include "services/GlobalScriptableObject.h"
#include "services/SecuredPrefs.h"

using namespace pw;

namespace {
const GlobalScriptableObject* Asset() {
    static const GlobalScriptableObject* asset = [] {
        Log::SetEcho(false);
        return Global::globalScriptableObject();
    }();
    return asset;
}

void WriteSeeds(const std::string& dir) {
    const GlobalScriptableObject* a = Asset();
    PW_FUZZ_CHECK(a != nullptr);
    int n = 0;
    for (const char* plain : {"level", "vibration", "sound", "adsRemoved", "lang", "0", "1", "-7", "2147483647", "12.5",
                              "-0.25", "1e+10", "True", "False", "en", "tr", ""}) {
        std::ofstream(dir + "/seed-" + std::to_string(n++), std::ios::binary)
            << SecuredPrefs::Encrypt(plain, a->securePrefPassword, a->securePrefSalt);
    }
    std::exit(0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("PW_FUZZ_WRITE_SEEDS"); dir && *dir) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const GlobalScriptableObject* asset = Asset();
    PW_FUZZ_CHECK(asset != nullptr);
    const std::string_view stored(reinterpret_cast<const char*>(data), size);
    const std::string plain = SecuredPrefs::Decrypt(stored, asset->securePrefPassword);
    int64_t i = 0;
    float f = 0;
    bool b = false;
    (void)SecuredPrefs::ParseInt(plain, i, INT32_MIN, INT32_MAX);
    (void)SecuredPrefs::ParseFloat(plain, f);
    (void)SecuredPrefs::ParseBool(plain, b);
    // A text that did not decipher comes back as it was (it may be any bytes); one that did is
    // the deciphered value, which must survive another round.
    if (plain != stored) {
        const std::string again = SecuredPrefs::Encrypt(plain, asset->securePrefPassword);
        PW_FUZZ_CHECK(again != plain);
        PW_FUZZ_CHECK(SecuredPrefs::Decrypt(again, asset->securePrefPassword) == plain);
    }
    Log::Clear();
    return 0;
}
