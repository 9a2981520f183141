#pragma once
// The printworks program: command line, engine set-up, and the frame loop for headless and
// windowed runs.
#include <cstdint>
#include <string>

namespace pw {

struct AppOptions {
    bool headless = false;
    bool autoplay = false;
    double seconds = 0;          // simulated seconds to run; 0: until quit (windowed) or 60 (headless)
    std::string dataDir;
    uint64_t seed = 1;
    std::string scene;           // empty: the shipped factory scene
    bool resetSave = false;
    std::string screenshot;      // PNG path; rendered offscreen at `at` seconds, then exit
    double at = 0;
    bool stats = false;
};

// Parses the command line; returns the exit code to use when the program must stop now
// (--help, a bad flag), or -1 to go on.
int ParseCommandLine(int argc, char** argv, AppOptions& out);
int RunApp(int argc, char** argv);
std::string DefaultScenePath();

}  // namespace pw
