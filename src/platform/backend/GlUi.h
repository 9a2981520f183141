#pragma once
// Draws the retained UI (platform/Ui.h) with OpenGL: every active root canvas in sort order, each
// subtree in hierarchy order (later siblings and children on top, as hit testing sees it). Every
// enabled Graphic draws itself (Graphic::Draw) through the renderer's UiPainter: coloured,
// optionally textured triangles (sprites from assets/ through Image::LoadResource, or the
// built-in ring and disc), and labels as glyph quads from a DejaVu Sans atlas (regular and bold)
// baked with stb_truetype, with the rich-text runs' colours, sizes and weights. CanvasGroup
// alphas multiply; a RectMask clips its subtree with a scissor rectangle. Triangles are batched
// by texture and clip, so a panel costs a few draw calls. Steady state allocates nothing.
//
// Init also installs a text measurer backed by the font, so layout sizes texts as they are drawn.
#include <memory>
#include <string>

namespace pw {

struct UiRenderStats {
    int graphics = 0;  // images and texts drawn
    int glyphs = 0;
    int triangles = 0;
    int drawCalls = 0;
};

class GlUiRenderer {
public:
    GlUiRenderer();
    ~GlUiRenderer();
    GlUiRenderer(const GlUiRenderer&) = delete;
    GlUiRenderer& operator=(const GlUiRenderer&) = delete;

    // Bakes the fonts ("fonts/DejaVuSans.ttf" and "fonts/DejaVuSans-Bold.ttf" resources) and
    // compiles the program. Needs a current GL context.
    bool Init(std::string* error = nullptr);

    // Draws the running engine's UI over whatever the bound framebuffer holds; `width` × `height`
    // pixels is its size (normally Screen's).
    void Render(int width, int height);

    const UiRenderStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pw
