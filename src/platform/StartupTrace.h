#pragma once
// Where the program's start-up time goes: the start-up code marks the end of each phase (window,
// shaders, scene parse, ...), and the host reads the phases back once the first frame is drawn
// (the desktop prints them with --stats; the page turns them into performance.measure entries).
// Marks after Close() are ignored, so a scene reload later in play records nothing. At most
// kMaxPhases are kept, in a fixed table: marking never allocates.
#include <cstddef>

namespace pw::StartupTrace {

constexpr size_t kMaxPhases = 32;

struct Phase {
    const char* name;   // a string literal
    double start, end;  // seconds on the steady clock (NowSeconds)
};

// Seconds on the clock the phases use (the browser's performance.now() / 1000 in the page).
double NowSeconds();
// Starts the trace (the first phase starts here), unless it is already running: the page begins
// it in main, before its data folder loads, and App::Start then goes on with it.
void Begin();
// Ends the current phase under `name` (a string literal) and starts the next one.
void Mark(const char* name);
// Stops recording; the phases stay readable.
void Close();

size_t count();
const Phase& phase(size_t i);

}  // namespace pw::StartupTrace
