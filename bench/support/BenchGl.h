#pragma once
// The offscreen GL context of a benchmark program and the renderers that draw into it, with the
// benchmark skipped (and the reason given) where the machine cannot make them.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/backend/GlRenderer.h"
#include "platform/backend/GlUi.h"
#include "platform/backend/Window.h"

namespace pw::bench {

// The program's one offscreen window, made on the first call at that call's size and kept for the
// whole run, made current; nullptr (and the benchmark skipped) when no GL context can be made.
inline Window* CurrentGlWindow(benchmark::State& state, int width, int height) {
    static std::string why;
    static Window* window = Window::Open({.width = width, .height = height, .forceOffscreen = true}, &why).release();
    if (!window) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return nullptr;
    }
    window->MakeCurrent();
    return window;
}

// Starts the renderers that are given (either may be nullptr); false (and the benchmark skipped)
// when one fails.
inline bool InitRenderers(benchmark::State& state, GlRenderer* renderer, GlUiRenderer* ui) {
    std::string error;
    if ((renderer && !renderer->Init(&error)) || (ui && !ui->Init(&error))) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

}  // namespace pw::bench
