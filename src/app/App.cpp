#include "app/App.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "app/Autopilot.h"
#include "app/FrameStats.h"
#include "app/HeadlessSummary.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ModelSnapshot.h"
#include "platform/Prefs.h"
#include "platform/Quality.h"
#include "platform/Render.h"
#include "platform/StartupTrace.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/GlSnapshot.h"
#include "platform/backend/GlUi.h"
#include "platform/backend/SystemBrowser.h"
#include "platform/backend/Window.h"
#include "presentation/ScreenProfile.h"
#include "services/Global.h"
#include "util/UtilScript.h"

namespace pw {
namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// The monotonic clock, the one the start-up trace reads, so frame and start-up times compare.
double WallSeconds() { return StartupTrace::NowSeconds(); }

bool DisplayAvailable() {
#ifdef __EMSCRIPTEN__
    return true;  // the page's canvas
#endif
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const char* v = std::getenv("SDL_VIDEODRIVER");
    if (v && *v && std::string(v) != "offscreen" && std::string(v) != "dummy") return true;
    return (x && *x) || (w && *w);
}

constexpr float kHeadlessFrame = 1.f / 60.f;

// Flag values are read here rather than by the command-line library, so that every refusal is
// one short line naming the flag and the rule, and never repeats the value (which may be huge).
// Each reader returns the rule broken, or nothing when `out` now holds the value.
std::optional<std::string> ReadSeconds(const std::string& text, double& out) {
    const char* rule = "must be a number of seconds, 0 or more";
    // strtod rather than from_chars, which the browser build's C++ library lacks for doubles.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::string(rule);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::string(rule);
    if (errno == ERANGE && std::fabs(v) > 1) return std::string(rule) + ", not that large";
    if (!std::isfinite(v)) return std::string(rule);
    if (v < 0) return std::string(rule) + ", not negative";
    out = v;
    return std::nullopt;
}

std::optional<std::string> ReadSeed(const std::string& text, uint64_t& out) {
    const char* rule = "must be a whole number from 0 to 18446744073709551615";
    const char* end = text.data() + text.size();
    uint64_t v = 0;
    // from_chars takes no sign for unsigned types, so "-1" and "+1" stop at the first character.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end) return std::string(rule);
    out = v;
    return std::nullopt;
}

std::optional<std::string> ReadPath(const std::string& text, std::string& out) {
    if (text.empty()) return std::string("must not be empty");
    out = text;
    return std::nullopt;
}

std::optional<std::string> ReadSceneFile(const std::string& text, std::string& out) {
    if (auto bad = ReadPath(text, out)) return bad;
    std::error_code ec;
    if (std::filesystem::is_directory(text, ec)) return std::string("must be a scene file, not a folder");
    return std::nullopt;
}
}  // namespace

std::string DefaultScenePath() {
    if (const char* a = std::getenv("PW_ASSETS"); a && *a) return std::string(a) + "/scenes/factory.json";
    return std::string(PW_ASSETS_DIR) + "/scenes/factory.json";
}

int ParseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App app{"Printworks: a 3D printing factory game"};
    app.add_flag("--headless", o.headless, "Run without a window, as fast as the CPU allows");
    app.add_flag("--autoplay", o.autoplay, "Let the autopilot play");
    std::string seconds, dataDir, seed, scene, screenshot, at;
    CLI::Option* secondsFlag = app.add_option("--seconds", seconds, "Simulated seconds to run (headless default 60)");
    CLI::Option* dataDirFlag = app.add_option("--data-dir", dataDir, "Folder of the save files");
    CLI::Option* seedFlag = app.add_option("--seed", seed, "Seed of the random source (0 to 2^64-1)");
    CLI::Option* sceneFlag = app.add_option("--scene", scene, "Scene file to play");
    app.add_flag("--reset-save", o.resetSave, "Start from an empty save");
    CLI::Option* screenshotFlag =
        app.add_option("--screenshot", screenshot, "Write a PNG rendered offscreen at --at seconds, then exit");
    CLI::Option* atFlag = app.add_option("--at", at, "Simulated time of the screenshot, seconds (0: the first frame)");
    app.add_option("--quality", o.quality, "Hold the quality level (0 low, 1 medium, 2 high) instead of adapting")
        ->check(CLI::Range(0, 2));
    app.add_flag("--stats", o.stats,
                 "Print frame time percentiles, 3D and UI draw calls and allocations per frame at exit");
    std::string windowSize;
    app.add_option("--window", windowSize, "Window (or screenshot) size in pixels, WxH, e.g. 390x844");
    app.add_option("--width", o.width, "Window or screenshot width in points")->check(CLI::Range(64, 8192));
    app.add_option("--height", o.height, "Window or screenshot height in points")->check(CLI::Range(64, 8192));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "printworks: %s (see --help)\n", e.what());
        return 2;
    }
    std::optional<std::string> bad;
    std::string flag;
    auto check = [&](const CLI::Option* given, const std::string& text, auto read, auto& out) {
        if (bad || given->count() == 0) return;
        bad = read(text, out);
        flag = given->get_name();
    };
    check(secondsFlag, seconds, ReadSeconds, o.seconds);
    check(dataDirFlag, dataDir, ReadPath, o.dataDir);
    check(seedFlag, seed, ReadSeed, o.seed);
    check(sceneFlag, scene, ReadSceneFile, o.scene);
    check(screenshotFlag, screenshot, ReadPath, o.screenshot);
    check(atFlag, at, ReadSeconds, o.at);
    if (bad) {
        std::fprintf(stderr, "printworks: %s %s (see --help)\n", flag.c_str(), bad->c_str());
        return 2;
    }
    if (!windowSize.empty() && !ParseWindowSize(windowSize, o.windowWidth, o.windowHeight)) {
        std::fprintf(stderr, "printworks: --window: expected WIDTHxHEIGHT (16..16384 each), got \"%s\"\n",
                     windowSize.c_str());
        return 2;
    }
    return -1;
}

App::App(AppOptions options) : o_(std::move(options)) {}
App::~App() {
    ModelSnapshot::SetRenderer({});  // it holds the renderer, which goes below
    if (engine_) engine_->Shutdown();
    uiRenderer_.reset();
    renderer_.reset();
    engine_.reset();
    window_.reset();
}

int App::Start() {
    StartupTrace::Begin();
    if (o_.scene.empty()) o_.scene = DefaultScenePath();
    screenshotMode_ = !o_.screenshot.empty();
    headless_ = o_.headless && !screenshotMode_;
    if (!headless_ && !screenshotMode_ && !DisplayAvailable()) {
        std::printf("printworks: no display found; running headless with the autopilot\n");
        headless_ = true;
        o_.autoplay = true;
    }
    if (!headless_) {
        WindowDesc d;
        d.forceOffscreen = screenshotMode_;
        d.width = o_.windowWidth;
        d.height = o_.windowHeight;
        if (o_.width > 0) d.width = o_.width;
        if (o_.height > 0) d.height = o_.height;
        std::string error;
        window_ = Window::Open(d, &error);
        if (!window_) {
            if (screenshotMode_) {
                std::fprintf(stderr, "printworks: cannot render a screenshot: %s\n", error.c_str());
                return 1;
            }
            std::printf("printworks: no window could be opened (%s); running headless with the autopilot\n",
                        error.c_str());
            headless_ = true;
            o_.autoplay = true;
        } else if (window_->offscreen() && !screenshotMode_) {
            std::printf("printworks: no display found; running headless with the autopilot\n");
            window_.reset();
            headless_ = true;
            o_.autoplay = true;
        }
    }

    if (window_) StartupTrace::Mark("window and GL context");
    // The presentation behaviours adapt to the device profile that the settings service measures.
    PresentationProfile::SetSource([] {
        return ScreenProfile{Global::isOverYPhone(), Global::isTablet(), Global::popScaleDown(),
                             Global::halfOpacityColor()};
    });

    EngineConfig cfg;
    cfg.dataDir = o_.dataDir;
    cfg.seed = o_.seed;
    cfg.headless = headless_;
    engine_ = std::make_unique<Engine>(cfg);
    StartupTrace::Mark("engine systems");
    if (window_) {
        renderer_ = std::make_unique<GlRenderer>();
        std::string error;
        if (!renderer_->Init(&error)) {
            std::fprintf(stderr, "printworks: the renderer failed to start: %s\n", error.c_str());
            return 1;
        }
        StartupTrace::Mark("renderer (shaders, meshes)");
        uiRenderer_ = std::make_unique<GlUiRenderer>();
        if (!uiRenderer_->Init(&error)) {
            std::fprintf(stderr, "printworks: the UI renderer failed to start: %s\n", error.c_str());
            return 1;
        }
        // Icons drawn from the models (product cards, the sold card) need the GPU; headless runs
        // keep the authored pictures.
        ModelSnapshot::SetRenderer(GlSnapshotRenderer(*renderer_));
        StartupTrace::Mark("UI renderer (shaders, fonts)");
    }
    // Links open in the system's browser only where a player sits at a real window; headless,
    // offscreen and autopilot runs keep the logging default so no test starts a browser.
    if (window_ && !window_->offscreen() && !o_.autoplay)
        UtilScript::SetUrlOpener([](const std::string& url) {
            std::string why;
            if (!OpenInSystemBrowser(url, &why)) Log::Error("OpenURL: " + why);
        });
    if (o_.resetSave) {
        Prefs::DeleteAll();
        Prefs::Save();
    }
    const LoadResult r = engine_->LoadScene(o_.scene);
    if (!r) {
        std::fprintf(stderr, "printworks: %s\n", r.error.c_str());
        return 1;
    }
    StartupTrace::Mark("systems after the scene load");
    EnsureAutopilot();
    seconds_ = o_.seconds > 0 ? o_.seconds : (headless_ ? 60.0 : 0.0);
    if (screenshotMode_) seconds_ = o_.at;
    quality_ = std::make_unique<QualityGovernor>();
    if (o_.quality >= 0) quality_->Force(o_.quality);
    if (const char* p = std::getenv("PW_PROGRESS"); p && *p == '1') progress_ = true;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return -1;
}

// Ends the start-up trace with the first frame's last phase; with --stats the phases are printed
// (the page reads them itself).
void App::EndStartupTrace(const char* lastPhase) {
    StartupTrace::Mark(lastPhase);
    StartupTrace::Close();
    if (!o_.stats) return;
    double total = 0;
    for (size_t i = 0; i < StartupTrace::count(); ++i) {
        const StartupTrace::Phase& p = StartupTrace::phase(i);
        std::printf("start-up: %-40s %8.1f ms\n", p.name, (p.end - p.start) * 1000.0);
        total += p.end - p.start;
    }
    std::printf("start-up: %-40s %8.1f ms\n", "total to the first frame", total * 1000.0);
}

// Only called with --stats: `start` is the wall clock at the frame's start.
void App::Record(double start, uint64_t allocationsBefore) {
    const AllocationCountFn count = GetAllocationCounter();
    const uint64_t allocations = count ? count() - allocationsBefore : 0;
    stats_->Add((WallSeconds() - start) * 1000.0, drawCalls_, uiDrawCalls_, allocations);
    drawCalls_ = uiDrawCalls_ = 0;
}

bool App::RenderOnce() {
    RenderWorld* world = RenderWorld::Current();
    if (!window_ || !renderer_ || !world) return false;
    window_->MakeCurrent();
    window_->BindFramebuffer();
    renderer_->RenderFrame(*world, window_->drawableWidth(), window_->drawableHeight());
    uiRenderer_->Render(window_->drawableWidth(), window_->drawableHeight());
    drawCalls_ = renderer_->stats().drawCalls;
    uiDrawCalls_ = uiRenderer_->stats().drawCalls;
    return true;
}

void App::ReportProgress() {
    // One line per quarter second of game time, flushed at once, so a test that kills the process
    // knows what the game had reached just before. `wall` is real seconds since the program
    // started: a headless run is far faster than real time, and saving keeps pace in real time.
    if (!progress_) return;
    const double t = engine_->time().time;
    if (t < nextProgress_) return;
    nextProgress_ = t + 0.25;
    if (startWall_ < 0) startWall_ = WallSeconds();
    std::printf("progress %s wall=%.3f\n", HeadlessSummary(*engine_).c_str(), WallSeconds() - startWall_);
    std::fflush(stdout);
}

// The autopilot lives in the scene, so a reload ("Next", "Retry") ends it with everything else;
// a new one takes over in the reloaded scene.
void App::EnsureAutopilot() {
    if (!o_.autoplay || autopilot_) return;
    autopilot_ = engine_->scene().Create({.name = "Autopilot"})->AddComponent<Autopilot>();
}

bool App::RunFrame() {
    if (gStop || engine_->quitRequested()) return false;
    ReportProgress();
    // A screenshot is taken once the game reaches --at, and after at least one frame, so that
    // --at 0 shows the first frame; other runs stop at --seconds (0: no limit).
    const bool due = engine_->time().time >= seconds_ - 1e-9;
    if (screenshotMode_ ? due && framesRun_ > 0 : seconds_ > 0 && due) return false;
    ++framesRun_;
    EnsureAutopilot();
    // The wall clock is read only where something uses it: --stats, and a window's frame time.
    const AllocationCountFn countAllocations = GetAllocationCounter();
    const uint64_t allocationsBefore = o_.stats && countAllocations ? countAllocations() : 0;
    if (o_.stats && !stats_) stats_ = std::make_unique<FrameStats>();
    if (headless_ || screenshotMode_) {
        const double t0 = o_.stats ? WallSeconds() : 0.0;
        if (quality_->forced()) quality_->OnFrame(0);  // nothing is drawn: only a forced level applies
        engine_->RunFrame(kHeadlessFrame);
        if (o_.stats) Record(t0, allocationsBefore);
        if (framesRun_ == 1) EndStartupTrace("first frame: update");
        return true;
    }
    window_->PollEvents();
    if (window_->quitRequested()) return false;
    const double now = WallSeconds();
    const double t0 = now;
    const double previousTick = lastTick_;
    float dt = lastTick_ < 0 ? kHeadlessFrame : float(std::min(now - lastTick_, 0.1));
    lastTick_ = now;
    // Without focus the game holds still unless the run settings let it run in the background;
    // the window keeps answering (a frame of zero time) but idles to spare the battery.
    if (!window_->focused() && !Device::runInBackground()) {
        dt = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (previousTick >= 0) {
        // The last frame's whole period.
        if (quality_->OnFrame((now - previousTick) * 1000.0) && !quality_->forced())
            std::printf("printworks: frames are slow; quality level %d (%s)\n", Device::QualityLevel(),
                        Device::QualityLevelName(Device::QualityLevel()));
    }
    if (framesRun_ == 1) StartupTrace::Mark("first frame: input");
    engine_->RunFrame(dt);
    if (framesRun_ == 1) StartupTrace::Mark("first frame: update");
    RenderOnce();
    window_->Present();
    if (o_.stats) Record(t0, allocationsBefore);
    if (framesRun_ == 1) EndStartupTrace("first frame: draw");
    return true;
}

int App::Finish() {
    if (screenshotMode_) {
        RenderOnce();
        std::string error;
        if (!window_->SaveScreenshot(o_.screenshot, &error)) {
            std::fprintf(stderr, "printworks: %s\n", error.c_str());
            exitCode_ = 1;
        } else {
            std::printf("printworks: wrote %s at %.2f s\n", o_.screenshot.c_str(), engine_->time().time);
        }
    }
    std::printf("%s\n", HeadlessSummary(*engine_).c_str());
    if (o_.stats && stats_ && stats_->frames() > 0)
        std::printf("stats: %s quality=%d\n", stats_->Summary(GetAllocationCounter() != nullptr).c_str(),
                    Device::QualityLevel());
    engine_->Shutdown();  // flushes the save
    return exitCode_;
}

int RunApp(int argc, char** argv) {
    AppOptions o;
    if (int code = ParseCommandLine(argc, argv, o); code >= 0) return code;
    App app(std::move(o));
    if (int code = app.Start(); code >= 0) return code;
    while (app.RunFrame()) {
    }
    return app.Finish();
}

}  // namespace pw
