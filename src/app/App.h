#pragma once
// The printworks program: command line, engine set-up, the frame loop for headless and windowed runs.
namespace pw {
int RunApp(int argc, char** argv);
}
