#pragma once
// The browser build's host loop and page lifecycle. A page may not block: the browser calls the
// frame function once per display refresh (requestAnimationFrame), and the program returns from
// main with the loop still registered. Browser build only (__EMSCRIPTEN__); nothing on the
// desktop calls it.
//
// Page lifecycle: when the page is hidden (tab or app switch, screen off) or being unloaded, the
// hidden handler runs (the place to save and sync storage), Device's application-pause event is
// raised, frames stop running, sound is suspended and vibration stops; when the page shows again
// all of it resumes.
//
// The canvas: the page sizes it (CSS) and SDL gives it a drawing buffer of that size times a
// pixel ratio that the page caps by the quality level; the host tells the page when the level
// changes. The page also reports the safe-area insets (Screen::safeInsets) and the density.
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

    // Drawing-buffer pixels per physical inch, as well as a page can tell: a CSS pixel is taken
    // as 1/160 inch on a touch-first device (the phone and tablet convention) and 1/96 inch with
    // a mouse, times the capped pixel ratio.
    static double PixelsPerInch();
};

}  // namespace pw
