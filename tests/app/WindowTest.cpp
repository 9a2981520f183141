// The game in a real window under Xvfb: it starts, walks on the keyboard, and a close request from
// the window system ends it cleanly with the save written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}
}  // namespace

TEST(Window, KeyboardWalksAndClosingTheWindowSavesAndExitsCleanly) {
    if (!Have("xvfb-run") || !Have("xdotool") || !Have("python3"))
        GTEST_SKIP() << "needs xvfb-run, xdotool and python3";
    const std::string dir = ::testing::TempDir() + "/window-test-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    const std::string log = dir + ".log";
    const std::string closer = std::string(PW_TEST_DATA_DIR) + "/../app/tools/close_window.py";
    // Inside the X server: start the game, hold W for 1.5 s, then ask the window to close.
    const std::string script =
        // Mesa's driver leaks a little at exit, outside our code: leak checks off for this process.
        "ASAN_OPTIONS=detect_leaks=0 PW_PROGRESS=1 " PW_BINARY " --data-dir " + dir + " > " + log +
        " 2>&1 & pid=$!; "
        "wid=$(timeout 30 xdotool search --sync --name Printworks | head -1); "
        "[ -n \"$wid\" ] || { kill $pid; exit 3; }; sleep 1; "
        // Hold W until the worker has walked 3 units (at most 15 s, so a loaded machine still passes).
        "xdotool keydown --window $wid w; "
        "z0=$(grep -m1 -o 'worker=[-0-9.]*,[-0-9.]*' " +
        log +
        " | sed 's/.*,//'); "
        "for i in $(seq 1 150); do sleep 0.1; "
        "z=$(grep -o 'worker=[-0-9.]*,[-0-9.]*' " +
        log +
        " | tail -n1 | sed 's/.*,//'); "
        "awk -v a=\"$z0\" -v b=\"$z\" 'BEGIN { exit !(b - a > 3) }' && break; done; "
        "xdotool keyup --window $wid w; sleep 0.3; "
        "python3 " +
        closer +
        " $wid; "
        "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
        "kill -0 $pid 2>/dev/null && { kill -9 $pid; exit 4; }; wait $pid";
    const std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 540x960x24' sh -c '" + std::string([&] {
                                std::string s;
                                for (char ch : script) s += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
                                return s;
                            }()) +
                            "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the game did not exit cleanly on the close request (see " << log << ")";

    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string first, last;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        const std::string line = buf;
        if (line.find("summary:") == std::string::npos) continue;
        if (first.empty()) first = line;
        last = line;
    }
    std::fclose(f);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(last.rfind("summary:", 0), 0u) << "the exit summary is missing";
    const std::string from = Field(first, "worker"), to = Field(last, "worker");
    const float z0 = std::atof(from.substr(from.find(',') + 1).c_str());
    const float z1 = std::atof(to.substr(to.find(',') + 1).c_str());
    EXPECT_GT(z1 - z0, 2.f) << "holding W walks the worker up the screen: " << from << " -> " << to;
    EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.json")) << "closing the window writes the save";
}
