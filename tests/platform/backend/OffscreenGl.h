#pragma once
// The set-up every GL test shares: an offscreen window and its context, the renderer, a render
// texture to draw into, the screen, an engine whose data lives in a temporary directory and a
// main camera. Header-only and included from tests/platform/backend only, so no core test links
// the backend through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/Window.h"

namespace pw {

struct OffscreenGlSetup {
    int windowWidth = 0, windowHeight = 0;  // pixels; the screen takes this size at 96 dpi
    int targetWidth = 0, targetHeight = 0;  // pixels of `target`; 0 takes the window's
    std::string dataDir;                    // under the test's temporary directory
    Vec3 cameraAt{};                        // the main camera's local position
    Color background{0.49f, 0.70f, 0.90f, 1.f};
    float fieldOfView = 60.f;  // vertical, degrees
};

class OffscreenGlFixture : public ::testing::Test {
public:
    std::unique_ptr<Window> window;
    std::unique_ptr<Engine> engine;
    GlRenderer renderer;
    RenderTexture target;
    Camera* cam = nullptr;

protected:
    // Opens everything `s` describes. False when the test must stop: it is skipped (no OpenGL 3.3
    // context can be made here) or a step failed (reported as a fatal failure).
    bool Open(const OffscreenGlSetup& s) {
        std::string why;
        window = Window::Open({.width = s.windowWidth, .height = s.windowHeight, .forceOffscreen = true}, &why);
        // GTEST_SKIP and FAIL return from the function they are in: here, the lambda.
        if (!window) {
            [&] { GTEST_SKIP() << "no OpenGL 3.3 context can be created here: " << why; }();
            return false;
        }
        window->MakeCurrent();
        const int targetWidth = s.targetWidth ? s.targetWidth : s.windowWidth;
        const int targetHeight = s.targetHeight ? s.targetHeight : s.windowHeight;
        if (!renderer.Init(&why) || !target.Create(targetWidth, targetHeight, &why)) {
            [&] { FAIL() << why; }();
            return false;
        }
        Screen::Set(s.windowWidth, s.windowHeight, 96.f);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = ::testing::TempDir() + "/" + s.dataDir});
        SceneObject* c = engine->scene().Create({.name = "Camera", .localPosition = s.cameraAt, .tag = "MainCamera"});
        cam = c->AddComponent<Camera>();
        cam->backgroundColor = s.background;
        cam->fieldOfView = s.fieldOfView;
        return true;
    }

    void TearDown() override {
        engine.reset();
        Screen::Reset();
    }
};

}  // namespace pw
