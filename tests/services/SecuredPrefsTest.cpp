// The stored texts are checked against tests/data/crypto/vectors.json, made by an independent
// implementation (make_vectors.py), so the file format stays readable by anything else that
// follows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "services/Global.h"
#include "services/SecuredPrefs.h"
#include "services/TestDirs.h"

using namespace pw;
namespace fs = std::filesystem;

namespace {
// A file that can't be opened gives an empty string, not an error, so the JSON parser is what
// complains about a missing file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parsed on first use and then shared by reference, so the tests in this program read the file
// once.
const nlohmann::json& Vectors() {
    static const nlohmann::json v =
        nlohmann::json::parse(ReadAll(std::string(PW_TEST_DATA_DIR) + "/crypto/vectors.json"));
    return v;
}

// The stored text of `text` under `password`, as the independent script computed it.
std::string Expected(const std::string& text, const std::string& password = "kelp") {
    for (const auto& v : Vectors()["secured"])
        if (v["text"] == text && v["password"] == password) return v["stored"];
    // This failure does not end the test, since a fatal one can't be used in a function that
    // returns a value. The caller goes on with an empty string.
    ADD_FAILURE() << "no vector for " << text;
    return {};
}

struct SecuredPrefsTest : ::testing::Test {
    pw::test::ScopedTempDir data{"secured-prefs"};
    pw::test::ScopedTempDir assetsDir{"secured-prefs-assets"};
    std::string dir = data.path;
    Engine engine{EngineConfig{.dataDir = dir}};

    SecuredPrefsTest() {
        Resources::SetAssetsDir("");
        Global::ResetForTests();
        SecuredPrefs::useSecure = true;
        Log::Clear();
    }
    // Runs after a failed assertion too, so a test that turned enciphering off or swapped the
    // assets leaves nothing behind for the next one.
    ~SecuredPrefsTest() override {
        SecuredPrefs::useSecure = true;
        Resources::SetAssetsDir("");
        Global::ResetForTests();
    }

    // The entries of the saved preference file: key -> stored string.
    std::map<std::string, std::string> SavedEntries() {
        // Saving first makes the check read what reached the disk, not what is held in memory.
        Prefs::Save();
        std::map<std::string, std::string> out;
        const auto doc = nlohmann::json::parse(ReadAll(dir + "/prefs.json"));
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            // Integers, floats and booleans go through the same text form, so an entry of another
            // type means a value bypassed the enciphering.
            EXPECT_EQ(it.value()["t"], "string") << it.key();
            out[it.key()] = it.value()["v"].get<std::string>();
        }
        return out;
    }

    // An assets folder holding only this GlobalData text (nothing at all when empty).
    void UseAssets(const std::string& globalData) {
        const std::string& assets = assetsDir.path;
        // Emptying the folder first keeps a settings file from an earlier call from standing in
        // for a missing one.
        fs::remove_all(assets);
        fs::create_directories(assets + "/settings");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the settings can be read.
        if (!globalData.empty()) std::ofstream(assets + "/settings/GlobalData.json") << globalData;
        Resources::SetAssetsDir(assets);
        // Global keeps the settings it has read, so without this reset the new folder would have
        // no effect.
        Global::ResetForTests();
    }
};
}  // namespace

TEST_F(SecuredPrefsTest, FreshInstallReadsDefaults) {
    EXPECT_EQ(SecuredPrefs::GetInt("sound", 1), 1);
    EXPECT_EQ(SecuredPrefs::GetInt("vibration", 0), 0);
    EXPECT_EQ(SecuredPrefs::GetString("lang", "en"), "en");
    EXPECT_EQ(SecuredPrefs::GetString("lang"), "");
    EXPECT_FALSE(SecuredPrefs::HasKey("level"));
    EXPECT_FALSE(SecuredPrefs::GetBool("adsRemoved", false));
}

TEST_F(SecuredPrefsTest, StoresOneEncipheredEntryInTheSharedFormat) {
    SecuredPrefs::SetInt("level", 7);
    EXPECT_EQ(SecuredPrefs::GetInt("level"), 7);
    EXPECT_EQ(SecuredPrefs::GetString("level"), "7");
    EXPECT_TRUE(SecuredPrefs::HasKey("level"));
    EXPECT_EQ(SecuredPrefs::GetRowString("level"), Expected("7"));

    const auto entries = SavedEntries();
    ASSERT_EQ(entries.size(), 1u);
    const auto& [key, value] = *entries.begin();
    // The key is enciphered like a value. A lookup enciphers the name again and searches for the
    // result, which works because equal input under the same salt and password gives equal text.
    EXPECT_EQ(key, Expected("level"));
    EXPECT_EQ(value, Expected("7"));
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(value.size(), 32u);
    EXPECT_EQ(key.substr(0, 20), value.substr(0, 20)) << "both begin with the encoded salt";
    EXPECT_EQ(ReadAll(dir + "/prefs.json").find("level"), std::string::npos) << "no plain key name on disk";

    // Both snapshots come after a save, so the comparison covers keys, values and the layout of
    // the file.
    const std::string before = ReadAll(dir + "/prefs.json");
    SecuredPrefs::SetInt("level", 7);
    SavedEntries();
    EXPECT_EQ(ReadAll(dir + "/prefs.json"), before) << "the same value writes byte-identical entries";
}

TEST_F(SecuredPrefsTest, EncryptMatchesEveryIndependentVector) {
    const std::string salt = Vectors()["salt"];
    for (const auto& v : Vectors()["secured"]) {
        const std::string text = v["text"], password = v["password"], stored = v["stored"];
        EXPECT_EQ(SecuredPrefs::Encrypt(text, password, salt), stored) << text << " / " << password;
        EXPECT_EQ(SecuredPrefs::Decrypt(stored, password), text) << text << " / " << password;
        const size_t n = text.size();
        // The stored bytes are the 15-byte salt plus whole 8-byte blocks, and padding adds at
        // least one byte. Seven bytes of text fit one block: 15 + 8 = 23 bytes, or 32 Base64
        // characters. Eight bytes need two: 31 bytes, 44 characters. Sixteen need three: 39 bytes,
        // 52 characters.
        EXPECT_EQ(stored.size(), n < 8 ? 32u : n < 16 ? 44u : 52u) << text;
    }
    // The asset's salt and password are the ones the vectors use.
    EXPECT_EQ(SecuredPrefs::Encrypt("sound", "kelp"), Expected("sound"));
    EXPECT_EQ(crypto::AsString(SecuredPrefs::GetIV()), salt);
}

TEST_F(SecuredPrefsTest, UndecipherableStoredValuesReadAsThemselves) {
    const std::string wrongPassword = Vectors()["wrong_password"]["stored"];  // "7" under kelp
    // A wrong password can by chance leave padding that looks valid, and the result would then be
    // garbage instead of the stored text. The vector has to be one where the padding is broken.
    ASSERT_FALSE(Vectors()["wrong_password"]["padding_ok"].get<bool>());
    struct Case {
        const char* what;
        std::string stored;
    } cases[] = {
        {"not Base64", "not base64 at all!"},
        {"salt only", "UXVpZXRIYXJib3JNaW50"},
        {"salt and half a block", "UXVpZXRIYXJib3JNaW50GlCca6w="},
        {"cut inside the Base64", Expected("7").substr(0, 31)},
        {"another password's value", Expected("7", "another password")},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        // Writes under the enciphered key but past the enciphering of the value, so the key is
        // found and only the value is bad.
        Prefs::SetString(Expected("level"), c.stored);
        EXPECT_EQ(SecuredPrefs::GetString("level"), c.stored) << c.what;
        // The default is for a missing key. Here the key exists, so even a broken or empty value
        // comes before "x", while the typed getters below fall back because the raw text does not
        // parse.
        EXPECT_EQ(SecuredPrefs::GetString("level", "x"), c.stored) << c.what;
        EXPECT_EQ(SecuredPrefs::GetInt("level", -5), -5) << c.what;
        EXPECT_FLOAT_EQ(SecuredPrefs::GetFloat("level", 2.5f), 2.5f) << c.what;
        EXPECT_TRUE(SecuredPrefs::GetBool("level", true)) << c.what;
    }
    EXPECT_EQ(SecuredPrefs::Decrypt(wrongPassword, "another password"), wrongPassword);
}

TEST_F(SecuredPrefsTest, TypedValuesUseInvariantTexts) {
    SecuredPrefs::SetFloat("f", 12.6f);
    EXPECT_EQ(SecuredPrefs::GetString("f"), "12.6");
    EXPECT_FLOAT_EQ(SecuredPrefs::GetFloat("f"), 12.6f);
    SecuredPrefs::SetFloat("f", -0.125f);
    EXPECT_EQ(SecuredPrefs::GetString("f"), "-0.125");
    // The lowest value has no positive counterpart in its type, so a parser that read the digits
    // first and negated them afterwards would overflow.
    SecuredPrefs::SetLong("l", std::numeric_limits<int64_t>::min());
    EXPECT_EQ(SecuredPrefs::GetLong("l"), std::numeric_limits<int64_t>::min());
    SecuredPrefs::SetInt("i", std::numeric_limits<int32_t>::min());
    EXPECT_EQ(SecuredPrefs::GetString("i"), "-2147483648");
    EXPECT_EQ(SecuredPrefs::GetInt("i"), std::numeric_limits<int32_t>::min());
    SecuredPrefs::SetBool("b", true);
    EXPECT_EQ(SecuredPrefs::GetString("b"), "True");
    EXPECT_TRUE(SecuredPrefs::GetBool("b", false));

    // Texts written by hand (or by another program) parse with blanks and a sign, nothing more.
    struct Case {
        const char* text;
        // 2147483648 is one more than an int32_t can hold, so the integer read falls back to 99
        // instead of wrapping round, while the float read takes it. Fractions, exponents and a
        // comma are refused here as well.
        int32_t asInt;  // with default 99
        float asFloat;  // with default 99
        int asBool;     // -1: default
    } cases[] = {
        {" -42 ", -42, -42.f, -1},
        {"+7", 7, 7.f, -1},
        {"2147483648", 99, 2147483648.f, -1},
        {"1.5", 99, 1.5f, -1},
        {"1e3", 99, 1000.f, -1},
        {"1,5", 99, 99.f, -1},
        {"", 99, 99.f, -1},
        {"abc", 99, 99.f, -1},
        {"\ttrue\n", 99, 99.f, 1},
        {"FALSE", 99, 99.f, 0},
        {"Infinity", 99, std::numeric_limits<float>::infinity(), -1},
        {"- 1", 99, 99.f, -1},
        {"0x10", 99, 99.f, -1},
    };
    for (const Case& c : cases) {
        SecuredPrefs::SetString("v", c.text);
        EXPECT_EQ(SecuredPrefs::GetInt("v", 99), c.asInt) << "'" << c.text << "'";
        // Exact comparison works because the expected floats, such as 1.5 and 2 to the power 31,
        // are held without rounding, and it also covers infinity.
        EXPECT_EQ(SecuredPrefs::GetFloat("v", 99.f), c.asFloat) << "'" << c.text << "'";
        bool b = false;
        // The flag b counts only when ParseBool returns true; otherwise -1 stands for text that is
        // no boolean.
        EXPECT_EQ(SecuredPrefs::ParseBool(c.text, b) ? int(b) : -1, c.asBool) << "'" << c.text << "'";
    }
}

TEST_F(SecuredPrefsTest, DecipheredBytesAreReadLikeLenientUtf8) {
    const std::string salt = Vectors()["salt"];
    // The literals are split after the hex escapes because an escape takes in every hex digit that
    // follows: written in one piece, the a, b and c of "abc" would become part of the last byte.
    struct Case {
        // A sequence that begins correctly and is cut short is replaced as a whole: E2 82 gives
        // one U+FFFD. In ED A0 80 the second byte can't follow the first, so the three bytes are
        // replaced one by one.
        std::string stored, read;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "abc",
         "abc"},  // a byte-order mark is dropped
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},  // a stray byte becomes U+FFFD
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},  // a cut sequence is one U+FFFD
        {"\xC3\xA7"
         "ay",
         "\xC3\xA7"
         "ay"},                                                    // valid UTF-8 is kept
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecuredPrefs::Decrypt(SecuredPrefs::Encrypt(c.stored, "kelp", salt), "kelp"), c.read);
}

TEST_F(SecuredPrefsTest, PlainModeStoresPlainEntries) {
    SecuredPrefs::useSecure = false;
    SecuredPrefs::SetString("sound", "1");
    EXPECT_EQ(Prefs::GetString("sound"), "1");
    EXPECT_EQ(SecuredPrefs::GetInt("sound"), 1);
    // Switching modes converts nothing. The lookup now searches for the enciphered form of
    // "sound", which is a different key from the plain one.
    SecuredPrefs::useSecure = true;
    EXPECT_FALSE(SecuredPrefs::HasKey("sound")) << "plain entries are not found once enciphering is on";
    EXPECT_EQ(SecuredPrefs::GetInt("sound", 3), 3);
}

// The password shapes the key as well as the value, so after a change the old entry is not misread
// but simply not found, and the caller's default applies.
TEST_F(SecuredPrefsTest, AnotherPasswordFindsNothingWrittenUnderTheOld) {
    SecuredPrefs::SetInt("level", 7);
    const std::string old = Prefs::GetString(Expected("level"));
    UseAssets(R"({"securePrefPassword": "another password", "securePrefSalt": "QuietHarborMint"})");
    EXPECT_FALSE(SecuredPrefs::HasKey("level"));
    EXPECT_EQ(SecuredPrefs::GetInt("level", 0), 0);
    EXPECT_EQ(SecuredPrefs::Decrypt(old, "another password"), old);
    SecuredPrefs::SetInt("level", 8);
    EXPECT_EQ(SecuredPrefs::GetInt("level"), 8);
    // "level" now exists twice, once under the key made with each password.
    EXPECT_EQ(SavedEntries().size(), 2u) << "the old entry stays, unreadable";
}

TEST_F(SecuredPrefsTest, DeleteAllAlsoRemovesPlainKeys) {
    Prefs::SetString("GameData", "{}");
    Prefs::SetFloat("TotalMoney", 10.f);
    SecuredPrefs::SetInt("sound", 0);
    SecuredPrefs::DeleteKey("sound");
    EXPECT_FALSE(SecuredPrefs::HasKey("sound"));
    EXPECT_TRUE(Prefs::HasKey("GameData"));
    // Stored again so that DeleteAll has an enciphered entry to remove beside the two plain ones.
    SecuredPrefs::SetInt("sound", 0);
    SecuredPrefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("GameData"));
    EXPECT_FALSE(Prefs::HasKey("TotalMoney"));
    EXPECT_FALSE(SecuredPrefs::HasKey("sound"));
}

// Without a usable password and salt, writes are dropped instead of falling back to plain text,
// and reads return the caller's default.
TEST_F(SecuredPrefsTest, WithoutAUsableSettingsAssetNothingIsStored) {
    const char* assets[] = {
        "",                                                              // missing
        "{not json",                                                     // unreadable
        R"({"securePrefSalt": "QuietHarborMint"})",                      // no password
        R"({"securePrefPassword": "kelp", "securePrefSalt": "short"})",  // salt of the wrong length
    };
    for (const char* text : assets) {
        UseAssets(text);
        // Cleared after the folder is swapped, so the error counted below comes from the calls
        // that follow. The settings are read at first use, and the failure is remembered, which is
        // why several calls report it once.
        Log::Clear();
        SecuredPrefs::SetInt("level", 3);
        EXPECT_EQ(SecuredPrefs::GetInt("level", 11), 11) << text;
        EXPECT_EQ(SecuredPrefs::GetString("lang", "en"), "en") << text;
        EXPECT_FALSE(SecuredPrefs::HasKey("level")) << text;
        EXPECT_TRUE(SavedEntries().empty()) << text;
        int errors = 0;
        for (const auto& line : Log::Captured())
            if (line.level == LogLevel::Error && line.text.find("#Global: settings asset \"GlobalData\"") == 0)
                ++errors;
        EXPECT_EQ(errors, 1) << "reported once: " << text;
    }
}
