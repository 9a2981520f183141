#include "platform/WebHost.h"

#ifdef __EMSCRIPTEN__

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "platform/Device.h"

namespace pw {
namespace {

bool (*gFrame)() = nullptr;
void (*gHiddenHandler)() = nullptr;
bool gHidden = false;

void FrameThunk() {
    if (gFrame && !gFrame()) WebHost::StopMainLoop();
}

}  // namespace

// `pagehide` also covers closing and reloading the tab, where `visibilitychange` may not come
// first; a page that is restored from the back-forward cache sends `pageshow`.
EM_JS(void, pw_web_host_listen, (), {
    function hidden(isHidden) { Module["_pw_web_host_visibility"](isHidden ? 1 : 0); }
    document.addEventListener("visibilitychange", function() { hidden(document.visibilityState === "hidden"); });
    window.addEventListener("pagehide", function() { hidden(true); });
    window.addEventListener("pageshow", function() { hidden(document.visibilityState === "hidden"); });
});

EM_JS(void, pw_web_host_status, (const char* text), {
    var line = UTF8ToString(text);
    if (Module["setStatus"]) Module["setStatus"](line);
});

extern "C" EMSCRIPTEN_KEEPALIVE void pw_web_host_visibility(int hidden) {
    const bool h = hidden != 0;
    if (h == gHidden) return;
    gHidden = h;
    if (h && gHiddenHandler) gHiddenHandler();
    Device::RaiseApplicationPause(h);
}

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

}  // namespace pw

#endif  // __EMSCRIPTEN__
