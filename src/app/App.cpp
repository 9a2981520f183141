#include "app/App.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/HeadlessSummary.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace pw {
namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}  // namespace

std::string DefaultScenePath() {
    if (const char* a = std::getenv("PW_ASSETS"); a && *a) return std::string(a) + "/scenes/factory.json";
    return std::string(PW_ASSETS_DIR) + "/scenes/factory.json";
}

int ParseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App app{"Printworks: a 3D printing factory game"};
    app.add_flag("--headless", o.headless, "Run without a window, as fast as the CPU allows");
    app.add_flag("--autoplay", o.autoplay, "Let the autopilot play");
    app.add_option("--seconds", o.seconds, "Simulated seconds to run (headless default 60)")->check(CLI::NonNegativeNumber);
    app.add_option("--data-dir", o.dataDir, "Folder of the save files");
    app.add_option("--seed", o.seed, "Seed of the random source");
    app.add_option("--scene", o.scene, "Scene file to play");
    app.add_flag("--reset-save", o.resetSave, "Start from an empty save");
    app.add_option("--screenshot", o.screenshot, "Write a PNG rendered offscreen at --at seconds, then exit");
    app.add_option("--at", o.at, "Simulated time of the screenshot, seconds")->check(CLI::NonNegativeNumber);
    app.add_flag("--stats", o.stats, "Print frame statistics at exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "printworks: %s (see --help)\n", e.what());
        return 2;
    }
    return -1;
}

int RunApp(int argc, char** argv) {
    AppOptions o;
    if (int code = ParseCommandLine(argc, argv, o); code >= 0) return code;
    if (o.scene.empty()) o.scene = DefaultScenePath();

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    EngineConfig cfg;
    cfg.dataDir = o.dataDir;
    cfg.seed = o.seed;
    cfg.headless = true;
    Engine engine(cfg);
    if (o.resetSave) {
        Prefs::DeleteAll();
        Prefs::Save();
    }
    LoadResult r = engine.LoadScene(o.scene);
    if (!r) {
        std::fprintf(stderr, "printworks: %s\n", r.error.c_str());
        return 1;
    }

    const double seconds = o.seconds > 0 ? o.seconds : 60.0;
    constexpr float kFrame = 1.f / 60.f;
    while (engine.time().time < seconds - 1e-9 && !engine.quitRequested() && !gStop) engine.RunFrame(kFrame);

    std::printf("%s\n", HeadlessSummary(engine).c_str());
    engine.Shutdown();  // flushes the save
    return 0;
}

}  // namespace pw
