// The JavaScript inside EM_ASM and EM_JS keeps its own syntax, which the C++ formatter would break.
// clang-format off
#include "platform/backend/WebHost.h"

#ifdef __EMSCRIPTEN__

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "platform/Device.h"
#include "platform/Screen.h"

namespace pw {
namespace {

bool (*gFrame)() = nullptr;
void (*gHiddenHandler)() = nullptr;
bool gHidden = false;
// The page starts at the level the game settles at (Medium) whatever Device's default, so that
// the window is made at its lasting size; only the changes the game makes after that are sent.
uint32_t gQualitySeen = 1;  // Device's initial qualityVersion()

}  // namespace

// `pagehide` also covers closing and reloading the tab, where `visibilitychange` may not come
// first; a page that is restored from the back-forward cache sends `pageshow`. While hidden the
// page's sound is suspended and a running vibration stopped; both come back with the page.
EM_JS(void, pw_web_host_listen, (), {
    function hidden(isHidden) {
        Module["_pw_web_host_visibility"](isHidden ? 1 : 0);
        var audio = Module["SDL2"] && Module["SDL2"].audioContext;
        if (isHidden) {
            if (typeof navigator.vibrate === "function") try { navigator.vibrate(0); } catch (e) {}
            if (audio && audio.state === "running") { Module["pwAudioWasRunning"] = true; audio.suspend(); }
        } else if (audio && Module["pwAudioWasRunning"]) {
            Module["pwAudioWasRunning"] = false;
            audio.resume();
        }
    }
    document.addEventListener("visibilitychange", function() { hidden(document.visibilityState === "hidden"); });
    window.addEventListener("pagehide", function() { hidden(true); });
    window.addEventListener("pageshow", function() { hidden(document.visibilityState === "hidden"); });
});

EM_JS(void, pw_web_host_status, (const char* text), {
    var line = UTF8ToString(text);
    if (Module["setStatus"]) Module["setStatus"](line);
});

// The page's part (shell.html): drawing-buffer pixels per inch, and the quality level that caps
// the pixel ratio. Without the page's helpers: the CSS inch of 96 px.
EM_JS(double, pw_web_host_pixels_per_inch, (), {
    if (Module["pwPixelsPerInch"]) return Module["pwPixelsPerInch"]();
    return 96 * ((typeof devicePixelRatio == "number" && devicePixelRatio) || 1);
});
EM_JS(void, pw_web_host_quality, (int level), {
    if (Module["pwSetQuality"]) Module["pwSetQuality"](level);
});

extern "C" EMSCRIPTEN_KEEPALIVE void pw_web_host_visibility(int hidden) {
    const bool h = hidden != 0;
    if (h == gHidden) return;
    gHidden = h;
    if (h && gHiddenHandler) gHiddenHandler();
    Device::RaiseApplicationPause(h);
}

// The page measures env(safe-area-inset-*) over the canvas and reports it in drawing-buffer
// pixels whenever the layout changes (rotation, resize, full screen).
extern "C" EMSCRIPTEN_KEEPALIVE void pw_web_host_insets(int left, int top, int right, int bottom) {
    Screen::SetSafeInsets({left, top, right, bottom});
}

namespace {
void FrameThunk() {
    // Hidden: no game time passes (the browser stops most frames anyway; this covers the rest).
    if (gHidden) return;
    if (Device::qualityVersion() != gQualitySeen) {
        gQualitySeen = Device::qualityVersion();
        pw_web_host_quality(Device::QualityLevel());
    }
    if (gFrame && !gFrame()) WebHost::StopMainLoop();
}
}  // namespace

void WebHost::RunMainLoop(bool (*frame)()) {
    gFrame = frame;
    static bool listening = false;
    if (!listening) {
        listening = true;
        pw_web_host_listen();
    }
    // 0 fps: paced by requestAnimationFrame. No simulated infinite loop: main returns normally and
    // the runtime stays alive for the callbacks.
    emscripten_set_main_loop(FrameThunk, 0, 0);
}

void WebHost::StopMainLoop() {
    gFrame = nullptr;
    emscripten_cancel_main_loop();
}

void WebHost::SetPageHiddenHandler(void (*handler)()) { gHiddenHandler = handler; }
bool WebHost::pageHidden() { return gHidden; }
double WebHost::NowMs() { return emscripten_get_now(); }
void WebHost::SetStatus(const char* text) { pw_web_host_status(text ? text : ""); }
double WebHost::PixelsPerInch() { return pw_web_host_pixels_per_inch(); }

}  // namespace pw

#endif  // __EMSCRIPTEN__
// clang-format on
