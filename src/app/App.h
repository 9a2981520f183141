#pragma once
// The printworks program: command line, engine set-up, and the frame loop for headless, windowed
// and screenshot runs. The loop is one RunFrame per host frame, so a browser can drive it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Handle.h"

namespace pw {

class Engine;
class Window;
class GlRenderer;
class GlUiRenderer;
class Autopilot;
class FrameStats;
class QualityGovernor;

struct AppOptions {
    bool headless = false;
    bool autoplay = false;
    double seconds = 0;  // simulated seconds to run; 0: until quit (windowed) or 60 (headless)
    std::string dataDir;
    uint64_t seed = 1;
    std::string scene;  // empty: the shipped factory scene
    bool resetSave = false;
    std::string screenshot;  // PNG path; rendered offscreen at `at` seconds, then exit
    double at = 0;
    bool stats = false;
    int windowWidth = 0;  // --window WxH; 0: fit the display (a window) or 540 × 960 (offscreen)
    int windowHeight = 0;
    int width = 0, height = 0;  // --width/--height: override --window per axis; 0: not given
    int quality = -1;           // forced quality level 0..2; -1: the game's own, lowered when slow
};

// Parses the command line; returns the exit code to use when the program must stop now
// (--help, a bad flag), or -1 to go on.
int ParseCommandLine(int argc, char** argv, AppOptions& out);
std::string DefaultScenePath();

class App {
public:
    explicit App(AppOptions options);
    ~App();

    // Sets everything up. Returns -1 to go on, or the exit code to stop with.
    int Start();
    // One frame. False when the program should stop.
    bool RunFrame();
    // Prints the summary (headless) and the statistics, saves, and returns the exit code.
    int Finish();

    Engine& engine() { return *engine_; }
    bool windowed() const { return window_ != nullptr && !screenshotMode_; }

private:
    bool RenderOnce();
    void Record(double start, uint64_t allocationsBefore);
    void ReportProgress();
    void EnsureAutopilot();
    void EndStartupTrace(const char* lastPhase);

    AppOptions o_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<GlUiRenderer> uiRenderer_;
    bool screenshotMode_ = false;
    bool headless_ = true;
    double seconds_ = 0;
    double lastTick_ = -1;
    int exitCode_ = 0;
    std::unique_ptr<FrameStats> stats_;  // --stats: every frame
    std::unique_ptr<QualityGovernor> quality_;
    uint64_t framesRun_ = 0;
    int drawCalls_ = 0, uiDrawCalls_ = 0;  // of the frame being recorded
    bool progress_ = false;                // PW_PROGRESS=1: a summary line every 0.25 s of game time
    double nextProgress_ = 0;
    double startWall_ = -1;
    Ref<Autopilot> autopilot_;
};

int RunApp(int argc, char** argv);

}  // namespace pw
