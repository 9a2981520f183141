#pragma once
// The browser build's host loop and page lifecycle. A page may not block: the browser calls the
// frame function once per display refresh (requestAnimationFrame), and the program returns from
// main with the loop still registered. Browser build only (__EMSCRIPTEN__); nothing on the
// desktop calls it.
//
// Page lifecycle: when the page is hidden (tab or app switch, screen off) or being unloaded, the
// hidden handler runs (the place to save and sync storage), and Device's application-pause event
// is raised; when the page shows again the pause ends.
#include <cstdint>

namespace pw {

class WebHost {
public:
    // Registers `frame` as the page's frame callback and returns; `frame` returns false to end
    // the loop. Later frames run from the browser's event loop.
    static void RunMainLoop(bool (*frame)());
    static void StopMainLoop();

    static void SetPageHiddenHandler(void (*handler)());
    // True while the page is hidden (also the state at the last visibility change).
    static bool pageHidden();

    // Milliseconds since the page began to load (performance.now()).
    static double NowMs();
    // A short status line for the page under the canvas ("" hides it): loading, fatal errors.
    static void SetStatus(const char* text);
};

}  // namespace pw
