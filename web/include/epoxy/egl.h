#pragma once
// The browser build's stand-in for libepoxy's EGL header. Emscripten's EGL only wraps the page's
// WebGL context (SDL uses it for that); it has no surfaceless or platform displays, so the
// extension query answers no for every extension and the platform-display entry point, which
// Emscripten does not implement, returns no display.
#ifndef __EMSCRIPTEN__
#error "web/include is for the Emscripten build only; desktop builds use libepoxy"
#endif

#include <EGL/egl.h>
#include <EGL/eglext.h>

inline bool epoxy_has_egl_extension(EGLDisplay, const char*) { return false; }
inline int epoxy_egl_version(EGLDisplay) { return 14; }

// Any native display argument: Emscripten's EGL_DEFAULT_DISPLAY is an integer, not a pointer.
template <class NativeDisplay>
inline EGLDisplay pw_web_eglGetPlatformDisplayEXT(EGLenum, NativeDisplay, const EGLint*) { return EGL_NO_DISPLAY; }
#define eglGetPlatformDisplayEXT pw_web_eglGetPlatformDisplayEXT
