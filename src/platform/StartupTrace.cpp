#include "platform/StartupTrace.h"

#include <chrono>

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

// In the browser the monotonic clock is the page's own (performance.now(), counted from the
// page's time origin), so the phases line up with the page's marks and the network's timings.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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
