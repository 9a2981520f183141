#include "platform/Prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

#include "platform/FileIo.h"
#include "platform/Log.h"

using namespace pw;
namespace fs = std::filesystem;

namespace {

struct PrefsFixture : ::testing::Test {
    std::string dir, file, backup;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        dir = ::testing::TempDir() + "/prefs/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        file = dir + "/prefs.json";
        backup = file + ".bak";
        Log::Clear();
    }
    void TearDown() override {
        SetWriteFaultForTests(WriteFault::None);
        engine.reset();
    }
    // Destroys the running engine (its shutdown flushes) and starts a new one on the same folder.
    void Restart() {
        engine.reset();
        Log::Clear();
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dir});
    }
    PrefsStore& store() { return engine->System<PrefsStore>(); }

    // Files in the folder whose name starts with `prefix`.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
        return out;
    }
    size_t ErrorLines() {
        size_t n = 0;
        for (const auto& l : Log::Captured()) n += l.level == LogLevel::Error;
        return n;
    }
};

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

TEST_F(PrefsFixture, EveryTypeAndDeletionSurviveARestart) {
    // More new keys than the store makes nodes for at load, one longer than their room.
    const std::pair<const char*, int> ints[] = {{"zero", 0},
                                                {"CurrentLevel", 7},
                                                {"min", INT_MIN},
                                                {"max", INT_MAX},
                                                {"a key longer than the room made at load for new ones", 4}};
    const std::pair<const char*, float> floats[] = {{"TotalMoney", 12.6f}, {"tenth", 0.1f},   {"negZero", -0.f},
                                                    {"whole", 5.f},        {"tiny", 1e-45f},  {"huge", FLT_MAX},
                                                    {"third", 1.f / 3.f},  {"inf", INFINITY}, {"negInf", -INFINITY}};
    const std::pair<const char*, std::string> strings[] = {
        {"GameData", R"({"playerSpeedLevel":1,"completedTutorials":["go_to_select_project"]})"},
        {"empty", ""},
        {"escapes", "quote \" backslash \\ newline \n tab \t bell \x07"},
        {"unicode", "D\xc3\xa9j\xc3\xa0 vu \xe2\x9c\x93 \xf0\x9f\x96\xa8"},
        {"nul", std::string("a\0b", 3)},
        {"notUtf8", "\xff\xfe\xc0\xaf"},
        {"unicode \xe2\x9c\x93 key", "x"}};

    Restart();
    for (auto& [k, v] : ints) Prefs::SetInt(k, v);
    for (auto& [k, v] : floats) Prefs::SetFloat(k, v);
    for (auto& [k, v] : strings) Prefs::SetString(k, v);
    Prefs::SetFloat("nan", NAN);
    Prefs::SetInt("deleted", 3);
    Prefs::SetInt("retyped", 3);
    Prefs::SetString("retyped", "now text");
    engine->Step(1);
    Prefs::DeleteKey("deleted");  // deleted after it reached the disk
    Restart();                    // no explicit save: shutdown flushes

    EXPECT_EQ(ErrorLines(), 0u);
    for (auto& [k, v] : ints) EXPECT_EQ(Prefs::GetInt(k, -99), v) << k;
    for (auto& [k, v] : floats) EXPECT_EQ(Bits(Prefs::GetFloat(k, -99.f)), Bits(v)) << k;
    for (auto& [k, v] : strings) EXPECT_EQ(Prefs::GetString(k, "default"), v) << k;
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("nan")));
    EXPECT_FALSE(Prefs::HasKey("deleted"));
    EXPECT_EQ(Prefs::GetInt("deleted", -1), -1);
    EXPECT_EQ(Prefs::GetString("retyped"), "now text");
    EXPECT_EQ(Prefs::GetInt("retyped", -1), -1) << "setting another type replaces the value";

    // Floats are stored in their shortest exact text.
    const std::string text = ReadFile(file).value_or("");
    EXPECT_NE(text.find(R"("TotalMoney": {"t": "float", "v": 12.6})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("tenth": {"t": "float", "v": 0.1})"), std::string::npos) << text;

    Prefs::DeleteAll();
    Restart();
    EXPECT_FALSE(Prefs::HasKey("GameData"));
    EXPECT_FALSE(Prefs::HasKey("TotalMoney"));
}

TEST_F(PrefsFixture, ReadingWithAnotherTypeGivesTheDefaultExceptIntAsFloat) {
    Restart();
    Prefs::SetInt("i", 42);
    Prefs::SetFloat("f", 2.5f);
    Prefs::SetString("s", "17");
    EXPECT_EQ(Prefs::GetFloat("i", -1.f), 42.f);
    EXPECT_EQ(Prefs::GetInt("f", -1), -1);
    EXPECT_EQ(Prefs::GetString("f", "d"), "d");
    EXPECT_EQ(Prefs::GetInt("s", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("s", -1.f), -1.f);
    EXPECT_EQ(Prefs::GetString("i", "d"), "d");
    EXPECT_EQ(Prefs::GetFloat("missing", 3.f), 3.f);
    EXPECT_TRUE(Prefs::HasKey("s"));
}

TEST_F(PrefsFixture, SavingIsDebouncedInRealTimeAndSaveWritesAtOnce) {
    Restart();
    for (int i = 0; i < 100; ++i) Prefs::SetInt("k" + std::to_string(i), i);
    engine->Step(1);
    store().WaitForWriter();
    EXPECT_EQ(store().stats().snapshots, 1u);
    EXPECT_EQ(store().stats().writes, 1u) << "one frame of sets is one write";
    EXPECT_NE(ReadFile(file).value_or("").find("\"k99\""), std::string::npos);

    // A change right after a write waits for the debounce, counted in real time (paused game too).
    Time::SetTimeScale(0);
    Prefs::SetInt("k0", -1);
    engine->Step(int(Prefs::kSaveDebounce * 60) - 2);
    EXPECT_EQ(store().stats().snapshots, 1u);
    engine->Step(3);
    store().WaitForWriter();
    EXPECT_EQ(store().stats().snapshots, 2u);
    EXPECT_EQ(store().stats().writes, 2u);

    // Nothing changed: frames write nothing.
    engine->Step(120);
    EXPECT_EQ(store().stats().snapshots, 2u);

    // Save() is on disk when it returns, without a frame.
    Prefs::SetString("GameData", "{}");
    Prefs::Save();
    EXPECT_NE(ReadFile(file).value_or("").find(R"("GameData": {"t": "string", "v": "{}"})"), std::string::npos);
    EXPECT_EQ(store().stats().writes, 3u);
}

TEST_F(PrefsFixture, TheWriterAlwaysEndsOnTheNewestSnapshot) {
    Restart();
    Prefs::SetInt("n", 0);
    ASSERT_TRUE(store().Save());
    // A snapshot every frame (frames longer than the debounce) outpaces the disk; stale ones may
    // be dropped, but the file must end with the last value.
    for (int i = 1; i <= 200; ++i) {
        Prefs::SetInt("n", i);
        engine->Step(1, Prefs::kSaveDebounce);
    }
    store().WaitForWriter();
    EXPECT_EQ(store().stats().snapshots, 201u);
    EXPECT_LE(store().stats().writes, 201u);
    EXPECT_NE(ReadFile(file).value_or("").find(R"("n": {"t": "int", "v": 200})"), std::string::npos);
    // The backup is the version before the newest one, and complete.
    const std::string bak = ReadFile(backup).value_or("");
    ASSERT_GE(bak.size(), 4u);
    EXPECT_EQ(bak.find("\"v\": 200}"), std::string::npos) << bak;
    EXPECT_EQ(bak.substr(0, 2), "{\n");
    EXPECT_EQ(bak.substr(bak.size() - 2), "}\n");
}

TEST_F(PrefsFixture, AnInterruptedWriteLeavesTheOldFileReadable) {
    for (WriteFault fault : {WriteFault::ShortWrite, WriteFault::BeforeRename}) {
        SCOPED_TRACE(int(fault));
        fs::remove_all(dir);
        Restart();
        Prefs::SetInt("CurrentLevel", 1);
        ASSERT_TRUE(store().Save());

        Prefs::SetInt("CurrentLevel", 2);
        SetWriteFaultForTests(fault, "/prefs.json");
        EXPECT_FALSE(store().Save());
        EXPECT_TRUE(Log::Contains("saving failed")) << "a failed save is reported";
        EXPECT_TRUE(FileExists(file + ".tmp"));
        engine.reset();  // "killed": the flush at shutdown fails the same way
        SetWriteFaultForTests(WriteFault::None);

        Restart();
        EXPECT_EQ(Prefs::GetInt("CurrentLevel"), 1);
        EXPECT_EQ(ErrorLines(), 0u);
        EXPECT_FALSE(FileExists(file + ".tmp")) << "the unfinished write is removed";
        EXPECT_TRUE(Log::Contains("prefs.json.tmp"));
    }
}

TEST_F(PrefsFixture, AFailedWriteIsReportedOnceAndRetriedLater) {
    Restart();
    Prefs::SetInt("a", 1);
    engine->Step(1);
    store().WaitForWriter();
    SetWriteFaultForTests(WriteFault::BeforeRename, "/prefs.json");
    Prefs::SetInt("a", 2);
    engine->RunFor(Prefs::kSaveDebounce + 0.05);
    store().WaitForWriter();
    EXPECT_EQ(store().stats().failedWrites, 1u);
    EXPECT_EQ(ErrorLines(), 1u);

    // Retries back off to a few seconds and do not repeat the report.
    const uint64_t snapshots = store().stats().snapshots;
    engine->RunFor(4.0);
    EXPECT_EQ(store().stats().snapshots, snapshots);
    engine->RunFor(1.1);
    store().WaitForWriter();
    EXPECT_EQ(store().stats().failedWrites, 2u);
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_NE(ReadFile(file).value_or("").find(R"("a": {"t": "int", "v": 1})"), std::string::npos);

    SetWriteFaultForTests(WriteFault::None);
    engine->RunFor(5.1);
    store().WaitForWriter();
    EXPECT_NE(ReadFile(file).value_or("").find(R"("a": {"t": "int", "v": 2})"), std::string::npos);
    EXPECT_TRUE(Log::Contains("saved " + file + " again"));
}

TEST_F(PrefsFixture, ACorruptFileIsMovedAsideReportedAndTheBackupLoads) {
    const std::pair<const char*, std::string> corruptions[] = {
        {"truncated", "{\n  \"TotalMoney\": {\"t\": \"float\", \"v\": 9"},
        {"empty", ""},
        {"not an object", "[1, 2, 3]"},
        {"binary", std::string("\x00\x01\xff garbage", 11)},
    };
    for (const auto& [name, bytes] : corruptions) {
        SCOPED_TRACE(name);
        fs::remove_all(dir);
        Restart();
        Prefs::SetFloat("TotalMoney", 12.6f);
        ASSERT_TRUE(store().Save());
        Prefs::SetFloat("TotalMoney", 99.f);
        ASSERT_TRUE(store().Save());  // the backup now holds 12.6
        engine.reset();
        const std::string goodBackup = ReadFile(backup).value_or("");
        ASSERT_TRUE(WriteFileAtomic(file, bytes));

        Restart();
        EXPECT_EQ(Prefs::GetFloat("TotalMoney"), 12.6f);
        ASSERT_EQ(ErrorLines(), 1u);
        std::string line;
        for (const auto& l : Log::Captured())
            if (l.level == LogLevel::Error) line = l.text;
        EXPECT_NE(line.find(file), std::string::npos) << line;
        EXPECT_NE(line.find("moved it aside"), std::string::npos) << line;
        EXPECT_TRUE(Log::Contains("loaded the backup"));
        const auto aside = FilesStartingWith("prefs.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(std::regex_match(fs::path(aside[0]).filename().string(),
                                     std::regex(R"(prefs\.json\.corrupt-\d{8}T\d{6}Z)")));
        EXPECT_EQ(ReadFile(aside[0]), bytes);
        EXPECT_FALSE(FileExists(file));

        // The first save writes a new file and keeps the backup it came from.
        Prefs::SetInt("CurrentLevel", 2);
        ASSERT_TRUE(store().Save());
        EXPECT_EQ(ReadFile(backup), goodBackup);
        EXPECT_EQ(ReadFile(aside[0]), bytes);
    }
}

TEST_F(PrefsFixture, ACorruptFileWithNoGoodBackupStartsEmptyAndKeepsTheBrokenCopies) {
    for (bool brokenBackup : {false, true}) {
        SCOPED_TRACE(brokenBackup);
        fs::remove_all(dir);
        ASSERT_TRUE(EnsureDirectory(dir));
        const std::string broken = R"({"GameData": {"t": "string", "v": "{\"playerSpee)";
        ASSERT_TRUE(WriteFileAtomic(file, broken));
        if (brokenBackup) {
            ASSERT_TRUE(WriteFileAtomic(backup, "{{{"));
        }

        Restart();
        EXPECT_FALSE(Prefs::HasKey("GameData"));
        EXPECT_EQ(ErrorLines(), brokenBackup ? 2u : 1u);
        const auto aside = FilesStartingWith("prefs.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        const auto asideBackup = FilesStartingWith("prefs.json.bak.corrupt-");
        ASSERT_EQ(asideBackup.size(), brokenBackup ? 1u : 0u);

        // Saves of the fresh store (two, so the backup rotates) leave the broken copies as found.
        Prefs::SetInt("CurrentLevel", 1);
        ASSERT_TRUE(store().Save());
        Prefs::SetInt("CurrentLevel", 2);
        ASSERT_TRUE(store().Save());
        EXPECT_EQ(ReadFile(aside[0]), broken);
        if (brokenBackup) {
            EXPECT_EQ(ReadFile(asideBackup[0]), "{{{");
        }
        Restart();
        EXPECT_EQ(Prefs::GetInt("CurrentLevel"), 2);
        EXPECT_EQ(ErrorLines(), 0u);
    }
}

// An entry that cannot be read takes the backup's value; one without a readable copy is dropped.
// One line says which came from where, the file as found is kept aside whole, and this run never
// writes over the backup, which may be the only good copy.
TEST_F(PrefsFixture, UnreadableEntriesTakeTheBackupsValueAndTheRepairingRunKeepsTheBackup) {
    const std::string backupText = R"({
  "TotalMoney": {"t": "float", "v": 12.6},
  "badType": {"t": "int", "v": 8},
  "good": {"t": "int", "v": 1}
}
)";
    const std::string mainText = R"({
        "good": {"t": "int", "v": 4},
        "badType": {"t": "double", "v": 1},
        "badValue": {"t": "int", "v": "four"},
        "outOfRange": {"t": "int", "v": 3000000000},
        "tooBigForAFloat": {"t": "float", "v": 1e308},
        "plain": 5,
        "TotalMoney": {"t": "float", "v": "404"},
        "money": {"t": "float", "v": 7}})";
    ASSERT_TRUE(EnsureDirectory(dir));
    ASSERT_TRUE(WriteFileAtomic(file, mainText));
    ASSERT_TRUE(WriteFileAtomic(backup, backupText));
    Restart();
    EXPECT_EQ(Prefs::GetInt("good"), 4) << "a readable entry of the main file wins";
    EXPECT_EQ(Prefs::GetFloat("money"), 7.f);
    EXPECT_EQ(Prefs::GetFloat("TotalMoney"), 12.6f);
    EXPECT_EQ(Prefs::GetInt("badType"), 8);
    for (const char* gone : {"badValue", "outOfRange", "tooBigForAFloat", "plain"})
        EXPECT_FALSE(Prefs::HasKey(gone)) << gone;

    ASSERT_EQ(ErrorLines(), 1u);
    const std::string line = Log::Captured().back().text;
    EXPECT_NE(line.find(R"("TotalMoney" float value is not a number, taken from )" + backup), std::string::npos)
        << line;
    EXPECT_NE(line.find(R"("outOfRange" int out of range, dropped)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("tooBigForAFloat" float value out of range, dropped)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("plain" not an object, dropped)"), std::string::npos) << line;
    const auto aside = FilesStartingWith("prefs.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(line.find("kept as " + aside[0]), std::string::npos) << line;
    EXPECT_EQ(ReadFile(aside[0]), mainText);
    EXPECT_TRUE(store().backupHeld());

    // Saves of this run write the main file only.
    for (int i = 0; i < 3; ++i) {
        Prefs::SetInt("good", 10 + i);
        ASSERT_TRUE(store().Save());
    }
    EXPECT_EQ(ReadFile(backup), backupText);
    EXPECT_EQ(store().stats().backupWrites, 0u);

    // The next run loads the repaired file cleanly, and its first save makes it the backup.
    Restart();
    EXPECT_EQ(ErrorLines(), 0u);
    EXPECT_FALSE(store().backupHeld());
    EXPECT_EQ(Prefs::GetFloat("TotalMoney"), 12.6f);
    const std::string repaired = ReadFile(file).value_or("");
    Prefs::SetInt("good", 20);
    ASSERT_TRUE(store().Save());
    EXPECT_EQ(ReadFile(backup), repaired);
}

// A value that fails the check its key's owner registered counts as unreadable: the backup's
// passing value replaces it; with none, it stays for its reader to judge.
namespace {
std::string MustBePositive(const PrefsValue& v) {
    return v.type == PrefsValue::Type::Int && v.i > 0 ? std::string() : std::string("is not positive");
}
PW_PREFS_CHECK("checkedForTest", MustBePositive);
}  // namespace

TEST_F(PrefsFixture, AValueFailingItsKeysCheckTakesTheBackupsPassingValue) {
    for (const bool backupPasses : {true, false}) {
        SCOPED_TRACE(backupPasses);
        fs::remove_all(dir);
        ASSERT_TRUE(EnsureDirectory(dir));
        ASSERT_TRUE(WriteFileAtomic(file, R"({"checkedForTest": {"t": "int", "v": -3}})"));
        ASSERT_TRUE(WriteFileAtomic(backup, backupPasses ? R"({"checkedForTest": {"t": "int", "v": 5}})"
                                                         : R"({"checkedForTest": {"t": "int", "v": 0}})"));
        Restart();
        EXPECT_EQ(Prefs::GetInt("checkedForTest"), backupPasses ? 5 : -3);
        ASSERT_EQ(ErrorLines(), 1u);
        EXPECT_TRUE(Log::Contains(backupPasses ? R"("checkedForTest" is not positive, taken from )"
                                               : R"("checkedForTest" is not positive, kept as it is)"));
        EXPECT_TRUE(store().backupHeld());
    }
}

// Whatever stands where the backup goes, the main file is saved; the obstacle is reported once.
TEST_F(PrefsFixture, AnObstacleAtTheBackupsPathNeverStopsTheMainFileFromBeingSaved) {
    // Found at load: a FIFO, or a folder with something in it, is moved aside like a broken file.
    ASSERT_TRUE(EnsureDirectory(dir));
    ASSERT_EQ(::mkfifo(backup.c_str(), 0644), 0);
    Restart();
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_TRUE(Log::Contains("not a regular file"));
    ASSERT_EQ(FilesStartingWith("prefs.json.bak.corrupt-").size(), 1u);
    ASSERT_TRUE(EnsureDirectory(backup + "/inside"));
    Restart();
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_TRUE(Log::Contains("is a folder"));
    ASSERT_EQ(FilesStartingWith("prefs.json.bak.corrupt-").size(), 2u);
    Prefs::SetInt("n", 1);
    ASSERT_TRUE(store().Save());
    Prefs::SetInt("n", 2);
    ASSERT_TRUE(store().Save());
    EXPECT_NE(ReadFile(backup).value_or("").find(R"("n": {"t": "int", "v": 1})"), std::string::npos);

    // Appearing while the game runs: every save still writes the main file, one line in all.
    fs::remove(backup);
    ASSERT_TRUE(EnsureDirectory(backup + "/inside"));
    Log::Clear();
    for (int i = 3; i <= 5; ++i) {
        Prefs::SetInt("n", i);
        EXPECT_TRUE(store().Save()) << i;
        EXPECT_NE(ReadFile(file).value_or("").find(R"("n": {"t": "int", "v": )" + std::to_string(i)),
                  std::string::npos);
    }
    engine->Step(3);
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_TRUE(Log::Contains("no backup can be kept"));
    EXPECT_TRUE(DirectoryExists(backup + "/inside")) << "left where it is while the game runs";

    // The next run moves it aside, and the backup rotates again.
    Restart();
    Prefs::SetInt("n", 6);
    ASSERT_TRUE(store().Save());
    EXPECT_NE(ReadFile(backup).value_or("").find(R"("n": {"t": "int", "v": 5})"), std::string::npos);
}

// A store path that is not a regular file (a FIFO with no writer, a link to a device that never
// ends) is refused at once, without blocking, moved aside, and the backup loads.
TEST_F(PrefsFixture, AStoreThatIsNotARegularFileIsRefusedAtOnceAndTheBackupLoads) {
    for (const char* kind : {"fifo", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(dir);
        ASSERT_TRUE(EnsureDirectory(dir));
        ASSERT_TRUE(WriteFileAtomic(backup, R"({"TotalMoney": {"t": "float", "v": 12.6}})"));
        const int made =
            std::string(kind) == "fifo" ? ::mkfifo(file.c_str(), 0644) : ::symlink("/dev/zero", file.c_str());
        ASSERT_EQ(made, 0);
        Restart();
        EXPECT_EQ(Prefs::GetFloat("TotalMoney"), 12.6f);
        ASSERT_EQ(ErrorLines(), 1u);
        EXPECT_TRUE(Log::Contains("not a regular file"));
        EXPECT_TRUE(Log::Contains("moved it aside"));
        Prefs::SetInt("CurrentLevel", 2);
        ASSERT_TRUE(store().Save());
        Restart();
        EXPECT_EQ(ErrorLines(), 0u);
        EXPECT_EQ(Prefs::GetInt("CurrentLevel"), 2);
        EXPECT_EQ(Prefs::GetFloat("TotalMoney"), 12.6f);
    }
}

namespace {
class SavesOnDestroy final : public Component {
public:
    void OnDestroy() override { Prefs::SetInt("destroyed", 1); }
};
PW_COMPONENT(SavesOnDestroy);
}  // namespace

TEST_F(PrefsFixture, ValuesSetWhileTheEngineShutsDownAreKept) {
    Restart();
    ASSERT_TRUE(engine->scene().Create({.name = "Saver"})->AddComponent<SavesOnDestroy>());
    engine->Step(1);
    Restart();
    EXPECT_EQ(Prefs::GetInt("destroyed"), 1);
}
