#pragma once
// The window host: an SDL2 window with an OpenGL 3.3 core context (vsync, resizable, high-DPI),
// or, where no display can be opened, an offscreen GL context of the same size. It turns SDL's
// events into Input events, a window close into a quit flag, focus changes into Device's focus
// event and size changes into Screen::Set. One window per process; main thread only.
//
// Offscreen: SDL falls back to its "offscreen" video driver when there is no display (GL over
// EGL, Mesa's llvmpipe on a server), and that is what screenshot tests use. SDL_VIDEODRIVER=
// offscreen or `forceOffscreen` asks for it. If SDL cannot make a context there, the host tries a
// raw EGL surfaceless context rendering into its own framebuffer.
//
// Closing a window keeps its GL context for the next Open of the same kind (the process never
// tears a GL context down): Mesa leaks on teardown, and reopening is then cheap.
#include <memory>
#include <string>

namespace pw {

class Image;

struct WindowDesc {
    std::string title = "Printworks";
    // Window points (logical size). 0 for either: the largest portrait 9:16 window that fits the
    // display's usable area (an offscreen surface then takes 540 × 960).
    int width = 0;
    int height = 0;
    bool resizable = true;
    bool vsync = true;
    bool highDpi = true;
    bool forceOffscreen = false;  // an offscreen context even when a display exists
    // Offscreen through raw EGL surfaceless at once, without SDL (no events, no gamepad).
    bool eglSurfaceless = false;
};

// Parses "WxH" (for example "390x844") into a size; false for anything else or a side outside
// 16..16384.
bool ParseWindowSize(const std::string& text, int& width, int& height);

// The window size for a display whose usable area is usableW × usableH points: the largest
// portrait 9:16 size within 90% of it, never below 180 × 320.
void FitPortraitWindow(int usableW, int usableH, int& width, int& height);

class Window {
public:
    // nullptr with the reason in `error` when no GL 3.3 context can be had at all.
    static std::unique_ptr<Window> Open(const WindowDesc& desc, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True when there is no display: nothing is shown, frames are only read back.
    bool offscreen() const;
    // The video driver SDL picked ("x11", "wayland", "offscreen"; "egl-surfaceless" for the
    // raw fallback).
    const std::string& videoDriver() const;
    // "GL version / renderer" as the driver reports it.
    const std::string& glDescription() const;

    int width() const;  // points
    int height() const;
    int drawableWidth() const;  // pixels; the size Screen reports
    int drawableHeight() const;

    // Makes this window's context current and binds its framebuffer for drawing.
    void MakeCurrent();
    void BindFramebuffer();
    // Pumps the event queue: input, close, focus, resize. Call once per frame before RunFrame.
    void PollEvents();
    // Shows the frame (a no-op offscreen).
    void Present();

    bool quitRequested() const;
    void RequestQuit();
    bool focused() const;

    // The frame drawn so far (the back buffer), as rows from the top. False when nothing can be read.
    bool ReadPixels(Image& out) const;
    // ReadPixels, then writes the PNG atomically.
    bool SaveScreenshot(const std::string& path, std::string* error = nullptr) const;

    // Offscreen only: changes the size of the drawing surface (and Screen).
    void Resize(int width, int height);

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pw
