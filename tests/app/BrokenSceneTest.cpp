// The real program on scene files that once crashed it: it ends with one line and exit code 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
struct GameRun {
    // -1 stays when the program could not be started or did not exit normally; real exit codes are
    // 0..255.
    int exitCode = -1;
    bool signalled = false;
    std::string output;
};

GameRun RunGame(const std::string& args) {
    GameRun r;
    // Standard error joins the same pipe, so the one-line check covers both streams.
    const std::string cmd = PW_BINARY " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.signalled = WIFSIGNALED(status);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Write(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/broken-scene-" + name;
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
}  // namespace

TEST(BrokenScene, ANonTextNameOrDeepNestingEndsWithOneLineAndExitCodeOne) {
    // Each of the 6000 openings gets its own "]}" below, so the text is well-formed JSON and the
    // depth alone is wrong.
    std::string deep = R"({"objects": [)";
    for (int i = 0; i < 6000; ++i) deep += R"({"name": "N", "children": [)";
    for (int i = 0; i < 6000; ++i) deep += "]}";
    deep += "]}";
    struct Case {
        std::string file;
        const char* fragment;
    } cases[] = {
        {Write("number-name.json", R"({"objects": [{"name": 12}]})"), "objects[0](?).name: expected a text"},
        {Write("list-name.json", R"({"objects": [{"name": "A", "children": [{"name": [1]}]}]})"),
         "objects[0](A).children[0](Object).name: expected a text"},
        {Write("deep.json", deep), "nested deeper than 100 levels"},
    };
    const std::string dir = ::testing::TempDir() + "/broken-scene-data";
    for (const Case& c : cases) {
        const GameRun r = RunGame("--headless --seconds 1 --data-dir " + dir + " --scene " + c.file);
        EXPECT_FALSE(r.signalled) << c.file;
        EXPECT_EQ(r.exitCode, 1) << c.file << "\n" << r.output.substr(0, 2000);
        // rfind with position 0 tests the start of the output only.
        EXPECT_EQ(r.output.rfind("printworks: " + c.file + ": ", 0), 0u) << r.output.substr(0, 2000);
        EXPECT_NE(r.output.find(c.fragment), std::string::npos) << r.output.substr(0, 2000);
        // Needed before the next check: for empty output size() - 1 wraps to npos, which equals a
        // failed find, and the check would pass.
        ASSERT_FALSE(r.output.empty());
        // The first line feed being the last character means exactly one complete line.
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "more than one line:\n" << r.output.substr(0, 2000);
    }
}
