#pragma once
// The screen the game draws to: size in pixels and density. The host (window, test, headless
// runner) sets it; a headless run keeps the phone-sized default of 1080 × 1920 pixels at 400 dpi.
// The UI reads it every frame and rescales its canvases when it changes.
#include <cstdint>

namespace pw {

class Screen {
public:
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;
    static constexpr float kDefaultDpi = 400.f;

    static int width();   // pixels
    static int height();  // pixels
    static float dpi();   // dots per inch
    // Sizes below one pixel become one pixel; a dpi that is not positive keeps the old value.
    static void Set(int width, int height, float dpi);
    // Back to 1080 × 1920 at 400 dpi with no insets (tests that change the screen restore it with this).
    static void Reset();
    // Bumps on every change, so readers can tell a new size from an old one cheaply.
    static uint32_t version();

    // The edges a notch, rounded corners or a system bar cover, in pixels from each side of the
    // screen (all 0 unless the host reports some: the browser build does). The UI keeps its root
    // canvases inside; the world is still drawn under them. Each inset is clamped so that at
    // least one pixel stays free on each axis; a change bumps version().
    struct Insets {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Insets&) const = default;
    };
    static Insets safeInsets();
    static void SetSafeInsets(Insets insets);
};

}  // namespace pw
