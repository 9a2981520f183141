// The real program on faulty files: a scene or a store that is a device, a FIFO, a link to one, or
// a file far too large ends with one line (the scene) or a recovery (the store), never a hang; a
// damaged entry in the store beside a good backup costs no progress.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/FileIo.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int exitCode = -1;
    std::string output;
};

// A hang would stop the test here for good, so the program runs under a generous time limit
// (exit status 124 when it runs out).
GameRun RunGame(const std::string& args) {
    GameRun r;
    const std::string cmd = "timeout 120 " PW_BINARY " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string FreshDir(const std::string& name) {
    const std::string d = ::testing::TempDir() + "/faulty-" + name + "-" + std::to_string(getpid());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The output lines that contain `what`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(what) != std::string::npos) out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string SummaryField(const std::string& output, const std::string& key) {
    const size_t at = output.find("summary:");
    if (at == std::string::npos) return "?";
    const size_t k = output.find(" " + key + "=", at);
    if (k == std::string::npos) return "?";
    const size_t v = k + key.size() + 2;
    return output.substr(v, output.find_first_of(" \n", v) - v);
}

size_t Lines(const std::string& text) {
    size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

}  // namespace

TEST(FaultyFiles, ASceneThatIsNotAnOrdinaryFileEndsWithOneLineAndExitOne) {
    const std::string dir = FreshDir("scene");
    const std::string fifo = dir + "/fifo.json", zeroLink = dir + "/zero.json", huge = dir + "/huge.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    {
        FILE* f = std::fopen(huge.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        fs::resize_file(huge, std::uintmax_t(200) << 20);  // sparse: costs no disk
    }
    const struct {
        std::string path, why;
    } cases[] = {{"/dev/zero", "not a regular file"},
                 {zeroLink, "not a regular file"},
                 {fifo, "not a regular file"},
                 {huge, "larger than 128 MiB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const GameRun r = RunGame("--headless --seconds 1 --scene " + c.path + " --data-dir " + dir + "/data");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_EQ(Lines(r.output), 1u) << r.output;
        EXPECT_NE(r.output.find(c.path), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.why), std::string::npos) << r.output;
    }
}

TEST(FaultyFiles, AStoreThatIsAFifoOrALinkToADeviceIsSetAsideAndTheGamePlays) {
    for (const char* kind : {"fifo", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        const std::string dir = FreshDir(kind[0] == 'f' ? "fifo" : "link");
        const std::string store = dir + "/prefs.json";
        const int made = kind[0] == 'f' ? ::mkfifo(store.c_str(), 0644) : ::symlink("/dev/zero", store.c_str());
        ASSERT_EQ(made, 0);
        const GameRun r = RunGame("--headless --seconds 2 --data-dir " + dir);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("moved it aside"), std::string::npos) << r.output;
        // The game saved a real file in its place, which the next run reads with no complaint.
        struct stat st {};
        ASSERT_EQ(::lstat(store.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(pw::ReadFile(store).value_or("").find("\"GameData\""), std::string::npos);
        const GameRun again = RunGame("--headless --seconds 1 --data-dir " + dir);
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(again.output.find("prefs:"), std::string::npos) << again.output;
    }
}

// The damage the issue was found with: the newest save's record or wallet unreadable, the backup
// good. The game must play from the backup's values, leave the backup as it is for the whole run,
// and the run after must still have the progress.
TEST(FaultyFiles, ADamagedRecordOrWalletBesideAGoodBackupCostsNoProgress) {
    const std::string played = FreshDir("played");
    const GameRun first = RunGame("--headless --autoplay --seconds 150 --seed 7 --data-dir " + played);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string goodBackup = pw::ReadFile(played + "/prefs.json.bak").value_or("");
    const nlohmann::json backup = nlohmann::json::parse(goodBackup, nullptr, false);
    ASSERT_TRUE(backup.is_object()) << goodBackup;
    const std::string backupRecord = backup["GameData"]["v"].get<std::string>();
    ASSERT_NE(backupRecord.find("go_to_select_project"), std::string::npos) << "the backup holds progress";
    const float backupMoney = backup["TotalMoney"]["v"].get<float>();
    int backupPrinters = 0;
    const nlohmann::json record = nlohmann::json::parse(backupRecord);
    for (const auto& p : record["printerDataProperties"]) backupPrinters += p["isUnlocked"].get<bool>();

    const struct {
        const char* key;
        nlohmann::json entry;
    } damage[] = {
        {"GameData", {{"t", "string"}, {"v", "{\"playerSpeedLevel\":NaN}"}}},
        {"TotalMoney", {{"t", "float"}, {"v", "NaN"}}},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.key);
        const std::string dir = FreshDir(std::string("damaged-") + d.key);
        fs::copy(played, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        nlohmann::json main = nlohmann::json::parse(pw::ReadFile(dir + "/prefs.json").value_or(""), nullptr, false);
        ASSERT_TRUE(main.is_object());
        main[d.key] = d.entry;
        ASSERT_TRUE(pw::WriteFileAtomic(dir + "/prefs.json", main.dump(2)));

        // The first run takes the damaged entry's value from the backup, says so in one line and
        // keeps the damaged file aside.
        const GameRun damaged = RunGame("--headless --seconds 0.05 --data-dir " + dir);
        EXPECT_EQ(damaged.exitCode, 0) << damaged.output;
        const auto lines = LinesWith(damaged.output, "prefs:");
        ASSERT_EQ(lines.size(), 1u) << damaged.output;
        EXPECT_NE(lines[0].find("\"" + std::string(d.key) + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("taken from " + dir + "/prefs.json.bak"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("kept as " + dir + "/prefs.json.corrupt-"), std::string::npos) << lines[0];
        EXPECT_TRUE(LinesWith(damaged.output, "GameData:").empty()) << damaged.output;
        EXPECT_EQ(SummaryField(damaged.output, "tutorials"), "7");
        // Only the damaged entry comes from the backup; the others are the newest save's.
        const bool record = std::string(d.key) == "GameData";
        EXPECT_EQ(SummaryField(damaged.output, "printers"),
                  record ? std::to_string(backupPrinters) : SummaryField(first.output, "printers"));
        EXPECT_NEAR(std::atof(SummaryField(damaged.output, "money").c_str()),
                    record ? std::atof(SummaryField(first.output, "money").c_str()) : backupMoney, 1.0);

        // Play on, saving all along: the backup stays the good copy until a clean load.
        const GameRun playing = RunGame("--headless --autoplay --seconds 20 --seed 9 --data-dir " + dir);
        EXPECT_EQ(playing.exitCode, 0) << playing.output;
        EXPECT_TRUE(LinesWith(playing.output, "error:").empty()) << playing.output;
        EXPECT_EQ(pw::ReadFile(dir + "/prefs.json.bak"), goodBackup) << "a run that repaired keeps the backup";

        const GameRun after = RunGame("--headless --seconds 0.05 --data-dir " + dir);
        EXPECT_EQ(after.exitCode, 0) << after.output;
        EXPECT_TRUE(LinesWith(after.output, "error:").empty()) << after.output;
        EXPECT_EQ(SummaryField(after.output, "tutorials"), "7");
        EXPECT_EQ(SummaryField(after.output, "printers"), SummaryField(playing.output, "printers"));
        EXPECT_NEAR(std::atof(SummaryField(after.output, "money").c_str()),
                    std::atof(SummaryField(playing.output, "money").c_str()), 1.0);
    }
}
