// The browser entry point: the same App as the desktop program, driven by the page's frame
// callback instead of a loop. The data folder is IndexedDB-backed and loaded before the engine
// reads it; the preloaded assets sit at PW_ASSETS_DIR ("/assets").
//
// The page passes a few flags from its address (see web/shell.html): --autoplay, --seed N,
// --reset-save, --stats. The functions under "page hooks" are exported to the page's JavaScript
// (Module.cwrap) for the page and for the browser test.
#ifdef __EMSCRIPTEN__

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <emscripten.h>

#include "app/App.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Joystick.h"
#include "platform/Prefs.h"
#include "platform/Screen.h"
#include "platform/StartupTrace.h"
#include "platform/Ui.h"
#include "platform/backend/WebHost.h"
#include "platform/backend/WebStorage.h"
#include "services/Global.h"
#include "services/Maintainer.h"

namespace pw {
namespace {

// web/post.js starts loading this folder as the page loads: keep the two the same.
constexpr const char* kDataDir = "/data";

struct WebApp {
    AppOptions options;
    std::unique_ptr<App> app;
    bool running = false;
    bool persistent = false;
    // Wall time of each frame's work (RunFrame: input, simulation, drawing), milliseconds, in a
    // ring so that the page can ask for recent figures without the buffer growing.
    static constexpr int kFrameRing = 600;
    float frameMs[kFrameRing] = {};
    uint64_t frames = 0;
    double firstFrameMs = -1;  // page time when the first frame was finished
    std::string scratch;       // text handed to the page (valid until the next call)
};
WebApp gWeb;

void SaveAndSync() {
    if (!gWeb.running) return;
    // Prefs writes synchronously in the browser build; the write then goes to IndexedDB.
    Prefs::Save();
    WebStorage::RequestSync();
}

// The start-up phases (StartupTrace, on the page's clock) as performance.measure entries named
// "pw: <phase>", so that they show in the browser's performance panel beside the downloads.
void MeasureStartup() {
    for (size_t i = 0; i < StartupTrace::count(); ++i) {
        const StartupTrace::Phase& p = StartupTrace::phase(i);
        EM_ASM(
            {
                try {
                    performance.measure("pw: " + UTF8ToString($0), {start : $1, end : $2});
                } catch (e) { /* an older browser without measure options */
                }
            },
            p.name, p.start * 1000.0, p.end * 1000.0);
    }
}

bool Frame() {
    if (!gWeb.running) return true;  // still loading the data folder
    const double t0 = WebHost::NowMs();
    const bool go = gWeb.app->RunFrame();
    const double t1 = WebHost::NowMs();
    gWeb.frameMs[gWeb.frames % WebApp::kFrameRing] = float(t1 - t0);
    if (gWeb.frames++ == 0) {
        gWeb.firstFrameMs = t1;
        WebHost::SetStatus("");
        MeasureStartup();
        // The page's work that the first frame did not need waits for it (web/shell.html).
        EM_ASM({
            if (Module["pwFirstFrame"]) Module["pwFirstFrame"]();
        });
    }
    if (!go) {
        gWeb.running = false;
        const int code = gWeb.app->Finish();
        WebHost::SetStatus(code == 0 ? "The game has ended." : "The game stopped with an error (see the console).");
        WebStorage::RequestSync();
    }
    return go;
}

void OnStorageReady(bool persistent) {
    StartupTrace::Mark("data folder from IndexedDB");
    gWeb.persistent = persistent;
    gWeb.app = std::make_unique<App>(gWeb.options);
    if (const int code = gWeb.app->Start(); code >= 0) {
        WebHost::SetStatus("The game could not start (see the console).");
        std::fprintf(stderr, "printworks: start-up failed with code %d\n", code);
        return;
    }
    gWeb.running = true;
    WebHost::SetPageHiddenHandler(SaveAndSync);
}

}  // namespace
}  // namespace pw

// ---- page hooks --------------------------------------------------------------------------------
extern "C" {

// Frames finished so far, and the page time (ms) at which the first one was.
double pw_web_frames() { return double(pw::gWeb.frames); }
double pw_web_first_frame_ms() { return pw::gWeb.firstFrameMs; }

// The start-up phases as JSON: [{"name", "start", "end"}] in page milliseconds, from main to the
// end of the first frame (complete once the first frame is).
const char* pw_web_start_phases() {
    std::string& out = pw::gWeb.scratch;
    out = "[";
    char buf[256];
    for (size_t i = 0; i < pw::StartupTrace::count(); ++i) {
        const pw::StartupTrace::Phase& p = pw::StartupTrace::phase(i);
        std::snprintf(buf, sizeof buf, "%s{\"name\":\"%s\",\"start\":%.2f,\"end\":%.2f}", i ? "," : "", p.name,
                      p.start * 1000.0, p.end * 1000.0);
        out += buf;
    }
    out += "]";
    return out.c_str();
}

// Mean and maximum of the last `count` frames' work, milliseconds (NaN before any frame).
double pw_web_frame_ms(int count, int wantMax) {
    const uint64_t n =
        std::min<uint64_t>(pw::gWeb.frames, uint64_t(std::max(1, std::min(count, pw::WebApp::kFrameRing))));
    if (n == 0) return NAN;
    double sum = 0, worst = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const double v = pw::gWeb.frameMs[(pw::gWeb.frames - 1 - i) % pw::WebApp::kFrameRing];
        sum += v;
        worst = std::max(worst, v);
    }
    return wantMax ? worst : sum / double(n);
}

// The worker's world position, axis 0, 1, 2 = x, y, z (the floor is x–z); NaN while there is no worker.
double pw_web_worker_axis(int axis) {
    if (!pw::gWeb.running) return NAN;
    pw::PlayerController* p = pw::PlayerController::Instance();
    if (!p) return NAN;
    const pw::Vec3 pos = p->transform().position();
    return axis == 0 ? pos.x : axis == 1 ? pos.y : pos.z;
}

// The HUD's wallet text as drawn, and the wallet itself.
const char* pw_web_money_text() {
    pw::gWeb.scratch.clear();
    if (pw::gWeb.running)
        if (pw::UIManager* ui = pw::UIManager::Instance())
            if (pw::Text* t = ui->totalMoneyText.Get()) pw::gWeb.scratch = t->plainText();
    return pw::gWeb.scratch.c_str();
}
double pw_web_money() {
    if (!pw::gWeb.running) return NAN;
    pw::MoneyManager* m = pw::MoneyManager::Instance();
    return m ? double(m->GetTotalMoney()) : NAN;
}

// Test hook: pays `amount` into the wallet through the game's own path (saved like any income).
void pw_web_add_money(double amount) {
    if (!pw::gWeb.running) return;
    if (pw::MoneyManager* m = pw::MoneyManager::Instance()) m->SetMoney(float(amount));
}

// The device as the game sees it, as JSON: the profile worked out at start, the screen and its
// safe insets now (pixels), the vibrator, the vibration switch and the language.
const char* pw_web_profile() {
    std::string& out = pw::gWeb.scratch;
    out.clear();
    if (!pw::gWeb.running) return "{}";
    const pw::Screen::Insets in = pw::Screen::safeInsets();
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"isTablet\":%s,\"isOverYPhone\":%s,\"screenWidth\":%d,\"screenHeight\":%d,\"dpi\":%.2f,"
                  "\"width\":%d,\"height\":%d,\"insets\":[%d,%d,%d,%d],\"hasVibrator\":%s,\"vibration\":%d,"
                  "\"quality\":%d,\"language\":\"",
                  pw::Global::isTablet() ? "true" : "false", pw::Global::isOverYPhone() ? "true" : "false",
                  pw::Global::fields().screenWidth, pw::Global::fields().screenHeight, double(pw::Screen::dpi()),
                  pw::Screen::width(), pw::Screen::height(), in.left, in.top, in.right, in.bottom,
                  pw::Device::HasVibrator() ? "true" : "false", pw::Global::vibration(), pw::Device::QualityLevel());
    out = buf;
    for (char c : pw::Global::language())
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') out.push_back(c);
    out += "\"}";
    return out.c_str();
}

// The player's vibration switch (1 on, 0 off), through the game's own setting.
void pw_web_set_vibration(int on) {
    if (pw::gWeb.running) pw::Global::SetVibration(on ? 1 : 0);
}

// Test hook: the housekeeper's vibration gate, as the worker's actions use it. kind 0: short,
// 1: long, 2: start the continuous vibration, 3: stop it.
void pw_web_vibrate(int kind) {
    if (!pw::gWeb.running) return;
    pw::Maintainer* m = pw::Maintainer::Instance();
    if (!m) return;
    if (kind == 0 || kind == 1)
        m->Vibrate(kind == 0);
    else
        m->VibrateContinuous(kind == 2);
}

// Where things are on screen, as JSON, in drawing-buffer pixels from the bottom-left: the HUD's
// wallet text ("wallet": [minX, minY, maxX, maxY], absent without one) and the floating joystick
// ("joystick": shown, ring x, y, handle x, y, radius). For the page's tests; not for every frame.
const char* pw_web_layout() {
    std::string& out = pw::gWeb.scratch;
    out = "{";
    if (pw::gWeb.running) {
        char buf[256];
        if (pw::UIManager* ui = pw::UIManager::Instance())
            if (pw::Text* t = ui->totalMoneyText.Get())
                if (pw::RectTransform* r = t->rectTransform()) {
                    const pw::UiRect w = r->ScreenRect();
                    std::snprintf(buf, sizeof buf, "\"wallet\":[%.1f,%.1f,%.1f,%.1f],", double(w.min.x),
                                  double(w.min.y), double(w.max.x), double(w.max.y));
                    out += buf;
                }
        std::vector<pw::FloatingJoystick*> sticks;
        pw::Engine::Get().scene().FindAll(sticks, false);
        if (!sticks.empty()) {
            const pw::FloatingJoystick& j = *sticks.front();
            std::snprintf(buf, sizeof buf,
                          "\"joystick\":{\"shown\":%s,\"ring\":[%.1f,%.1f],\"handle\":[%.1f,%.1f],\"radius\":%.1f},",
                          j.visible() ? "true" : "false", double(j.ringPosition().x), double(j.ringPosition().y),
                          double(j.handlePosition().x), double(j.handlePosition().y), double(j.radiusPixels()));
            out += buf;
        }
    }
    if (out.back() == ',') out.pop_back();
    out += "}";
    return out.c_str();
}

// 1 while the page is hidden and the game holds still.
int pw_web_paused() { return pw::WebHost::pageHidden() ? 1 : 0; }

// Saves now and stores the data folder (also done when the page is hidden).
void pw_web_save() { pw::SaveAndSync(); }

// 1 when the data folder outlives the page (IndexedDB worked), 0 when not, -1 while loading.
int pw_web_persistent() { return pw::WebStorage::mounted() ? int(pw::gWeb.persistent) : -1; }
// Writes to IndexedDB not finished yet, and finished ones.
int pw_web_pending_syncs() { return pw::WebStorage::pendingSyncs(); }
double pw_web_completed_syncs() { return double(pw::WebStorage::completedSyncs()); }

}  // extern "C"

namespace pw {
namespace {
// The flags the page passes from its address (web/shell.html, flagsFromAddress, which already
// keeps only these and checks their values): read here rather than by the desktop's command-line
// parser, which with its stream formatting was a tenth of the page's code and ran before the first
// frame. Anything else is refused with the desktop's message and exit code.
int ParsePageFlags(int argc, char** argv, AppOptions& o) {
    auto number = [](const char* text, uint64_t max, uint64_t& out) {
        if (!text || !*text || std::strlen(text) > 20) return false;
        for (const char* c = text; *c; ++c)
            if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
        errno = 0;
        const unsigned long long v = std::strtoull(text, nullptr, 10);
        if (errno == ERANGE || v > max) return false;
        out = v;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t v = 0;
        if (flag == "--autoplay") {
            o.autoplay = true;
        } else if (flag == "--reset-save") {
            o.resetSave = true;
        } else if (flag == "--stats") {
            o.stats = true;
        } else if (flag == "--seed" && number(value, UINT64_MAX, v)) {
            o.seed = v, ++i;
        } else if (flag == "--quality" && number(value, 2, v)) {
            o.quality = int(v), ++i;
        } else {
            std::fprintf(stderr, "printworks: %s: not a flag the page takes, or a bad value (see --help)\n",
                         flag.c_str());
            return 2;
        }
    }
    return -1;
}
}  // namespace
}  // namespace pw

int main(int argc, char** argv) {
    using namespace pw;
    if (const int code = ParsePageFlags(argc, argv, gWeb.options); code >= 0) return code;
    // The page's storage, never a folder from outside.
    gWeb.options.dataDir = kDataDir;
    // SDL's video driver in a page is the canvas; saying so also tells App that a display exists.
    setenv("SDL_VIDEODRIVER", "emscripten", 0);
    StartupTrace::Begin();
    WebHost::SetStatus("Loading the saved game…");
    WebStorage::Mount(kDataDir, OnStorageReady);
    WebHost::RunMainLoop(Frame);
    return 0;
}

#endif  // __EMSCRIPTEN__
