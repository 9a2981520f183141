/*
 * Opens the process's single window or offscreen GL surface, feeds its events to Input, Device and
 * Screen, and presents or reads back its frames. Open either takes over the context in gRetained
 * or builds one through SDL, with raw EGL as the second route; Impl holds the handles, and its
 * destructor parks them in gRetained again if Open succeeded. Sizes flow one way: UpdateSizes
 * reads the window or the offscreen target, stores drawW and drawH and passes them to Screen, and
 * BindFramebuffer and the pointer conversion then use those numbers. After a size change
 * UpdateSizes must therefore run before BindFramebuffer.
 */
#include "platform/backend/Window.h"

// epoxy's GL header must come before any EGL header.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Device.h"
#include "platform/Image.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/backend/WebHost.h"
#include "platform/backend/detail/GlShaders.h"

// LeakSanitizer: Mesa's software GL driver frees its state only in part when the process exits
// (its EGL teardown runs from atexit, before the leak check). Those blocks are the driver's own;
// the suppression names only the driver's modules, so leaks of ours are still reported.
#if defined(__SANITIZE_ADDRESS__)
#define PW_LSAN_SUPPRESSIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces AddressSanitizer with a predefined macro, Clang through __has_feature. The test is
// nested because a compiler without __has_feature could not parse the call in the same #if line.
#define PW_LSAN_SUPPRESSIONS 1
#endif
#endif
#ifdef PW_LSAN_SUPPRESSIONS
// The sanitizer runtime looks this function up by its reserved name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\nleak:libLLVM\nleak:libgallium\n"; }
#endif

// Sections (after the sanitizer hook): keys and sticks from SDL; GL contexts (EGL, the offscreen
// target, the context kept between windows); the window's state; window sizes (parse, fit to the
// screen); opening a window (on screen through SDL, or offscreen on EGL); a frame (context,
// resize, events); present and read-back.

namespace pw {
namespace {

// ---- keys and sticks from SDL -------------------------------------------------------------------
Key KeyFromScancode(SDL_Scancode s) {
    // The three range mappings are plain offsets, so they need Key's letters, Num1 to Num9 and F1
    // to F12 to be consecutive and in SDL's order. Scancodes name physical key positions, not the
    // characters of the user's layout.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return Key(int(Key::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return Key(int(Key::Num1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return Key(int(Key::F1) + (s - SDL_SCANCODE_F1));
    switch (s) {
        // SDL places the scancode for 0 after the one for 9, so it falls outside the 1 to 9 range
        // above and needs its own case.
        case SDL_SCANCODE_0:
            return Key::Num0;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
            return Key::Enter;
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return Key::None;
    }
}

// A stick axis from SDL's -32768..32767 to -1..1, with a small dead zone so a resting stick
// reads as zero.
float StickValue(int16_t raw) {
    constexpr float kDeadZone = 0.15f;
    // -32768 / 32767 is slightly below -1, hence the clamp.
    const float v = std::clamp(float(raw) / 32767.f, -1.f, 1.f);
    if (std::abs(v) < kDeadZone) return 0.f;
    // What is left beyond the dead zone is stretched back over the full range, so the value starts
    // from 0 at the edge instead of jumping to 0.15, and full deflection still gives 1. A raw
    // 16384 is about 0.5, which becomes 0.35 / 0.85, about 0.41.
    return (v - std::copysign(kDeadZone, v)) / (1.f - kDeadZone);
}

// ---- GL contexts: EGL, the offscreen target, the retained context -------------------------------
struct EglContext {
    // Plain handles without a destructor: copying the struct copies the handles, not the context.
    // Ownership passes by copying and then clearing the source, and only an explicit Destroy
    // releases anything.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    // On failure this may leave a display or a context behind. The caller does not clean up
    // itself: Open returns, and ~Impl calls Destroy because `opened` is still false.
    bool Create(std::string& error) {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            error = "EGL surfaceless platform not available";
            return false;
        }
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            error = "cannot open an EGL surfaceless display";
            // Destroy takes EGL_NO_DISPLAY as "nothing to release", so a display that failed to
            // initialise is forgotten here.
            display = EGL_NO_DISPLAY;
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "EGL has no desktop OpenGL";
            return false;
        }
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Without a surface type in the attributes EGL looks for configs that support windows, and
        // a surfaceless display may have none. That is not treated as an error: a null config asks
        // for a context without one, and if the driver refuses, eglCreateContext fails and is
        // reported below.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) config = nullptr;
        const EGLint contextAttribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            error = "cannot create an EGL GL 3.3 core context";
            return false;
        }
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            error = "cannot make the EGL context current";
            return false;
        }
        return true;
    }
    void Destroy() {
        if (display == EGL_NO_DISPLAY) return;
        // The context is released from the thread first, because EGL only marks a context for
        // deletion while it is still current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
        display = EGL_NO_DISPLAY;
        context = EGL_NO_CONTEXT;
    }
};

// The framebuffer an offscreen host draws into: colour and depth-stencil renderbuffers.
struct OffscreenTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;

    // Needs a current GL context. It can be called again to change size: the old objects are
    // deleted first, so earlier contents are lost. Sides below 1 become 1, which is why callers
    // read the size back from width and height. The new framebuffer is left bound.
    bool Create(int w, int h) {
        Destroy();
        width = std::max(1, w);
        height = std::max(1, h);
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void Destroy() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        // Zeroed names make a second Destroy harmless. The width and height stay as they were.
        fbo = color = depth = 0;
    }
};

// Set in Open once a context is taken over or being built, and cleared by ~Impl, which also runs
// when a later step of Open fails. A failed Open thus does not block the next try.
bool gWindowOpen = false;

// The GL context of a closed window, kept for the next one. Contexts live as long as the process:
// Mesa leaks on context teardown (LeakSanitizer then fails every sanitized run that opened a
// window), and tests and tools that open one window after another get a warm context.
struct RetainedContext {
    // The other fields mean something only while this is true.
    bool present = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    EglContext egl;
    bool usesEgl = false;
    bool offscreen = false;
    std::string driver, description;
    float dpi = Screen::kDefaultDpi;
};
// A context has one owner at a time, either this or a live Impl. Whoever takes the handles out
// resets the whole struct, so they cannot be released twice.
RetainedContext gRetained;
}  // namespace

// ---- the window's state -------------------------------------------------------------------------
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    EglContext egl;
    bool usesEgl = false;
    bool sdlInited = false;
    bool offscreen = false;
    OffscreenTarget target;
    std::string driver, description;
    // width and height are window points, drawW and drawH are framebuffer pixels. On a high-DPI
    // display they differ, for example 540 × 960 points over 1080 × 1920 pixels.
    int width = 0, height = 0, drawW = 0, drawH = 0;
    float dpi = Screen::kDefaultDpi;
    bool quit = false;
    // Starts true, so the first focus-gained event of a new window raises nothing; only real
    // changes reach Device.
    bool focused = true;
    SDL_GameController* pad = nullptr;
    SDL_JoystickID padId = -1;
    // Touch fingers by SDL id; the slot index + 1 is the pointer id (0 is the mouse).
    SDL_FingerID fingers[InputState::kMaxPointers - 1] = {};
    // A separate flag marks a slot as taken, so no SDL finger id has to be reserved to mean
    // "free".
    bool fingerUsed[InputState::kMaxPointers - 1] = {};

    bool opened = false;  // Open succeeded: the context is kept for reuse when this closes

    ~Impl() {
        if (pad) {
            // The rumble hook holds a raw copy of the pad pointer, so it has to go before the pad
            // is closed.
            Device::SetRumbleHook(nullptr);
            SDL_GameControllerClose(pad);
            Input::SetGamepadConnected(false);
        }
        // The framebuffer belongs to this window's size and is not kept. It must be deleted while
        // the context still exists, so before the branches below.
        target.Destroy();
        if (opened) {
            // The SDL window stays alive with its context, so on screen it is only hidden; Open
            // shows it again.
            if (window && !offscreen) SDL_HideWindow(window);
            gRetained.present = true;
            gRetained.window = window;
            gRetained.gl = gl;
            gRetained.egl = egl;
            gRetained.usesEgl = usesEgl;
            gRetained.offscreen = offscreen;
            gRetained.driver = driver;
            gRetained.description = description;
            gRetained.dpi = dpi;
        } else {
            // Open failed part-way, so any of these may be unset: null handles are skipped, and
            // egl.Destroy returns at once without a display. The GL context goes before its
            // window, and SDL's subsystems go last.
            if (gl) SDL_GL_DeleteContext(gl);
            if (window) SDL_DestroyWindow(window);
            egl.Destroy();
            if (sdlInited) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        }
        gWindowOpen = false;
    }

    void UpdateSizes() {
        if (offscreen) {
            drawW = target.width;
            drawH = target.height;
        } else {
            SDL_GetWindowSize(window, &width, &height);
            SDL_GL_GetDrawableSize(window, &drawW, &drawH);
#ifdef __EMSCRIPTEN__
            // SDL's figure (96 per CSS pixel) would make every phone a tablet; the page knows better.
            dpi = float(WebHost::PixelsPerInch());
#endif
        }
        Screen::Set(drawW, drawH, dpi);
    }

    // With 540 × 960 points over 1080 × 1920 pixels, the point (270, 240) becomes (540, 1920 -
    // 480) = (540, 1440). A side of 0 points uses a scale of 1 to avoid dividing by zero.
    Vec2 ToPixels(float x, float y) const {
        // Window points from the top-left to drawable pixels from the bottom-left.
        const float sx = width > 0 ? float(drawW) / float(width) : 1.f;
        const float sy = height > 0 ? float(drawH) / float(height) : 1.f;
        return {x * sx, float(drawH) - y * sy};
    }

    // The search for a known finger comes first, so a finger keeps its slot, and with it its
    // pointer id, until it is lifted. -1 means the finger is unknown and `create` is false, or all
    // slots are taken; the caller then drops the event.
    int FingerSlot(SDL_FingerID id, bool create) {
        for (int i = 0; i < InputState::kMaxPointers - 1; ++i)
            if (fingerUsed[i] && fingers[i] == id) return i;
        if (!create) return -1;
        for (int i = 0; i < InputState::kMaxPointers - 1; ++i)
            if (!fingerUsed[i]) {
                fingerUsed[i] = true;
                fingers[i] = id;
                return i;
            }
        return -1;
    }

    void OpenPad(int deviceIndex) {
        // One pad at a time: while one is open, others that are plugged in are ignored.
        if (pad || !SDL_IsGameController(deviceIndex)) return;
        pad = SDL_GameControllerOpen(deviceIndex);
        if (!pad) return;
        // SDL reports an added pad by device index but a removed or moved one by instance id, so
        // the instance id is kept for later comparisons.
        padId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        Input::SetGamepadConnected(true);
        SDL_GameController* p = pad;
        Device::SetRumbleHook([p](int ms) {
            // "Until stopped" becomes the largest duration the argument can hold, and other
            // negative values count as 0. A call with 0 ms also sets both motors to 0, which ends
            // a rumble that is still running.
            const uint32_t duration = ms == Device::kRumbleUntilStopped ? 0xFFFFFFFFu : uint32_t(std::max(0, ms));
            SDL_GameControllerRumble(p, ms == 0 ? 0 : 0xC000, ms == 0 ? 0 : 0xC000, duration);
        });
    }

    void ClosePad(SDL_JoystickID id) {
        if (!pad || id != padId) return;
        Device::SetRumbleHook(nullptr);
        SDL_GameControllerClose(pad);
        pad = nullptr;
        padId = -1;
        // No more axis events come from a pad that is gone, so a stick held at that moment would
        // otherwise stay deflected.
        Input::SetGamepadAxis(GamepadAxis::LeftX, 0);
        Input::SetGamepadAxis(GamepadAxis::LeftY, 0);
        Input::SetGamepadConnected(false);
    }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

// ---- window sizes -------------------------------------------------------------------------------
bool ParseWindowSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    // Both sides of the x need at least one character, so "x844" and "390x" fail here. A second x,
    // as in "390x844x2", fails later because it is not a digit.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto number = [](const std::string& s, int& out) {
        // At most five digits keeps v at or below 99999, so it cannot overflow, and still admits
        // 16384. Signs and spaces are refused as non-digits.
        if (s.empty() || s.size() > 5) return false;
        int v = 0;
        for (char ch : s) {
            if (ch < '0' || ch > '9') return false;
            v = v * 10 + (ch - '0');
        }
        if (v < 16 || v > 16384) return false;
        out = v;
        return true;
    };
    // Both sides are parsed into locals first, so the caller's values stay untouched when either
    // is invalid.
    int w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

void FitPortraitWindow(int usableW, int usableH, int& width, int& height) {
    // 90% of the usable area leaves room for the title bar and a margin around the window.
    const double maxW = usableW * 0.9, maxH = usableH * 0.9;
    // The height is limited by the area's height or by its width, whichever is tighter. A usable
    // 1600 × 1000 gives min(900, 2560) = 900 and a width of 506; a narrow 400 × 1000 gives
    // min(900, 640) = 640 and a width of 360.
    double h = std::min(maxH, maxW * 16.0 / 9.0);
    h = std::max(h, 320.0);
    height = int(h);
    width = std::max(180, int(std::lround(h * 9.0 / 16.0)));
}

// ---- opening a window ---------------------------------------------------------------------------
std::unique_ptr<Window> Window::Open(const WindowDesc& desc, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    // Checked before an Impl exists, because ~Impl would clear gWindowOpen while the other window
    // is still in use.
    if (gWindowOpen) return fail("a window is already open");
    auto impl = std::make_unique<Impl>();
    Impl& w = *impl;
    // One missing side is enough to ignore both. 540 × 960 is then used unless the display's
    // usable area can be read and fitted.
    const bool fitDisplay = desc.width <= 0 || desc.height <= 0;
    w.width = fitDisplay ? 540 : desc.width;
    w.height = fitDisplay ? 960 : desc.height;

    std::string sdlError;
    if (gRetained.present) {
        // Reuse the kept context when it is of the kind asked for (an offscreen one serves any
        // offscreen request, and an SDL "offscreen" driver means no display either way).
        const RetainedContext& k = gRetained;
        const bool wantOffscreen = desc.forceOffscreen || desc.eglSurfaceless || k.driver == "offscreen";
        if (k.usesEgl == desc.eglSurfaceless && k.offscreen == wantOffscreen) {
            w.window = k.window;
            w.gl = k.gl;
            w.egl = k.egl;
            w.usesEgl = k.usesEgl;
            w.offscreen = k.offscreen;
            w.driver = k.driver;
            w.description = k.description;
            w.dpi = k.dpi;
            // The earlier window left SDL's subsystems running when it closed, so the flag is
            // restored instead of initialising them again.
            w.sdlInited = !k.usesEgl;
            // Cleared before any step that can fail: from here this Impl alone owns the handles,
            // and its destructor releases them if the framebuffer cannot be made.
            gRetained = RetainedContext{};
            gWindowOpen = true;
            if (w.usesEgl)
                eglMakeCurrent(w.egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, w.egl.context);
            else
                SDL_GL_MakeCurrent(w.window, w.gl);
            if (w.offscreen) {
                if (!w.target.Create(w.width, w.height)) return fail("cannot create the offscreen framebuffer");
            } else {
                SDL_SetWindowTitle(w.window, desc.title.c_str());
                SDL_Rect usable{};
                if (fitDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
                    FitPortraitWindow(usable.w, usable.h, w.width, w.height);
                SDL_SetWindowSize(w.window, w.width, w.height);
                SDL_SetWindowResizable(w.window, desc.resizable ? SDL_TRUE : SDL_FALSE);
                SDL_ShowWindow(w.window);
            }
            w.UpdateSizes();
            w.opened = true;
            std::unique_ptr<Window> win(new Window(std::move(impl)));
            win->BindFramebuffer();
            return win;
        }
        // Another kind: let the kept one go.
        RetainedContext k2 = gRetained;
        gRetained = RetainedContext{};
        if (k2.gl) SDL_GL_DeleteContext(k2.gl);
        if (k2.window) SDL_DestroyWindow(k2.window);
        k2.egl.Destroy();
        if (!k2.usesEgl) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }
    // SDL reads this hint when the video subsystem starts, so it has to be set before
    // SDL_InitSubSystem.
    if (desc.forceOffscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (desc.eglSurfaceless) {
        sdlError = "not tried";
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0) {
        w.sdlInited = true;
        gWindowOpen = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        w.driver = driver ? driver : "";
        w.offscreen = desc.forceOffscreen || w.driver == "offscreen" || w.driver == "dummy";
#ifdef __EMSCRIPTEN__
        // A page's GL is WebGL2, which is OpenGL ES 3.0.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
        // These attributes apply only to windows and contexts created afterwards, so all of them
        // come before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        Uint32 flags = SDL_WINDOW_OPENGL;
        if (w.offscreen)
            flags |= SDL_WINDOW_HIDDEN;
        else {
            if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
            if (desc.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        }
        int wx = SDL_WINDOWPOS_CENTERED, wy = SDL_WINDOWPOS_CENTERED;
        SDL_Rect usable{};
        if (!w.offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            if (fitDisplay) FitPortraitWindow(usable.w, usable.h, w.width, w.height);
            // Centred in the usable area (not the whole display), so no edge hides under a panel.
            wx = usable.x + std::max(0, (usable.w - w.width) / 2);
            // A window larger than the area starts at its top-left corner instead of at a negative
            // offset. With a usable 1600 × 1000 starting at (0, 40), a 506 × 900 window lands at
            // (547, 90).
            wy = usable.y + std::max(0, (usable.h - w.height) / 2);
        }
        // The offscreen driver's surface is a fixed pbuffer; an offscreen host draws into its own
        // framebuffer anyway, so a tiny window is enough there.
        const int ww = w.offscreen ? 16 : w.width, wh = w.offscreen ? 16 : w.height;
        w.window = SDL_CreateWindow(desc.title.c_str(), wx, wy, ww, wh, flags);
        if (w.window) w.gl = SDL_GL_CreateContext(w.window);
        if (!w.gl) {
            // The message is read before SDL_DestroyWindow, which could replace it.
            sdlError = SDL_GetError();
            if (w.window) SDL_DestroyWindow(w.window);
            // Null keeps ~Impl from destroying the window a second time, and the EGL route below
            // continues without one.
            w.window = nullptr;
        }
    } else {
        sdlError = SDL_GetError();
    }

    if (!w.gl) {
        // No SDL context (no usable video driver): a raw surfaceless EGL context still renders.
        std::string eglError;
        if (!w.egl.Create(eglError))
            return fail("no OpenGL 3.3 context: SDL: " + (sdlError.empty() ? std::string("no window") : sdlError) +
                        "; EGL: " + eglError);
        gWindowOpen = true;
        w.usesEgl = true;
        w.offscreen = true;
        w.driver = "egl-surfaceless";
    }

#ifndef __EMSCRIPTEN__  // the browser's context is WebGL2 (ES 3.0) or none at all
    // epoxy gives the version as ten times the major number plus the minor, so 33 is 3.3, and 21
    // is reported as "2.1".
    if (epoxy_gl_version() < 33)
        return fail("OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                    std::to_string(epoxy_gl_version() % 10) + " is below the 3.3 needed");
#endif
    w.description = std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))) + " / " +
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (w.offscreen) {
        if (!w.target.Create(w.width, w.height)) return fail("cannot create the offscreen framebuffer");
    } else {
        // Missing vsync is only logged; the window opens all the same.
        if (desc.vsync && SDL_GL_SetSwapInterval(1) != 0)
            Log::Info("vsync not available: " + std::string(SDL_GetError()));
        float ddpi = 0;
        if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(w.window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
            w.dpi = ddpi;
    }
    w.UpdateSizes();
    // Set only after every step that can fail. From here on, closing the window keeps the context
    // instead of destroying it.
    w.opened = true;
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Window> win(new Window(std::move(impl)));
    win->BindFramebuffer();
    return win;
}

bool Window::offscreen() const { return impl_->offscreen; }
const std::string& Window::videoDriver() const { return impl_->driver; }
const std::string& Window::glDescription() const { return impl_->description; }
int Window::width() const { return impl_->offscreen ? impl_->target.width : impl_->width; }
int Window::height() const { return impl_->offscreen ? impl_->target.height : impl_->height; }
int Window::drawableWidth() const { return impl_->drawW; }
int Window::drawableHeight() const { return impl_->drawH; }
bool Window::quitRequested() const { return impl_->quit; }
void Window::RequestQuit() { impl_->quit = true; }
bool Window::focused() const { return impl_->focused; }

// ---- a frame: context, resize, events -----------------------------------------------------------
void Window::MakeCurrent() {
    if (impl_->usesEgl)
        eglMakeCurrent(impl_->egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->egl.context);
    else
        SDL_GL_MakeCurrent(impl_->window, impl_->gl);
    BindFramebuffer();
}

void Window::BindFramebuffer() {
    // Framebuffer 0 is the window's own back buffer. The viewport is set as well because it does
    // not follow the framebuffer when another one is bound.
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->offscreen ? impl_->target.fbo : 0);
    glViewport(0, 0, impl_->drawW, impl_->drawH);
}

void Window::Resize(int width, int height) {
    // On screen the window system decides the size, and PollEvents picks it up from the
    // size-changed event.
    if (!impl_->offscreen) return;
    impl_->target.Create(width, height);
    impl_->UpdateSizes();
    BindFramebuffer();
}

void Window::PollEvents() {
    Impl& w = *impl_;
    // Without SDL there is no event queue, and the rumble step at the end is skipped too.
    if (!w.sdlInited) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                w.quit = true;
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        w.quit = true;
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // Size events of the hidden offscreen window say nothing about the drawing
                        // surface.
                        if (!w.offscreen) w.UpdateSizes();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        if (!w.focused) {
                            w.focused = true;
                            Device::RaiseApplicationFocus(true);
                        }
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        if (w.focused) {
                            w.focused = false;
                            // The key and button releases that follow go to another window, so
                            // anything held now would otherwise stay pressed.
                            Input::ReleaseAll();
                            Device::RaiseApplicationFocus(false);
                        }
                        break;
                    default:
                        break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                Device::RaiseApplicationPause(true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                Device::RaiseApplicationPause(false);
                break;
            case SDL_APP_LOWMEMORY:
                Device::RaiseLowMemory();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches also arrive as synthetic mouse events; the finger events below carry them.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    Input::PointerDown(Input::kMouseId, w.ToPixels(float(e.button.x), float(e.button.y)));
                else
                    Input::PointerUp(Input::kMouseId, w.ToPixels(float(e.button.x), float(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                // Movement counts only while the left button is held; plain hovering never reaches
                // Input.
                if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
                Input::PointerMove(Input::kMouseId, w.ToPixels(float(e.motion.x), float(e.motion.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Only a touch-down may claim a slot. A motion or lift of a finger that was never
                // given one is dropped.
                const int slot = w.FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
                if (slot < 0) break;
                // SDL gives finger positions as fractions of the window, so they scale straight to
                // pixels without ToPixels. (0.5, 0.25) on 1080 × 1920 becomes (540, 1440).
                const Vec2 p{e.tfinger.x * float(w.drawW), (1.f - e.tfinger.y) * float(w.drawH)};
                if (e.type == SDL_FINGERDOWN)
                    Input::PointerDown(slot + 1, p);
                else if (e.type == SDL_FINGERMOTION)
                    Input::PointerMove(slot + 1, p);
                else {
                    Input::PointerUp(slot + 1, p);
                    // Freed only after PointerUp has used the id; the next finger to touch may get
                    // the same one.
                    w.fingerUsed[slot] = false;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Auto-repeat sends further key-downs while a key is held; only the first counts
                // as a press.
                if (e.key.repeat) break;
                const Key k = KeyFromScancode(e.key.keysym.scancode);
                if (k == Key::None) break;
                if (e.type == SDL_KEYDOWN)
                    Input::KeyDown(k);
                else
                    Input::KeyUp(k);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                w.OpenPad(e.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                w.ClosePad(e.cdevice.which);
                break;
            case SDL_CONTROLLERAXISMOTION:
                // With no pad open padId is -1, which matches no real pad, so stray events are
                // ignored.
                if (e.caxis.which != w.padId) break;
                if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                    Input::SetGamepadAxis(GamepadAxis::LeftX, StickValue(e.caxis.value));
                // SDL's stick y grows downwards; ours grows upwards.
                if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                    Input::SetGamepadAxis(GamepadAxis::LeftY, -StickValue(e.caxis.value));
                break;
            default:
                break;
        }
    }
    RumbleRequest rumble;
    if (Input::TakeRumble(rumble) && w.pad) {
        // Clamping comes first because converting a negative or too large float to an unsigned
        // type is undefined. A strength of 0.5 becomes 32767 for both motors, and 0.25 s becomes
        // 250 ms.
        const Uint16 s = Uint16(std::clamp(rumble.strength, 0.f, 1.f) * 65535.f);
        SDL_GameControllerRumble(w.pad, s, s, Uint32(std::max(0.f, rumble.seconds) * 1000.f));
    }
}

// ---- present and read-back ----------------------------------------------------------------------
void Window::Present() {
    if (impl_->offscreen) {
        // There is nothing to swap offscreen, but the flush still hands the queued commands to the
        // driver.
        glFlush();
        return;
    }
    SDL_GL_SwapWindow(impl_->window);
}

bool Window::ReadPixels(Image& out) const {
    const Impl& w = *impl_;
    if (w.drawW <= 0 || w.drawH <= 0) return false;
    // Reads the same framebuffer that BindFramebuffer selects, at the size last stored by
    // UpdateSizes.
    return detail::ReadFramebuffer(w.offscreen ? w.target.fbo : 0, !w.offscreen, w.drawW, w.drawH, out);
}

bool Window::SaveScreenshot(const std::string& path, std::string* error) const {
    Image img;
    if (!ReadPixels(img)) {
        // Only a failed read-back is worded here; SavePng gets the same `error` pointer to report
        // its own failures.
        if (error) *error = path + ": cannot read the frame back";
        return false;
    }
    return img.SavePng(path, error);
}

}  // namespace pw
