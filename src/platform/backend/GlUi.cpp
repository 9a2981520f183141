/*
 * Turns the tree of UI objects into one list of screen-space triangles each frame and draws it
 * with OpenGL. Init starts the shader compile, builds the font atlas and the built-in textures,
 * and installs the font as the text measurer. Render then settles the layout, walks the root
 * canvases in sort order and lets each graphic paint itself through the painter interface, which
 * appends vertices and opens a new batch when texture or clip rectangle changes. The finished
 * vertices go up in one upload and each non-empty batch becomes one draw call, in paint order,
 * since later triangles must cover earlier ones. Init has to succeed before Render draws anything.
 */
#include "platform/backend/GlUi.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Ui.h"
#include "platform/backend/detail/GlFont.h"
#include "platform/backend/detail/GlShaders.h"

namespace pw {
using namespace detail;

namespace {

// Init describes this layout to GL as float attributes 0 to 3, so a change to a field's type or
// size must be made there and in the shader too.
struct UiVertex {
    Vec2 position;  // pixels, bottom-left origin
    Vec2 uv;
    Vec4 color;  // straight alpha; the shader premultiplies
    float mode;  // 0 image, 1 glyph
};

// In pixels from the bottom left, as glScissor takes it. A negative w means no clipping, while a w
// of 0 means that nothing is visible; the two must not be mixed up.
struct Scissor {
    int x = 0, y = 0, w = -1, h = -1;  // w < 0: no clipping
    bool operator==(const Scissor& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// A run of consecutive vertices sharing one texture and one clip rectangle.
struct UiBatch {
    GLuint texture;
    Scissor scissor;
    uint32_t first, count;  // vertices
};

// Points into the renderer that was initialised last. It is a global because the measurer is
// installed as a plain function, which cannot carry a renderer with it.
const FontAtlas* gMeasureFont = nullptr;

// Runs the same layout as Label with callbacks that place nothing, so that measured and drawn
// sizes agree. No width limit is passed here. Without a font it falls back to the estimate.
Vec2 MeasureWithFont(const Text& t) {
    const FontAtlas* f = gMeasureFont;
    if (!f) return EstimateTextSize(t.plainText(), t.runs(), float(t.fontSize), t.bold);
    return f->Layout(
        t.plainText(), t.runs(), [&](const TextRun* r) { return r ? t.RunSize(*r) : float(t.fontSize); },
        [&](const TextRun* r) { return r ? t.RunBold(*r) : t.bold; }, [](float) { return 0.f; },
        [](const Glyph&, float, float, float, const TextRun*) {});
}

}  // namespace

struct GlUiRenderer::Impl final : UiPainter {
    bool ready = false;
    FontAtlas font;
    // Started before the font is read and finished by the first draw, so that the driver compiles
    // it meanwhile (one that does not link is logged, and the UI is not drawn).
    LazyProgram lazyProgram;
    // GL names, 0 until made. Init creates the textures and buffers, whereas program is filled in
    // by FinishProgram at the first Render that has something to draw.
    GLuint program = 0, vao = 0, vbo = 0, atlas = 0, white = 0, ring = 0, disc = 0;
    GLint screenLoc = -1, textureLoc = -1;
    size_t capacity = 0;  // bytes of vbo
    // A failed load is kept as an entry with missing set, so it is neither retried nor logged
    // again on later frames.
    struct SpriteTexture {
        GLuint id = 0;
        int width = 0, height = 0;
        bool missing = false;
    };
    // The transparent comparator lets find take a string_view without building a std::string for
    // every lookup.
    std::map<std::string, SpriteTexture, std::less<>> sprites;

    std::vector<UiVertex> vertices;
    std::vector<UiBatch> batches;
    std::vector<Canvas*> canvases;
    std::vector<Scissor> scissors;
    UiRenderStats stats;
    int width = 1, height = 1;
    Scissor clip;  // of the graphic being drawn: the RectMasks above it

    // Once Init has succeeded this needs the GL context to be current. The measurer is withdrawn
    // only if it still uses this font, as another renderer may have replaced it since.
    ~Impl() override {
        if (gMeasureFont == &font) {
            gMeasureFont = nullptr;
            Ui::SetTextMeasurer(nullptr);
        }
        if (!ready) return;
        for (auto& [name, s] : sprites)
            if (s.id) glDeleteTextures(1, &s.id);
        glDeleteTextures(1, &atlas);
        glDeleteTextures(1, &white);
        glDeleteTextures(1, &ring);
        glDeleteTextures(1, &disc);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        lazyProgram.Release();
    }

    // Called by each Render that has vertices. The uniform locations are looked up when Finish
    // reports a link; a program of 0 makes Render draw nothing.
    bool FinishProgram() {
        bool linked = false;
        program = lazyProgram.Finish("UI", &linked);
        if (linked) {
            screenLoc = glGetUniformLocation(program, "uScreen");
            textureLoc = glGetUniformLocation(program, "uTexture");
        }
        return program != 0;
    }

    static GLuint MakeTexture(int w, int h, GLenum internal, GLenum format, const void* pixels) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // Rows are tightly packed. With GL's default alignment of 4, a one-byte-per-pixel atlas 5
        // pixels wide would be read in steps of 8 bytes and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        // The default minifying filter expects mipmaps, and without them the texture would count
        // as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }

    // A round, anti-aliased white shape, kSize² pixels: a thick outline over a faint fill (the
    // joystick's ring) or a solid disc (its knob). Alpha only; the colour comes from the vertex.
    static GLuint MakeRoundTexture(bool outline) {
        constexpr int kSize = 128;
        std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Pixel centres mapped to -1..1: x = 0 gives about -0.992 and x = 127 gives about
                // 0.992, so the shape is symmetric.
                const float dx = (float(x) + 0.5f) / kSize * 2.f - 1.f, dy = (float(y) + 0.5f) / kSize * 2.f - 1.f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float aa = 2.f / kSize;  // a pixel's width of edge, in radius units
                // Falls from 1 to 0 over the last pixel before the rim: with aa = 0.015625, a
                // distance of 0.992 gives about 0.5.
                const float inside = std::clamp((1.f - d) / aa, 0.f, 1.f);
                float a = inside;
                if (outline) {
                    const float band = std::clamp((d - 0.84f) / aa, 0.f, 1.f);  // the outline's inner edge
                    // The middle keeps an alpha of 0.22 and the band outside radius 0.84 rises to
                    // 1, both faded at the rim by inside.
                    a = inside * (0.22f + 0.78f * band);
                }
                uint8_t* p = &px[(size_t(y) * kSize + size_t(x)) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = uint8_t(std::lround(a * 255.f));
            }
        return MakeTexture(kSize, kSize, GL_RGBA8, GL_RGBA, px.data());
    }

    // Loads the sprite if it is new, which creates a texture, so a size query needs the GL context
    // as well. Empty and missing sprites have size zero.
    Vec2 SpriteSize(std::string_view name) override {
        if (name.empty()) return Vec2(0.f);
        Sprite(name);
        auto it = sprites.find(name);
        return it == sprites.end() || it->second.missing ? Vec2(0.f)
                                                         : Vec2(float(it->second.width), float(it->second.height));
    }

    // The texture of a sprite; white (with the error logged once) when it cannot be loaded.
    GLuint Sprite(std::string_view name) {
        if (name.empty()) return white;
        auto it = sprites.find(name);
        if (it == sprites.end()) {
            SpriteTexture s;
            std::string error;
            std::shared_ptr<const Image> img = Image::LoadResource(std::string(name), &error);
            if (img && !img->empty()) {
                s.id = MakeTexture(img->width(), img->height(), GL_RGBA8, GL_RGBA, img->data());
                s.width = img->width();
                s.height = img->height();
            } else {
                s.missing = true;
                Log::Error("UI sprite \"" + std::string(name) + "\": " + (error.empty() ? "empty image" : error));
            }
            it = sprites.emplace(std::string(name), s).first;
        }
        return it->second.missing ? white : it->second.id;
    }

    GLuint TextureOf(UiTexture t) {
        switch (t.kind) {
            case UiTexture::Kind::Sprite:
                return Sprite(t.sprite);
            case UiTexture::Kind::Ring:
                return ring;
            case UiTexture::Kind::Disc:
                return disc;
            case UiTexture::Kind::Plain:
                break;
        }
        // Plain shapes sample a single white texel, so they need neither a shader nor a draw path
        // of their own.
        return white;
    }
    // Compares with the last batch alone, because merging with an earlier one would change the
    // paint order: textures A, B, A give three batches. A batch that gets no triangles is skipped
    // by Render.
    void Batch(GLuint texture) {
        if (batches.empty() || batches.back().texture != texture || !(batches.back().scissor == clip))
            batches.push_back({texture, clip, uint32_t(vertices.size()), 0});
    }
    // Needs an open batch, so Batch must have run since the lists were cleared.
    void Tri(const UiVertex& a, const UiVertex& b, const UiVertex& c) {
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
        batches.back().count += 3;
        ++stats.triangles;
    }
    // Corners go round the quad from the bottom left, and the two triangles share the diagonal
    // from p00 to p11.
    void GlyphQuad(Vec2 p00, Vec2 p10, Vec2 p11, Vec2 p01, Vec2 uv00, Vec2 uv11, Vec4 color) {
        const float mode = 1.f;  // the atlas' coverage, not a sprite's colour
        const UiVertex a{p00, uv00, color, mode}, b{p10, {uv11.x, uv00.y}, color, mode}, c{p11, uv11, color, mode},
            d{p01, {uv00.x, uv11.y}, color, mode};
        Tri(a, b, c);
        Tri(a, c, d);
    }

    // ---- the painter the widgets draw with ----
    void Begin(UiTexture texture) override {
        ++stats.graphics;
        Batch(TextureOf(texture));
    }
    // Switches texture within a graphic, so unlike Begin it does not count a new one.
    void SetTexture(UiTexture texture) override { Batch(TextureOf(texture)); }
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c) override {
        Tri({a.position, a.uv, a.color, 0.f}, {b.position, b.uv, b.color, 0.f}, {c.position, c.uv, c.color, 0.f});
    }

    // Lays the text out twice: first to find the size of the block, and with best fit the scale,
    // then to emit one quad per visible glyph. Layout works in canvas units and is mapped to
    // pixels by the origin o and the axes ex and ey.
    void Label(const Text& t, const RectTransform& rt, float alpha) override {
        const std::string& plain = t.plainText();
        if (plain.empty()) return;
        const UiRect r = rt.rect();
        Vec3 c[4];
        rt.GetWorldCorners(c);
        const Vec2 o(c[0]);
        // Pixels per canvas unit along the rect's axes (through its scale and rotation).
        Vec2 ex, ey;
        // A rect 200 units wide whose bottom edge spans 300 pixels gives ex = (1.5, 0). An almost
        // empty rect would divide by zero, so its axes come from the scale alone, without
        // rotation.
        if (r.width() > 1e-4f && r.height() > 1e-4f) {
            ex = (Vec2(c[3]) - o) / r.width();
            ey = (Vec2(c[1]) - o) / r.height();
        } else {
            const Vec3 s = rt.transform().lossyScale();
            ex = {s.x, 0.f};
            ey = {0.f, s.y};
        }
        float scale = 1.f;  // best fit: the factor on every run's size
        // Captures scale by reference, so each later call to measure, and the final layout, use
        // the current fit.
        auto sizeOf = [&](const TextRun* run) { return (run ? t.RunSize(*run) : float(t.fontSize)) * scale; };
        auto boldOf = [&](const TextRun* run) { return run ? t.RunBold(*run) : t.bold; };
        const float w = r.width(), h = r.height();
        // A rect one unit wide or less sets no limit, rather than breaking the text at every
        // glyph.
        const float maxWidth = t.wrap && w > 1.f ? w : 1e30f;
        auto measure = [&] {
            return font.Layout(
                plain, t.runs(), sizeOf, boldOf, [](float) { return 0.f; },
                [](const Glyph&, float, float, float, const TextRun*) {}, maxWidth);
        };
        Vec2 block;
        if (t.minFontSize > 0 && t.minFontSize < t.fontSize && w > 1.f && h > 1.f) {
            // The fit is worked out again only when the text, its sizes or its rect change.
            uint64_t key = std::hash<std::string>{}(plain);
            auto mix = [&key](uint64_t v) { key ^= v + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2); };
            // Packs the settings into separate bits: font size from bit 0, minimum size from 16,
            // wrap at 32 and bold at 33.
            mix(uint64_t(t.fontSize) | uint64_t(t.minFontSize) << 16 | uint64_t(t.wrap) << 32 | uint64_t(t.bold) << 33);
            // Sizes are rounded to quarter units, so tiny changes of the rect mostly keep the
            // cached fit.
            mix(uint64_t(std::lround(w * 4.f)) << 32 | uint64_t(std::lround(h * 4.f)));
            mix(t.runs().size());
            Text::FitCache& cache = t.fitCache();
            // On a hit one layout is still needed, because the cache holds the scale but not the
            // block's size. A key of 0 is always worked out afresh.
            if (cache.key == key && key != 0) {
                scale = cache.scale;
                block = measure();
            } else {
                block = measure();
                const float floor = float(t.minFontSize) / float(t.fontSize);
                // Shrinking changes where the lines wrap, so step down until the block fits.
                for (int i = 0; i < 8 && (block.x > w + 0.5f || block.y > h + 0.5f) && scale > floor; ++i) {
                    // A block of 300 × 40 in a rect of 200 × 50 gives min(0.667, 1.25), so the
                    // scale drops to 0.667. The cap of 0.95 makes each step shrink by at least 5 %
                    // unless the floor stops it, and the lower bound of 0.5 prevents overshooting.
                    // Text can still overflow once the floor or the eighth step is reached.
                    const float fit = std::min(w / std::max(block.x, 1e-3f), h / std::max(block.y, 1e-3f));
                    scale = std::max(floor, scale * std::clamp(fit, 0.5f, 0.95f));
                    block = measure();
                }
                cache = {key, scale};
            }
        } else {
            block = measure();
        }
        const int anchor = std::clamp(int(t.alignment), 0, 8);
        // Alignments count row by row from the top left, so 5 is column 2, row 1: right, middle.
        const int col = anchor % 3, row = anchor / 3;
        // The block's upper edge, with y pointing up. For h = 100 and a block 40 high it is 100 at
        // the top, 70 in the middle and 40 at the bottom.
        const float top = row == 0 ? h : row == 1 ? (h + block.y) * 0.5f : block.y;
        ++stats.graphics;
        Batch(atlas);
        const Vec4 labelColor = [&] {
            Color lc = t.color;
            lc.a *= alpha;
            return lc.ToVec4();
        }();
        // Must use the same sizes and width limit as measure, or the lines would break differently
        // from the block that was just aligned.
        font.Layout(
            plain, t.runs(), sizeOf, boldOf,
            [&](float lineWidth) { return col == 0   ? 0.f
                                          : col == 1 ? (w - lineWidth) * 0.5f
                                                     : w - lineWidth; },
            [&](const Glyph& g, float pen, float baseline, float size, const TextRun* run) {
                if (g.x1 <= g.x0 || g.y1 <= g.y0) return;  // spaces
                Vec4 color = labelColor;
                if (run) {
                    color = t.RunColor(*run).ToVec4();
                    color.a *= alpha;
                }
                if (color.a <= 0.f) return;
                // Glyph boxes are stored for kBaseSize, so a run of exactly that size has k = 1.
                const float k = size / FontAtlas::kBaseSize;
                const float x0 = pen + g.x0 * k, x1 = pen + g.x1 * k;
                const float y0 = top + baseline + g.y0 * k, y1 = top + baseline + g.y1 * k;
                auto at = [&](float x, float y) { return o + ex * x + ey * y; };
                // The lower corners take v1 and the upper ones v0, because v runs down the glyph
                // while y runs up the screen.
                GlyphQuad(at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), {g.u0, g.v1}, {g.u1, g.v0}, color);
                ++stats.glyphs;
            },
            maxWidth);
    }

    // Draws an object before its children, so children appear on top. The alpha and clip rectangle
    // are passed by value: what a node changes reaches its subtree but not its siblings.
    void Walk(const Transform& t, float parentAlpha, Scissor sc) {
        const SceneObject& obj = t.gameObject();
        if (!obj.activeInHierarchy()) return;
        float alpha = parentAlpha;
        const RectTransform* rt = nullptr;
        const Button* button = nullptr;
        // A first pass collects the alpha, the rect and the button before anything is drawn, so
        // these apply whatever the order of the components.
        for (const auto& comp : obj.components()) {
            Component* cp = comp.get();
            if (!cp->IsAlive() || !cp->enabled()) continue;
            // Group alphas multiply down the tree: 0.5 inside 0.5 gives 0.25, or 0.5 if the inner
            // group ignores its parents.
            if (auto* g = dynamic_cast<CanvasGroup*>(cp))
                alpha = (g->ignoreParentGroups ? 1.f : alpha) * g->alpha;
            else if (auto* r = dynamic_cast<RectTransform*>(cp))
                rt = r;
            else if (auto* b = dynamic_cast<Button*>(cp))
                button = b;
        }
        const bool greyed = button && !button->IsInteractable();
        if (rt) {
            const UiDrawState state{*rt, alpha, greyed};
            for (const auto& comp : obj.components()) {
                Component* cp = comp.get();
                if (!cp->IsAlive() || !cp->enabled()) continue;
                if (const auto* graphic = dynamic_cast<const Graphic*>(cp)) {
                    // Set for each graphic because a mask on the same object narrows sc as the
                    // loop goes on: graphics listed before the mask escape it, those after it are
                    // clipped.
                    clip = sc;
                    graphic->Draw(*this, state);
                } else if (dynamic_cast<RectMask*>(cp)) {
                    const UiRect m = rt->ScreenRect();
                    // Rounds outwards so that partly covered pixels stay visible: 10.3 to 20.2
                    // becomes 10 to 21, a width of 11.
                    int x0 = int(std::floor(m.min.x)), y0 = int(std::floor(m.min.y));
                    int x1 = int(std::ceil(m.max.x)), y1 = int(std::ceil(m.max.y));
                    // Nested masks intersect. This works on edges rather than sizes, since moving
                    // x0 alone would also shift the right edge.
                    if (sc.w >= 0) {
                        x0 = std::max(x0, sc.x);
                        y0 = std::max(y0, sc.y);
                        x1 = std::min(x1, sc.x + sc.w);
                        y1 = std::min(y1, sc.y + sc.h);
                    }
                    // Masks that do not overlap must end at 0: x0 = 50 and x1 = 30 would otherwise
                    // give -20, which reads as no clipping and would show everything.
                    sc = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
                }
            }
        }
        if (sc.w == 0 || sc.h == 0) return;  // clipped away entirely
        for (const Transform* child : t.children()) Walk(*child, alpha, sc);
    }
};

GlUiRenderer::GlUiRenderer() : impl_(std::make_unique<Impl>()) {}
GlUiRenderer::~GlUiRenderer() = default;
const UiRenderStats& GlUiRenderer::stats() const { return impl_->stats; }

// Needs a current GL context, and a second call after success does nothing. The steps that can
// return false come before the textures and buffers are made, so a failure has at most the program
// to release and Init can be called again.
bool GlUiRenderer::Init(std::string* error) {
    Impl& u = *impl_;
    if (u.ready) return true;
    std::string why;
    const auto regular = Resources::PathOf("fonts/DejaVuSans.ttf");
    const auto bold = Resources::PathOf("fonts/DejaVuSans-Bold.ttf");
    if (!regular || !bold) {
        if (error) *error = "UI font: not among the assets";
        return false;
    }
    u.lazyProgram.Start(kUiVertexShader, kUiFragmentShader, "");
    glFlush();  // the driver starts on it while the font is drawn into its atlas
    if (!u.font.Load(*regular, *bold, why)) {
        u.lazyProgram.Release();
        if (error) *error = "UI font: " + why;
        return false;
    }
    u.atlas = Impl::MakeTexture(u.font.width(), u.font.height(), GL_R8, GL_RED, u.font.pixels().data());
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    u.white = Impl::MakeTexture(1, 1, GL_RGBA8, GL_RGBA, whitePixel);
    u.ring = Impl::MakeRoundTexture(true);
    u.disc = Impl::MakeRoundTexture(false);
    glGenVertexArrays(1, &u.vao);
    glGenBuffers(1, &u.vbo);
    glBindVertexArray(u.vao);
    // Must be bound before the pointers are set, as each glVertexAttribPointer call records the
    // current buffer in the vertex array. Render can later resize the storage because the buffer's
    // name stays the same.
    glBindBuffer(GL_ARRAY_BUFFER, u.vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, mode)));
    glBindVertexArray(0);
    u.vertices.reserve(16384);
    u.batches.reserve(256);
    u.canvases.reserve(16);
    // The font lives inside the heap-allocated Impl, so this address holds until the destructor
    // clears it.
    gMeasureFont = &u.font;
    Ui::SetTextMeasurer(&MeasureWithFont);
    if (Engine::TryGet()) Ui::System().MarkLayoutDirty();  // texts were sized by the estimate so far
    u.ready = true;
    return true;
}

// Rebuilds everything from the current UI state and draws over whatever the bound framebuffer
// holds, without clearing it. Leaves depth testing and face culling off, so later drawing must
// enable what it needs.
void GlUiRenderer::Render(int width, int height) {
    Impl& u = *impl_;
    // Reset before the early returns, so a frame that draws nothing does not report the figures of
    // the last one.
    u.stats = {};
    if (!u.ready || !Engine::TryGet()) return;
    u.width = std::max(1, width);
    u.height = std::max(1, height);
    UiSystem& ui = Ui::System();
    // Must come before the walk, which reads the rects that layout produces.
    ui.EnsureLayout();
    u.vertices.clear();
    u.batches.clear();
    u.canvases.clear();
    // Nested canvases are left out because Walk reaches them through their parents; starting from
    // them too would draw them twice.
    for (Canvas* c : ui.canvases())
        if (c->isActiveAndEnabled() && c->isRootCanvas()) u.canvases.push_back(c);
    // Insertion sort: stable, and unlike std::stable_sort it needs no scratch buffer.
    for (size_t i = 1; i < u.canvases.size(); ++i)
        for (size_t j = i; j > 0 && u.canvases[j]->sortOrder < u.canvases[j - 1]->sortOrder; --j)
            std::swap(u.canvases[j], u.canvases[j - 1]);
    for (const Canvas* c : u.canvases) u.Walk(c->transform(), 1.f, {});
    // The program is finished only when there is something to draw, which gives the driver as long
    // as possible to compile it.
    if (u.vertices.empty() || !u.FinishProgram()) return;

    const size_t bytes = u.vertices.size() * sizeof(UiVertex);
    glBindBuffer(GL_ARRAY_BUFFER, u.vbo);
    // At least doubles when it grows, so a slowly growing UI rarely resizes: a capacity of 100 KB
    // facing 120 KB becomes 200 KB.
    if (bytes > u.capacity) u.capacity = std::max(bytes, u.capacity * 2);
    // Passing null gives the buffer new storage, so the upload need not wait for the GPU to finish
    // reading the previous frame's vertices.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(u.capacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), u.vertices.data());

    glViewport(0, 0, u.width, u.height);
    glDisable(GL_DEPTH_TEST);
    // A mirrored or flipped rect reverses the winding of its triangles, and culling would make it
    // vanish.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Matches the shader's premultiplied output; GL_SRC_ALPHA here would apply the alpha twice.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(u.program);
    glUniform2f(u.screenLoc, float(u.width), float(u.height));
    glUniform1i(u.textureLoc, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(u.vao);
    GLuint boundTexture = 0;
    // Starts as no clipping, so the scissor test has to be off on entry; an unclipped first batch
    // does not switch it off.
    Scissor boundScissor;
    for (const UiBatch& b : u.batches) {
        if (b.count == 0) continue;
        if (b.texture != boundTexture) {
            glBindTexture(GL_TEXTURE_2D, b.texture);
            boundTexture = b.texture;
        }
        if (!(b.scissor == boundScissor)) {
            if (b.scissor.w < 0)
                glDisable(GL_SCISSOR_TEST);
            else {
                glEnable(GL_SCISSOR_TEST);
                glScissor(b.scissor.x, b.scissor.y, b.scissor.w, b.scissor.h);
            }
            boundScissor = b.scissor;
        }
        glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
        ++u.stats.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace pw
