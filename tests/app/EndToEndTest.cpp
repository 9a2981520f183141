// End-to-end: the real program, the shipped factory scene and the autopilot, from an empty data
// folder; then new processes on the same folder, and a process killed with SIGKILL mid-run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/frame/GameData.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Record.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as separate processes and checks both what it prints and what it leaves
// on disk. RunGame starts one run, collects its output and hands the summary line to ParseSummary,
// whose key=value fields the tests query through Summary. ReadSave then opens the same data folder
// inside the test process, so the printed state can be set beside the stored one. A run has to be
// over before its folder is read. The kill test forks the game itself, because it needs a process
// id to signal.
struct Summary {
    std::map<std::string, std::string> fields;
    bool ok = false;
    // A missing field gives -1 instead of throwing, so a lower bound such as sales >= 6 simply
    // fails on it.
    double Number(const std::string& key) const {
        auto it = fields.find(key);
        return it == fields.end() ? -1 : std::atof(it->second.c_str());
    }
    // Sum of every speed and capacity level ("printerS:2/3,machine:1/1,..." -> 2+3+1+1).
    int LevelSum() const {
        auto it = fields.find("upgrades");
        if (it == fields.end()) return -1;
        int sum = 0;
        std::stringstream ss(it->second);
        std::string item;
        while (std::getline(ss, item, ',')) {
            const size_t colon = item.find(':'), slash = item.find('/');
            if (colon == std::string::npos || slash == std::string::npos) return -1;
            // For "printerS:2/3" the colon is at 8 and the slash at 10, so the first number is the
            // one character at 9, "2", and the second is the rest, "3"; the item adds 5.
            sum += std::atoi(item.substr(colon + 1, slash - colon - 1).c_str()) +
                   std::atoi(item.substr(slash + 1).c_str());
        }
        return sum;
    }
};

// Splits on whitespace, then at the first '=' of each token, so a value may hold colons, commas
// and slashes but no spaces. Without a money field ok stays false, which is how the kill test
// passes over output that is no summary.
Summary ParseSummary(const std::string& line) {
    Summary s;
    const size_t at = line.find("summary:");
    if (at == std::string::npos) return s;
    std::stringstream ss(line.substr(at + 8));
    std::string tok;
    while (ss >> tok) {
        const size_t eq = tok.find('=');
        if (eq != std::string::npos) s.fields[tok.substr(0, eq)] = tok.substr(eq + 1);
    }
    s.ok = s.fields.count("money") > 0;
    return s;
}

struct GameRun {
    int exitCode = -1;
    std::string output;
    Summary summary;
};

// Reads to the end of the output before pclose, so the game cannot stall on a full pipe. stderr is
// merged in, so error lines can be checked too. exitCode stays -1 if popen fails or the shell it
// starts does not exit normally.
GameRun RunGame(const std::string& args, const std::string& env = "") {
    GameRun r;
    const std::string cmd = env + " " PW_BINARY " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        r.output += buf;
        // rfind with position 0 is a starts-with test; a later summary line replaces an earlier
        // one.
        if (std::string(buf).rfind("summary:", 0) == 0) r.summary = ParseSummary(buf);
    }
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Removes the folder without creating it, so a first run starts with no folder at all. The process
// id keeps test processes running side by side apart.
std::string FreshDir(const std::string& name) {
    const std::string d = ::testing::TempDir() + "/e2e-" + name + "-" + std::to_string(getpid());
    fs::remove_all(d);
    return d;
}

// The stored save, read through the engine's own store.
struct Stored {
    float money = 0;
    pw::GameData data;
    bool parsed = false;
    bool reportedCorrupt = false;
};

Stored ReadSave(const std::string& dir) {
    Stored s;
    // Cleared first, so that the two searches below see only messages logged since this engine was
    // set up.
    pw::Log::Clear();
    pw::Engine engine{pw::EngineConfig{.dataDir = dir}};
    s.reportedCorrupt = pw::Log::Contains("corrupt") || pw::Log::Contains("cannot");
    s.money = pw::Prefs::GetFloat("TotalMoney", 0);
    s.parsed = bool(pw::FromJson(pw::Prefs::GetString("GameData"), s.data));
    return s;
}

int UnlockedPrinters(const pw::GameData& d) {
    int n = 0;
    for (auto& p : d.printerDataProperties) n += p.isUnlocked ? 1 : 0;
    return n;
}

}  // namespace

TEST(EndToEnd, AutopilotPlaysFromAnEmptySaveAndProgressSurvivesRestarts) {
    const std::string dir = FreshDir("play");
    const GameRun first = RunGame("--headless --autoplay --seconds 420 --seed 7 --data-dir " + dir);
    // Shows the last 3000 characters: 10000 characters of output start at 7000. Shorter output
    // starts at 0, since the unsigned subtraction would wrap.
    ASSERT_EQ(first.exitCode, 0) << first.output.substr(first.output.size() > 3000 ? first.output.size() - 3000 : 0);
    ASSERT_TRUE(first.summary.ok) << first.output;
    EXPECT_GE(first.summary.Number("sales"), 6);
    EXPECT_GE(first.summary.Number("level"), 2) << "the first level's goal was reached and Next pressed";
    EXPECT_GE(first.summary.Number("printers"), 2) << "a printer was bought";
    EXPECT_EQ(first.summary.fields.at("tutorialDone"), "yes");
    EXPECT_GT(first.summary.LevelSum(), 10) << "an upgrade level was raised (10 = every level at 1)";

    const Stored saved = ReadSave(dir);
    ASSERT_TRUE(saved.parsed);
    EXPECT_FALSE(saved.reportedCorrupt);
    EXPECT_EQ(saved.data.completedTutorials.size(), 7u);
    EXPECT_EQ(UnlockedPrinters(saved.data), int(first.summary.Number("printers")));

    // A new process on the same folder starts where the last one stopped.
    const GameRun again = RunGame("--headless --seconds 0.05 --data-dir " + dir);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NEAR(again.summary.Number("money"), first.summary.Number("money"), 1.0);
    EXPECT_EQ(again.summary.Number("printers"), first.summary.Number("printers"));
    EXPECT_EQ(again.summary.fields.at("upgrades"), first.summary.fields.at("upgrades"));
    EXPECT_EQ(again.summary.fields.at("tutorialDone"), "yes");

    // And play goes on from there.
    const GameRun more = RunGame("--headless --autoplay --seconds 150 --seed 8 --data-dir " + dir);
    ASSERT_EQ(more.exitCode, 0) << more.output;
    EXPECT_GE(more.summary.Number("sales"), 1);
    EXPECT_GE(more.summary.LevelSum(), first.summary.LevelSum());
}

TEST(EndToEnd, AKillAtAnyMomentLeavesTheSaveWholeAndLosesOnlyTheLastMoments) {
    const std::string dir = FreshDir("kill");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Set after the fork, so the variable reaches the game but not the test process.
        setenv("PW_PROGRESS", "1", 1);
        execl(PW_BINARY, PW_BINARY, "--headless", "--autoplay", "--seconds", "100000", "--seed", "11", "--data-dir",
              dir.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and the stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop after the kill would never see the
    // end of the pipe.
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    ASSERT_NE(in, nullptr);
    std::vector<Summary> lines;
    char buf[4096];
    // Also ends if the game stops by itself; the check on the last line's time then fails.
    while (fgets(buf, sizeof buf, in)) {
        Summary s = ParseSummary(buf);
        if (!s.ok) continue;
        lines.push_back(s);
        if (s.Number("time") >= 200) break;  // well into play: purchases and saves happen all the time
    }
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting makes sure the process is gone before its save is read, and frees its process id.
    waitpid(pid, &status, 0);
    // The game ran on while we stopped reading: the lines still in the pipe were printed before
    // the kill, and the last of them is what it had reached.
    while (fgets(buf, sizeof buf, in)) {
        Summary s = ParseSummary(buf);
        if (s.ok) lines.push_back(s);
    }
    fclose(in);
    ASSERT_FALSE(lines.empty()) << "the game printed no progress";
    ASSERT_GE(lines.back().Number("time"), 200);

    const Stored saved = ReadSave(dir);
    ASSERT_TRUE(saved.parsed) << "the stored record must be whole";
    EXPECT_FALSE(saved.reportedCorrupt);
    // The save matches the game as it was at some moment of the last few real seconds before the
    // kill. Headless play runs many times faster than real time, so the window is measured on the
    // wall clock the game prints ("wall="), the clock that saving keeps pace with.
    const double end = lines.back().Number("wall");
    ASSERT_GE(end, 0) << "progress lines carry the wall clock";
    // The last line is always inside the window, so both bounds are replaced at least once. With
    // end at 12.4, lines from 10.4 on count.
    float lo = 1e30f, hi = -1e30f;
    bool printersSeen = false;
    for (const Summary& s : lines) {
        if (s.Number("wall") < end - 2) continue;
        lo = std::min(lo, float(s.Number("money")));
        hi = std::max(hi, float(s.Number("money")));
        printersSeen |= int(s.Number("printers")) == UnlockedPrinters(saved.data);
    }
    EXPECT_GE(saved.money, lo - 1.f);
    EXPECT_LE(saved.money, hi + 1.f);
    EXPECT_TRUE(printersSeen);
    EXPECT_GE(saved.data.completedTutorials.size(), 1u);
}

TEST(EndToEnd, BadFlagsAndBrokenScenesStopWithOneClearLine) {
    const std::string dir = FreshDir("bad");
    const GameRun badFlag = RunGame("--headless --no-such-flag --data-dir " + dir);
    EXPECT_NE(badFlag.exitCode, 0);
    EXPECT_NE(badFlag.output.find("printworks:"), std::string::npos) << badFlag.output;

    const std::string broken = dir + "-broken.json";
    FILE* f = std::fopen(broken.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The price is text where a number belongs; the message must give the path to that very field,
    // with object name and component type.
    std::fputs(R"({"objects": [{"name": "A", "components": [{"type": "Printer", "buyPrice": "lots"}]}]})", f);
    std::fclose(f);
    const GameRun bad = RunGame("--headless --seconds 1 --scene " + broken + " --data-dir " + dir);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find(broken + ": objects[0](A).components[0](Printer).buyPrice"), std::string::npos)
        << bad.output;

    const GameRun missing = RunGame("--headless --seconds 1 --scene /nonexistent/scene.json --data-dir " + dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("/nonexistent/scene.json"), std::string::npos) << missing.output;
}

TEST(EndToEnd, SixtySecondsHeadlessLeavesASaveHoldingGameData) {
    const std::string dir = FreshDir("sixty");
    // No autoplay here: a game nobody plays must still write a full record.
    const GameRun r = RunGame("--headless --seconds 60 --data-dir " + dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Stored saved = ReadSave(dir);
    EXPECT_TRUE(saved.parsed);
    EXPECT_EQ(saved.data.upgradeDataProperties.size(), 5u);
    EXPECT_EQ(saved.data.printerDataProperties.size(), 6u);
}
