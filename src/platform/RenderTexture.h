#pragma once
// An offscreen colour (RGBA8) and depth target. The core holds the handle the game passes around
// (product icons, read-backs); the GPU side is a RenderTexture::Target made by the drawing backend
// (platform/backend/GlRenderer.cpp), which registers its maker when the backend library is linked.
// Without a backend (headless runs, core tests) Create fails with a reason and the texture stays
// invalid: nothing is drawn there anyway.
#include <memory>
#include <string>

#include "platform/Math.h"

namespace pw {

class Image;

class RenderTexture {
public:
    // The GPU half of one render texture. Every call needs the backend's context to be current.
    class Target {
    public:
        virtual ~Target() = default;
        virtual bool Create(int width, int height, std::string* error) = 0;
        virtual void Release() = 0;
        virtual bool valid() const = 0;
        virtual int width() const = 0;
        virtual int height() const = 0;
        virtual void Bind() const = 0;
        virtual bool ReadPixels(Image& out) const = 0;
        virtual void Clear(Color color) const = 0;
    };
    using TargetMaker = std::unique_ptr<Target> (*)();
    // Installed once at start-up by the drawing backend; nullptr takes it away again.
    static void SetBackend(TargetMaker maker);
    static bool HasBackend();

    RenderTexture();
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    // (Re)creates the target; false with the reason when the driver refuses (or there is no
    // drawing backend).
    bool Create(int width, int height, std::string* error = nullptr);
    void Release();
    bool valid() const;
    int width() const;
    int height() const;
    // Binds it as the draw framebuffer with a matching viewport.
    void Bind() const;
    // The pixels, rows from the top.
    bool ReadPixels(Image& out) const;
    // Clears its colour to `color` and its depth to the far plane, then gives back the draw
    // target, viewport and clear state that were current. Nothing happens on an invalid target.
    void Clear(Color color) const;

    // The backend's object (nullptr before the first successful Create): the renderer that made
    // it reads its own fields through this.
    Target* target() const { return target_.get(); }

private:
    std::unique_ptr<Target> target_;
};

}  // namespace pw
