/*
 * Exercises the static helpers of UtilScript: tagged logging, the file cache, colour and number
 * conversion, links, restart and quit, delayed action chains and JSON field readers. Tests that
 * need an engine use a fixture which gives each one a freshly emptied root folder and a cleared
 * log, so counts of captured lines start from zero. The JSON readers run against a small
 * hand-built node type instead of a parser, which lets a test state a value and its JSON text
 * separately.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "platform/Engine.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "util/UtilScript.h"

using namespace pw;
using U = UtilScript;
namespace fs = std::filesystem;

namespace {
// Carries no behaviour; it only gives ChainMethod a component on a scene object to run on.
class Host final : public Component {};
PW_COMPONENT(Host);

struct UtilScriptFixture : ::testing::Test {
    // Removes what an earlier run left behind, so "no folder yet" checks hold. The engine creates
    // what it needs later.
    static std::string Dir(const char* name) {
        const std::string d = ::testing::TempDir() + "/utilscript-" + name;
        fs::remove_all(d);
        return d;
    }
    // Must stay declared before the engine: members are initialised in declaration order and the
    // engine's data folder is built from this path.
    std::string root = Dir("root");
    Engine engine{EngineConfig{.dataDir = root + "/data"}};
    void SetUp() override {
        Log::SetEcho(false);
        Log::Clear();
    }
    // Echo is a global switch, so it is turned back on for tests outside this fixture.
    void TearDown() override { Log::SetEcho(true); }
    size_t ErrorLines() const {
        size_t n = 0;
        // The comparison adds 1 for an error line and 0 for any other level.
        for (const auto& l : Log::Captured()) n += l.level == LogLevel::Error;
        return n;
    }
};

// A JSON node for the field readers: the kinds they look at, with the JSON text of each value.
struct Node {
    enum class Kind { Null, String, Number, Bool, Object };
    Kind kind = Kind::Object;
    std::string text;  // a string's value
    double number = 0;
    bool flag = false;
    std::string json;  // the value's JSON text
    // The transparent comparator lets Find look up a string_view without building a std::string.
    std::map<std::string, Node, std::less<>> fields;

    // The text is quoted but not escaped, so it must not hold quotes or backslashes if Dump is to
    // be valid JSON.
    static Node Str(std::string s) { return {Kind::String, s, 0, false, "\"" + s + "\"", {}}; }
    // The JSON text is passed in because formatting a double could give another spelling, such as
    // 3e+09 for 3000000000.
    static Node Num(double v, std::string json) { return {Kind::Number, "", v, false, std::move(json), {}}; }
    static Node Boolean(bool b) { return {Kind::Bool, "", 0, b, b ? "true" : "false", {}}; }
    static Node Nil() { return {Kind::Null, "", 0, false, "null", {}}; }

    // A missing key gives nullptr, while a present null gives a node whose IsNull is true. The
    // readers must cope with both.
    const Node* Find(std::string_view key) const {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }
    bool IsNull() const { return kind == Kind::Null; }
    bool IsString() const { return kind == Kind::String; }
    bool IsNumber() const { return kind == Kind::Number; }
    bool IsBool() const { return kind == Kind::Bool; }
    std::string String() const { return text; }
    double Number() const { return number; }
    bool Bool() const { return flag; }
    std::string Dump() const { return json; }
};
}  // namespace

TEST_F(UtilScriptFixture, LogWritersTagTheSource) {
    U::Log("Maintainer", "Low Memory Detected");
    U::LogError("ManagerPool", "empty pool");
    U::Log("Global", "coloured", Color(1, 0, 0, 1));
    ASSERT_EQ(Log::Captured().size(), 3u);
    EXPECT_EQ(Log::Captured()[0].text, "#Maintainer: Low Memory Detected");
    EXPECT_EQ(Log::Captured()[0].level, LogLevel::Info);
    EXPECT_EQ(Log::Captured()[1].text, "#ManagerPool: empty pool");
    EXPECT_EQ(Log::Captured()[1].level, LogLevel::Error);
    // The colour overload writes the tag as RRGGBB without alpha and puts three # marks before the
    // source instead of one.
    EXPECT_EQ(Log::Captured()[2].text, "<color=#FF0000>###Global: coloured</color>");
}

TEST_F(UtilScriptFixture, CacheRoundTrip) {
    const std::string folder = root + "/data/CachedData";
    EXPECT_EQ(U::CacheFolder(), folder);
    EXPECT_FALSE(U::CacheRead("avatar.png").has_value()) << "no folder yet";
    EXPECT_FALSE(U::IsCached("avatar.png"));

    // The explicit length keeps the zero byte in the middle; a plain literal would stop after
    // "PNG".
    const std::string bytes("\x89PNG\0\x01\x02", 7);
    ASSERT_TRUE(U::CacheCreate("avatar.png", bytes));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(U::IsCached("avatar.png"));
    EXPECT_EQ(U::CacheRead("avatar.png"), bytes);

    ASSERT_TRUE(U::CacheCreate("avatar.png", "v2"));  // replaces the earlier content
    EXPECT_EQ(U::CacheRead("avatar.png"), "v2");
    // No temporary file may remain beside the entry once the write has succeeded.
    EXPECT_FALSE(fs::exists(folder + "/avatar.png.tmp"));

    EXPECT_TRUE(U::CacheDelete("avatar.png"));
    EXPECT_FALSE(U::IsCached("avatar.png"));
    EXPECT_FALSE(U::CacheRead("avatar.png").has_value());
    EXPECT_TRUE(U::CacheDelete("avatar.png")) << "deleting a missing file is not a failure";

    // An empty name does nothing and says nothing.
    EXPECT_FALSE(U::CacheCreate("", "x"));
    EXPECT_FALSE(U::IsCached(""));
    EXPECT_FALSE(U::CacheRead("").has_value());
    // An empty name is treated as "no file", unlike the unsafe names in the next test, which each
    // log an error.
    EXPECT_EQ(ErrorLines(), 0u);
}

TEST_F(UtilScriptFixture, CacheRefusesNamesThatLeaveItsFolder) {
    // Creates the cache folder and one known file, whose content and solitude are checked at the
    // end.
    ASSERT_TRUE(U::CacheCreate("inside", "keep"));
    // Files a bad name could reach: next to the cache, in the data folder, and absolute.
    ASSERT_TRUE(WriteFileAtomic(root + "/data/prefs.json", "{}"));
    const std::string absolute = root + "/outside.txt";
    // Covers both slash styles, dot names, an absolute path and an embedded zero. "a..b" would
    // stay in the folder but is refused as well, since it contains two dots in a row. The
    // zero-byte name is 6 + 1 + 4 = 11 characters; a C path function would read it as "inside" and
    // reach the existing file.
    const std::string names[] = {"../prefs.json",
                                 "../../escape",
                                 "sub/file",
                                 "..\\prefs.json",
                                 absolute,
                                 "..",
                                 ".",
                                 "a..b",
                                 std::string("inside\0.png", 11),
                                 "dir/",
                                 "/",
                                 "\\windows"};
    for (const std::string& name : names) {
        Log::Clear();
        EXPECT_FALSE(U::IsSafeCacheName(name)) << name;
        EXPECT_FALSE(U::CacheCreate(name, "evil")) << name;
        EXPECT_FALSE(U::IsCached(name)) << name;
        EXPECT_FALSE(U::CacheRead(name).has_value()) << name;
        EXPECT_FALSE(U::CacheDelete(name)) << name;
        // One refusal line per call, each naming the name (control bytes escaped).
        ASSERT_EQ(ErrorLines(), 4u) << name;
        std::string shown = name;
        // The log spells the zero byte as \x00, so the expected text needs the same replacement.
        // No name in the list has more than one.
        if (const size_t nul = shown.find('\0'); nul != std::string::npos) shown.replace(nul, 1, "\\x00");
        EXPECT_EQ(Log::Captured()[0].text, "#UtilScript: refused cache file name \"" + shown + "\"");
    }
    EXPECT_EQ(ReadFile(root + "/data/prefs.json"), "{}");
    EXPECT_FALSE(fs::exists(absolute));
    // Two steps up from data/CachedData is the root folder, where "../../escape" would have
    // landed.
    EXPECT_FALSE(fs::exists(root + "/escape"));
    EXPECT_EQ(U::CacheRead("inside"), "keep");
    size_t entries = 0;
    // Only "inside" may be there; a refused name that was still written in some altered form would
    // raise the count.
    for (auto& e : fs::directory_iterator(root + "/data/CachedData")) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
}

TEST_F(UtilScriptFixture, CacheWriteFailureKeepsTheOldContent) {
    ASSERT_TRUE(U::CacheCreate("save.bin", "old"));
    // The fault is global state matched to this file name. It is switched off again before the
    // read so that later writes are not affected.
    SetWriteFaultForTests(WriteFault::ShortWrite, "save.bin");
    EXPECT_FALSE(U::CacheCreate("save.bin", "new content"));
    SetWriteFaultForTests(WriteFault::None);
    EXPECT_EQ(U::CacheRead("save.bin"), "old");
    EXPECT_TRUE(Log::Contains("cache write failed"));
}

TEST(UtilScript, ColoursAndTimestamp) {
    EXPECT_EQ(U::ColorToHex({255, 128, 0, 10}), "FF8000");
    EXPECT_EQ(U::ColorToHex({0, 10, 171, 255}), "000AAB");
    const auto c = U::HexToColor("FF8000");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, (Color32{255, 128, 0, 255}));
    EXPECT_NEAR(c->ToColor().g, 0.502f, 1e-3f);
    EXPECT_EQ(c->ToColor().a, 1.f);
    // Only the first six digits count: the trailing EE is not taken as alpha, which stays 255.
    EXPECT_EQ(U::HexToColor("00aaffEE"), (Color32{0, 170, 255, 255}));  // lower case; extra ignored
    EXPECT_FALSE(U::HexToColor("FF80").has_value());
    EXPECT_FALSE(U::HexToColor("#FF8000").has_value());
    EXPECT_FALSE(U::HexToColor("GG0000").has_value());
    // Many number parsers accept a leading sign, so each of the six characters has to be checked
    // as a hex digit.
    EXPECT_FALSE(U::HexToColor("+F8000").has_value());
    EXPECT_EQ(Color32::FromColor({1, 0.502f, 0, 1}), (Color32{255, 128, 0, 255}));
    // Channels are clamped, then rounded: 2 becomes 255, -1 becomes 0, and 0.5 * 255 = 127.5 goes
    // up to 128.
    EXPECT_EQ(Color32::FromColor({2, -1, 0.5f, 0}), (Color32{255, 0, 128, 0}));

    EXPECT_EQ(U::ContrastColor({1, 1, 0}), Color::Black());  // luminance 0.9278
    EXPECT_EQ(U::ContrastColor({0, 0, 1}), Color::White());
    // A grey's luminance equals its channel value, here exactly the threshold, and black needs
    // more than 0.5.
    EXPECT_EQ(U::ContrastColor({0.5f, 0.5f, 0.5f}), Color::White());  // not above 0.5

    using namespace std::chrono;
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t stamp = U::Timestamp();
    EXPECT_GE(stamp, before);
    // The upper bound leaves five seconds for a slow machine.
    EXPECT_LE(stamp - before, 5000);
    EXPECT_GT(stamp, int64_t(1600000000000));  // after 2020: milliseconds, not seconds
}

TEST_F(UtilScriptFixture, RestartQuitAndLinks) {
    ASSERT_TRUE(engine.LoadSceneText(R"({"objects": [{"name": "A"}]})", "restart.json"));
    const uint64_t loads = engine.scene().loadCount();
    U::RestartGame();
    // The reload is checked only after a step, so callers should not expect the new scene as soon
    // as RestartGame returns.
    engine.Step(1);
    EXPECT_EQ(engine.scene().loadCount(), loads + 1);
    EXPECT_NE(engine.scene().Find("A"), nullptr);

    // With no opener set, an accepted link is just logged.
    U::OpenURL("https://example.org/privacy");
    EXPECT_TRUE(Log::Contains("#UtilScript: OpenURL: https://example.org/privacy"));
    std::vector<std::string> opened;
    // The opener is kept beyond this call and refers to a local vector, so it has to be removed
    // before the test returns.
    U::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    U::OpenURL("HTTP://example.org/a?b=c");
    // Only http and https pass, in any letter case, and a host must follow. Spaces and control
    // characters are refused too, so a link cannot turn into extra arguments. These seven strings
    // account for the seven error lines expected below.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "https://x\n--flag", "https://",
                            "example.org", "; rm -rf /"})
        U::OpenURL(bad);
    U::SetUrlOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"HTTP://example.org/a?b=c"});
    EXPECT_EQ(ErrorLines(), 7u);
    EXPECT_TRUE(Log::Contains("refused to open \"https://x\\x0A--flag\""));

    U::ClearEditorLog();
    EXPECT_FALSE(engine.quitRequested());
    U::QuitGame();
    // Quitting only sets a flag on the engine; the process carries on, which is why the test can
    // still look at it.
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(UtilScriptFixture, ChainMethodAddsTheDelaysUp) {
    auto* host = engine.scene().Create({.name = "Chain"})->AddComponent<Host>();
    std::vector<double> at;
    auto mark = [&] { at.push_back(Time::time()); };
    // Each delay counts from the action before it, so the actions are due at 1, 1 + 0 = 1 and 1 +
    // 2 = 3 seconds.
    U::ChainMethod(*host, {{1.f, mark}, {0.f, mark}, {2.f, mark}});
    engine.RunFor(0.9);
    EXPECT_TRUE(at.empty());
    engine.RunFor(2.5);
    ASSERT_EQ(at.size(), 3u);
    // Actions run on frame steps, so the time may be late by a frame; the margin is one and a half
    // sixtieths of a second.
    EXPECT_NEAR(at[0], 1.0, 1.5 / 60);
    EXPECT_EQ(at[1], at[0]) << "no delay: right after the first";
    EXPECT_NEAR(at[2], 3.0, 1.5 / 60);

    // A throwing action ends the chain and is reported.
    std::vector<int> ran;
    U::ChainMethod(*host, {{0.1f, [&] { ran.push_back(1); }},
                           {0.1f, [&] { throw std::runtime_error("boom"); }},
                           {0.1f, [&] { ran.push_back(3); }}});
    // The third action would be due at 0.3 s, well inside this run, so its absence shows that the
    // chain ended.
    engine.RunFor(1.0);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_TRUE(Log::Contains("ChainMethod stopped: boom"));
}

TEST(UtilScript, JsonFieldReaders) {
    // {"a": 5, "b": "7", "c": "true", "d": null, ...}
    Node data;
    data.fields["a"] = Node::Num(5, "5");
    data.fields["b"] = Node::Str("7");
    data.fields["c"] = Node::Str("true");
    data.fields["d"] = Node::Nil();
    data.fields["e"] = Node::Num(5.5, "5.5");
    data.fields["f"] = Node::Str("x7");
    data.fields["g"] = Node::Boolean(true);
    data.fields["h"] = Node::Num(1700000000123.0, "1700000000123");
    data.fields["i"] = Node::Num(-3.9, "-3.9");
    data.fields["j"] = Node::Str(" 2.5 ");
    data.fields["k"] = Node::Num(0, "0");
    data.fields["big"] = Node::Num(3e9, "3000000000");

    EXPECT_EQ(U::GetInt("a", data), 5);
    EXPECT_EQ(U::GetInt("b", data), 7);
    // Passing true makes the reader strict about type yet quiet: a quoted number or a fraction
    // gives 0. Without it, "7" is parsed, while 5.5, "x7" and 3000000000 throw. Null and missing
    // fields give 0 without throwing.
    EXPECT_EQ(U::GetInt("b", data, true), 0) << "with the catcher a quoted number is not read";
    EXPECT_EQ(U::GetInt("d", data), 0);
    EXPECT_EQ(U::GetInt("x", data), 0);
    EXPECT_EQ(U::GetInt("e", data, true), 0);
    EXPECT_THROW(U::GetInt("e", data), std::invalid_argument);
    EXPECT_THROW(U::GetInt("f", data), std::invalid_argument);
    EXPECT_THROW(U::GetInt("big", data), std::invalid_argument) << "out of 32-bit range";

    EXPECT_TRUE(U::GetBool("c", data));
    EXPECT_TRUE(U::GetBool("g", data));
    // Numbers do not count as true here, not even non-zero ones; GetIntAsBool is the reader for
    // those.
    EXPECT_FALSE(U::GetBool("a", data));
    EXPECT_FALSE(U::GetBool("b", data));
    EXPECT_FALSE(U::GetBool("d", data));

    EXPECT_EQ(U::GetString("d", data), "");
    EXPECT_EQ(U::GetString("x", data), "");
    EXPECT_EQ(U::GetString("b", data), "7");
    // A value that is not a string comes back as its JSON text.
    EXPECT_EQ(U::GetString("a", data), "5");
    EXPECT_EQ(U::GetString("g", data), "true");

    EXPECT_FALSE(U::GetIntAsBool("x", data));
    EXPECT_FALSE(U::GetIntAsBool("k", data));
    EXPECT_TRUE(U::GetIntAsBool("a", data));

    EXPECT_FLOAT_EQ(U::GetFloat("e", data), 5.5f);
    EXPECT_FLOAT_EQ(U::GetFloat("j", data), 2.5f);
    // Unreadable text gives 0 here, where GetInt throws for the same field.
    EXPECT_FLOAT_EQ(U::GetFloat("f", data), 0.f);
    EXPECT_FLOAT_EQ(U::GetFloat("d", data), 0.f);

    // The value is too large for 32 bits and would lose digits in a float, but a double holds
    // integers exactly up to 2^53.
    EXPECT_EQ(U::GetLong("h", data), int64_t(1700000000123)) << "a millisecond stamp survives exactly";
    // The fraction is cut off toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(U::GetLong("i", data), -3);
    EXPECT_EQ(U::GetLong("x", data), 0);
    EXPECT_EQ(U::GetLong("b", data), 7);
}

TEST(UtilScript, NumberTextParsing) {
    int i = 0;
    EXPECT_TRUE(U::ParseInt(" -42 ", i));
    EXPECT_EQ(i, -42);
    EXPECT_TRUE(U::ParseInt("+7", i));
    EXPECT_EQ(i, 7);
    // The whole text must be one decimal integer with at most one sign. 2147483648 is one more
    // than the largest 32-bit int, so it fails instead of wrapping.
    for (const char* bad : {"", " ", "4 2", "0x10", "1.0", "2147483648", "--1", "+-1", "\"5\""})
        EXPECT_FALSE(U::ParseInt(bad, i)) << bad;
    double d = 0;
    EXPECT_TRUE(U::ParseDouble("1e3", d));
    EXPECT_EQ(d, 1000);
    EXPECT_TRUE(U::ParseDouble("-0.25", d));
    EXPECT_EQ(d, -0.25);
    // A decimal comma, trailing letters and hex floats are refused, although strtod would accept
    // "0x1p3" and the leading part of "1.5x".
    for (const char* bad : {"", "1,5", "abc", "1.5x", "0x1p3"}) EXPECT_FALSE(U::ParseDouble(bad, d)) << bad;
    // Converting an out-of-range double or a NaN to an integer is undefined in C++, so the helper
    // pins large values to the limits and maps NaN to 0.
    EXPECT_EQ(U::TruncateToInt64(1e30), INT64_MAX);
    EXPECT_EQ(U::TruncateToInt64(-1e30), INT64_MIN);
    EXPECT_EQ(U::TruncateToInt64(std::nan("")), 0);
}
