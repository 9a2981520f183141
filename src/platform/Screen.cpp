#include "platform/Screen.h"

#include <cmath>

namespace pw {
namespace {
struct ScreenState {
    int width = Screen::kDefaultWidth;
    int height = Screen::kDefaultHeight;
    float dpi = Screen::kDefaultDpi;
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
    if (w == s.width && h == s.height && d == s.dpi) return;
    s.width = w;
    s.height = h;
    s.dpi = d;
    ++s.version;
}

void Screen::Reset() { Set(kDefaultWidth, kDefaultHeight, kDefaultDpi); }

}  // namespace pw
