/*
 * Keeps one process-wide record of the screen's size, density and insets behind static functions.
 * The setters compare with what is stored and raise the version only on a real change. Insets are
 * stored as given and fitted to the current size on each read, so size and insets may be set in
 * either order.
 */
#include "platform/Screen.h"

#include <cmath>

namespace pw {
namespace {
struct ScreenState {
    int width = Screen::kDefaultWidth;
    int height = Screen::kDefaultHeight;
    float dpi = Screen::kDefaultDpi;
    Screen::Insets insets;  // as asked for; clamped to the size when read
    uint32_t version = 1;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}
}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
float Screen::dpi() { return S().dpi; }
uint32_t Screen::version() { return S().version; }

void Screen::Set(int width, int height, float dpi) {
    ScreenState& s = S();
    const int w = width < 1 ? 1 : width;
    const int h = height < 1 ? 1 : height;
    const float d = (dpi > 0 && std::isfinite(dpi)) ? dpi : s.dpi;
    // Compared after clamping: Set(0, 0, dpi) on a 1 × 1 screen with the same dpi leaves the
    // version alone.
    if (w == s.width && h == s.height && d == s.dpi) return;
    s.width = w;
    s.height = h;
    s.dpi = d;
    ++s.version;
}

void Screen::Reset() {
    Set(kDefaultWidth, kDefaultHeight, kDefaultDpi);
    SetSafeInsets({});
}

namespace {
// Both insets of one axis, non-negative, leaving at least one pixel between them.
void ClampPair(int& a, int& b, int size) {
    a = a < 0 ? 0 : a;
    b = b < 0 ? 0 : b;
    const int room = size - 1;
    // The first inset has priority: with size 100, insets of 80 and 50 become 80 and 19.
    if (a > room) a = room;
    if (b > room - a) b = room - a;
}
}  // namespace

Screen::Insets Screen::safeInsets() {
    Insets in = S().insets;
    ClampPair(in.left, in.right, S().width);
    ClampPair(in.bottom, in.top, S().height);
    return in;
}

void Screen::SetSafeInsets(Insets insets) {
    ScreenState& s = S();
    if (insets == s.insets) return;
    s.insets = insets;
    ++s.version;
}

}  // namespace pw
