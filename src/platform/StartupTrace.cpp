#include "platform/StartupTrace.h"

#include <chrono>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pw::StartupTrace {
namespace {

struct Trace {
    Phase phases[kMaxPhases] = {};
    size_t count = 0;
    double last = -1;  // end of the last phase; < 0 before Begin
    bool open = false;
};
Trace gTrace;

}  // namespace

double NowSeconds() {
#ifdef __EMSCRIPTEN__
    // The page's own clock, so that the phases line up with its marks and the network's timings.
    return emscripten_get_now() / 1000.0;
#else
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
#endif
}

void Begin() {
    if (gTrace.open) return;
    gTrace.count = 0;
    gTrace.last = NowSeconds();
    gTrace.open = true;
}

void Mark(const char* name) {
    if (!gTrace.open || gTrace.count == kMaxPhases) return;
    const double now = NowSeconds();
    gTrace.phases[gTrace.count++] = {name, gTrace.last, now};
    gTrace.last = now;
}

void Close() { gTrace.open = false; }

size_t count() { return gTrace.count; }
const Phase& phase(size_t i) { return gTrace.phases[i < gTrace.count ? i : 0]; }

}  // namespace pw::StartupTrace
