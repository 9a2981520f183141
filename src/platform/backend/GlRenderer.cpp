/*
 * Draws a frame of mesh renderers and particles with OpenGL and supplies the framebuffers behind
 * the core's render textures. Prepare turns the world as seen by one camera into lists: it culls,
 * writes instance data, sorts draw items by a packed 64-bit key and folds runs of equal keys into
 * instanced batches. Submit uploads those instances, draws the shadow map from the light, then the
 * main view, then the particles. Both work on the state in Impl, so a Submit draws what the last
 * Prepare left there. RenderFrame runs that pair for each camera in depth order and stretches the
 * result when the view is drawn below window resolution. Init has to succeed, with a GL context
 * current, before Submit draws.
 */
#include "platform/backend/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/Device.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Quality.h"
#include "platform/Render.h"
#include "platform/backend/Backend.h"
#include "platform/backend/detail/GlParticles.h"
#include "platform/backend/detail/GlShaders.h"

// Sections: batch keys, GPU meshes and programs; render textures on GL framebuffers (installed
// into the core's RenderTexture); the renderer's state (mesh uploads, instance attributes, the
// shadow map and its light view); set-up (Init); Prepare (cull, sort and batch the frame); Submit
// (the shadow pass, the main pass, particles); Finish and RenderFrame.

namespace pw {
using namespace detail;

// ---- batch keys, GPU meshes and programs --------------------------------------------------------
namespace {

// One mesh instance as the vertex shader reads it (attributes 3..9).
struct InstanceData {
    // Four columns of 16 bytes, which take four consecutive attribute slots in PointInstances.
    Mat4 model;
    Vec4 color;
    Vec4 emission;
    Vec4 params;  // glossiness, clip height (world y), flags, unused
};
// 64 bytes of matrix plus three 16-byte vectors. A new field trips this check, a reminder that
// Upload, PointInstances and the shader inputs have to change with it.
static_assert(sizeof(InstanceData) == 112, "instance layout must match the vertex attributes");

// The values index meshPrograms, programs, programSet and the define and name tables, so those
// keep this order. PassState stores the value in two bits, which leaves room for one more program.
enum ProgramId : uint8_t { kProgLit = 0, kProgClip = 1, kProgUnlit = 2, kProgCount = 3 };

// Pipeline state of a batch, packed in 16 bits: program (2), blend (1), src (4), dst (4),
// depth write (1), cull (1).
struct PassState {
    // Opaque materials keep these defaults for blending, factors and depth write whatever their
    // own blend properties say, so such properties cannot split an opaque batch.
    uint8_t program = kProgLit;
    bool blend = false;
    uint8_t src = 1, dst = 0;
    bool zwrite = true;
    bool cull = true;

    // The defaults pack to 8 + 2048 + 4096 = 6152: source factor 1 at bit 3, depth write at bit
    // 11, cull at bit 12. A field wider than its slot would spill into the next one, hence the
    // clamping of the factors in Prepare.
    uint16_t Pack() const {
        return uint16_t(program | (blend << 2) | (src << 3) | (dst << 7) | (zwrite << 11) | (cull << 12));
    }
    // Mirrors Pack bit for bit; a change to one layout needs the same change in the other. 6152
    // gives back program 0, no blend, source 1, destination 0, depth write and cull on.
    static PassState Unpack(uint16_t v) {
        PassState s;
        s.program = uint8_t(v & 3);
        s.blend = (v >> 2) & 1;
        s.src = uint8_t((v >> 3) & 15);
        s.dst = uint8_t((v >> 7) & 15);
        s.zwrite = (v >> 11) & 1;
        s.cull = (v >> 12) & 1;
        return s;
    }
};

// One submesh of one renderer with one material, waiting to be sorted. Items with equal keys can
// share an instanced draw, because the key holds whatever makes two draws differ apart from the
// instance data.
struct DrawItem {
    // The queue sits in the top bits, so it dominates a plain integer comparison. Shadow casters
    // use the same mesh and submesh bits, but above them only bit 32, set for clipped parts.
    uint64_t key;  // queue (16) | state (16) | mesh id (24) | submesh (8)
    float depth;   // distance along the view axis
    // Index into Impl::instances. The visible item and the shadow caster of one material slot
    // point at the same entry.
    uint32_t instance;
    const Mesh* mesh;
    uint32_t submesh;
};

// One instanced draw: a run of neighbouring items with equal keys. It keeps a plain pointer to the
// mesh, which must therefore live until Submit has drawn it.
struct Batch {
    // A packed PassState in the main list; in the caster list just 1 for clipped parts and 0 for
    // the rest.
    uint16_t state;
    const Mesh* mesh;
    uint32_t submesh;
    uint32_t first;  // first instance in the upload buffer
    uint32_t count;
};

// Plain GL names without a destructor: copies are cheap, and ~Impl deletes what the mesh table
// holds.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
};

// The shift leaves just the 16 queue bits, so the result lies in 0 to 65535.
int QueueOf(uint64_t key) { return int(key >> 48); }

GLenum BlendFactorGl(int f) {
    switch (BlendFactor(f)) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::DstColor:
            return GL_DST_COLOR;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::DstAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcAlphaSaturate:
            return GL_SRC_ALPHA_SATURATE;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
    }
    // Reached only for a value outside the enumerators above, for which the factor falls back to
    // one.
    return GL_ONE;
}

// Program uniforms, looked up once.
struct MeshProgram {
    // Zero when the program could not be built; MeshProgramFor then returns null.
    GLuint id = 0;
    // GL ignores a uniform set at location -1, so a variant whose compiler dropped one of these
    // needs no special case in Submit.
    GLint viewProj = -1, lightViewProj = -1, lightDir = -1, lightColor = -1, ambientSky = -1, ambientGround = -1,
          cameraPos = -1, shadowOn = -1, shadowTexel = -1, shadowFloor = -1, shadowMap = -1, cutEdgeColor = -1,
          cutEdgeWidth = -1, fogColor = -1, fogRange = -1, detail = -1;
    // Needs `id` to name a linked program, so MeshProgramFor stores the id before it calls this.
    void Locate() {
        detail = glGetUniformLocation(id, "uDetail");
        fogColor = glGetUniformLocation(id, "uFogColor");
        fogRange = glGetUniformLocation(id, "uFogRange");
        viewProj = glGetUniformLocation(id, "uViewProj");
        lightViewProj = glGetUniformLocation(id, "uLightViewProj");
        lightDir = glGetUniformLocation(id, "uLightDir");
        lightColor = glGetUniformLocation(id, "uLightColor");
        ambientSky = glGetUniformLocation(id, "uAmbientSky");
        ambientGround = glGetUniformLocation(id, "uAmbientGround");
        cameraPos = glGetUniformLocation(id, "uCameraPos");
        shadowOn = glGetUniformLocation(id, "uShadowOn");
        shadowTexel = glGetUniformLocation(id, "uShadowTexel");
        shadowFloor = glGetUniformLocation(id, "uShadowFloor");
        shadowMap = glGetUniformLocation(id, "uShadowMap");
        cutEdgeColor = glGetUniformLocation(id, "uCutEdgeColor");
        cutEdgeWidth = glGetUniformLocation(id, "uCutEdgeWidth");
    }
};

// The queue limit is the one the sort in Prepare uses for back-to-front order. A material with the
// Transparent shader blends even when its queue is lower, but is then sorted with the opaque
// queues.
bool IsBlended(const Material& m) {
    return m.renderQueue() > RenderQueue::kAlphaTest + 50 || m.shader() == "Transparent";
}

}  // namespace

// ---- render textures on GL framebuffers ---------------------------------------------------------
namespace {
// The GPU side of a RenderTexture: a colour texture and a depth-stencil buffer on one framebuffer.
struct GlRenderTarget final : RenderTexture::Target {
    // The framebuffer name doubles as the validity flag: zero means there is no target, and Clear
    // and ReadPixels then do nothing.
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    ~GlRenderTarget() override { Release(); }
    // Zeroing the names makes a second call harmless, which matters because Create and the
    // destructor both call this.
    void Release() override {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
        w = h = 0;
    }
    bool valid() const override { return fbo != 0; }
    int width() const override { return w; }
    int height() const override { return h; }
    bool Create(int width, int height, std::string* error) override;
    void Bind() const override;
    void Clear(Color color) const override;
    bool ReadPixels(Image& out) const override;
};

// Replaces what the target held before. On failure it returns false with the target empty and, if
// the caller passed a string, a reason in it.
bool GlRenderTarget::Create(int width, int height, std::string* error) {
    GlRenderTarget& t = *this;
    t.Release();
    // The size is checked before anything is allocated. A width of 0, or one above the driver's
    // renderbuffer limit, is refused with a message instead of surfacing later as a GL error.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        if (error)
            *error = "render texture size " + std::to_string(width) + " x " + std::to_string(height) + " out of range";
        return false;
    }
    // Remembered because building the framebuffer binds it, and the caller may be in the middle of
    // drawing elsewhere.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    t.w = width;
    t.h = height;
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    // A null pointer allocates storage without filling it, so the contents are undefined until
    // something clears or draws the target.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // There are no mipmaps, and the default minifying filter expects them; without this line the
    // texture would count as incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The old binding returns before a failed target is released, since deleting a bound
    // framebuffer would drop the binding to 0.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (!ok) {
        t.Release();
        if (error) *error = "render texture framebuffer incomplete";
    }
    return ok;
}

// Sets the viewport together with the framebuffer, so drawing covers the whole target. Neither is
// restored afterwards; that is up to the caller.
void GlRenderTarget::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
}

// Clears colour and depth without disturbing the caller: the GL state it changes is read first and
// put back at the end. The stencil part keeps its contents.
void GlRenderTarget::Clear(Color color) const {
    const GlRenderTarget& t = *this;
    if (!t.fbo) return;
    GLint previous = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLfloat clearColor[4] = {0, 0, 0, 0};
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    // glClear obeys the scissor box and the write masks, so a leftover scissor or a closed depth
    // mask would leave part of the target uncleared. They are opened below for the clear.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    // Only the draw binding changes, so a separate read framebuffer of the caller stays bound.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, t.w, t.h);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glDepthMask(depthMask);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}

// Returns false and leaves `out` untouched when no framebuffer exists.
bool GlRenderTarget::ReadPixels(Image& out) const {
    const GlRenderTarget& t = *this;
    if (!t.fbo) return false;
    return detail::ReadFramebuffer(t.fbo, false, t.w, t.h, out);
}

// Hands out an empty target; GL is first touched when its Create is called.
std::unique_ptr<RenderTexture::Target> MakeGlRenderTarget() { return std::make_unique<GlRenderTarget>(); }
}  // namespace

// Only stores a function pointer, so it can run during static initialisation, long before a GL
// context exists.
void backend::InstallGlRenderTextures() { RenderTexture::SetBackend(&MakeGlRenderTarget); }

// ---- the renderer's state: GPU meshes, instances, the shadow map --------------------------------
struct GlRenderer::Impl {
    // Set as Init's last step. Submit, Finish and the destructor do nothing with GL while it is
    // false.
    bool ready = false;
    MeshProgram programs[kProgCount];  // each one's uniforms, looked up once it is linked
    // The lit mesh and plain depth programs, which nearly every frame draws with, are started by
    // Init; the others (clipped parts, unlit meshes) by the first draw that needs them. Each is
    // finished by the first draw that uses it: the driver works on the started programs while
    // the scene loads, and a frame waits only for what it draws with (a question to the driver
    // waits for every program handed to it before). One that fails is logged once and its draws
    // are left out.
    LazyProgram meshPrograms[kProgCount], depthPrograms[2];  // depth: plain, clip
    void StartMeshProgram(int p);
    void StartDepthProgram(int which);
    GLint depthViewProj[2] = {-1, -1};
    GLuint instanceBuffer = 0;
    // Only grows, so a frame with fewer instances reuses the larger storage.
    size_t instanceCapacity = 0;  // bytes
    GLuint shadowFbo = 0, shadowTex = 0;
    // The size of the texture that exists now, whereas shadowMapSize is the size this frame asks
    // for; EnsureShadowMap compares the two.
    int shadowSize = 0;
    // Keyed by mesh id and filled by Upload on first draw. Entries stay until the renderer is
    // destroyed.
    std::unordered_map<uint32_t, GpuMesh> meshes;
    GlParticles particles;  // drawn after the main pass

    // Frame lists: cleared, never shrunk.
    std::vector<InstanceData> instances;
    std::vector<DrawItem> items;
    std::vector<DrawItem> casters;
    // Instances copied into draw order, visible items first and casters behind them. With 3
    // visible items and 2 casters it holds 5 entries, and the first caster batch starts at 3. An
    // instance that is both seen and casting appears twice.
    std::vector<InstanceData> upload;
    std::vector<Batch> batches;
    std::vector<Batch> casterBatches;
    std::vector<const Camera*> cameras;

    // The frame's camera and light.
    Mat4 viewProj{1.f}, lightViewProj{1.f};
    // The direction the light travels, not the direction towards it; Submit negates it for the
    // shaders.
    Vec3 cameraPos{0.f}, lightDir{0, -1, 0};
    Color lightColor, ambient, ground, background;
    int width = 1, height = 1;
    bool shadowsOn = false;
    bool softShadows = false;   // nine shadow taps rather than four (the highest quality level)
    int shadowMapSize = 2048;   // for this frame, after the quality level
    bool surfaceDetail = true;  // the quality level's specular, rim, tiles and mottle
    RenderTexture scaled;       // the 3D view of a window drawn below its resolution, then stretched
    int scaledRefusedW = 0;     // a size the driver refused for `scaled`: not asked again each frame
    int scaledRefusedH = 0;
    RenderStats stats;

    // The program for a draw, finished on first use; null (or 0) if it failed.
    const MeshProgram* MeshProgramFor(int p);
    GLuint DepthProgramFor(int which);

    // Deletes GL names, so the context they were made in has to be current. A renderer that was
    // never initialised returns first.
    ~Impl() {
        if (!ready) return;
        for (auto& [id, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (LazyProgram& p : meshPrograms) p.Release();
        for (LazyProgram& p : depthPrograms) p.Release();
        glDeleteBuffers(1, &instanceBuffer);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
    }

    // Creates a mesh's buffers the first time it is drawn and finds them by id afterwards, so
    // later edits to a mesh under the same id do not reach the GPU. On a first upload it changes
    // the bound vertex array and array buffer, which is why the draw step binds its own
    // afterwards.
    const GpuMesh& Upload(const Mesh& mesh) {
        auto it = meshes.find(mesh.id());
        if (it != meshes.end()) return it->second;
        GpuMesh g;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices().size() * sizeof(Vertex)), mesh.vertices().data(),
                     GL_STATIC_DRAW);
        // The vertex array object records this index buffer binding, so binding the object is
        // enough to draw later. That holds only because it is already bound here.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices().size() * sizeof(uint32_t)),
                     mesh.indices().data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(kAttribPosition);
        glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(kAttribNormal);
        glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(kAttribUv);
        glVertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, uv)));
        // Enables the four matrix columns, colour, emission and parameters, which must be numbered
        // without gaps. Divisor 1 advances them once per instance instead of once per vertex.
        // Their pointers are left to PointInstances, since they move with each batch.
        for (GLuint a = kAttribModel0; a <= kAttribParams; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        // Unbound so that a later index buffer binding cannot overwrite the one recorded here.
        glBindVertexArray(0);
        // References into an unordered_map survive later insertions, so the result stays valid
        // while other meshes are added.
        return meshes.emplace(mesh.id(), g).first->second;
    }

    // Points the per-instance attributes of the bound VAO at instance `first` of the buffer.
    void PointInstances(uint32_t first) {
        // The instanced draw call takes no starting instance, so the offset goes into the
        // attribute pointers. With 112 bytes each, instance 3 starts at byte 336 and its colour at
        // 400. GL takes the pointers from the array buffer bound now, so the instance buffer has
        // to be bound first.
        const size_t base = size_t(first) * sizeof(InstanceData);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(kAttribModel0 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  reinterpret_cast<void*>(base + offsetof(InstanceData, model) + c * sizeof(Vec4)));
        glVertexAttribPointer(kAttribColor, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
        glVertexAttribPointer(kAttribEmission, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(base + offsetof(InstanceData, emission)));
        glVertexAttribPointer(kAttribParams, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(base + offsetof(InstanceData, params)));
    }

    // Reallocates only when the requested size differs from the existing one, so a steady quality
    // level costs nothing here per frame. A rebuild leaves the new framebuffer bound.
    bool EnsureShadowMap(int size) {
        if (shadowFbo && shadowSize == size) return true;
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
        shadowSize = size;
        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a shadow sampler return the result of the depth comparison rather than the depth
        // itself; with linear filtering the driver can blend the results of neighbouring texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        // The framebuffer has no colour attachment. Some GL versions report it incomplete unless
        // the draw and read buffers are set to none.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!ok) Log::Error("shadow map framebuffer incomplete; shadows off");
        return ok;
    }

    // An orthographic light view around the part of the camera's view nearer than `distance`:
    // a sphere around that slice, so the map's size does not change as the camera turns, with its
    // centre snapped to whole texels so shadows do not crawl as the camera moves.
    Mat4 FitLight(const Camera& cam, float aspect, float distance, int mapSize) const {
        // The limits keep near positive and the slice at least 0.1 deep. A near plane of 0.3, a
        // far plane of 1000 and a distance of 50 give a slice from 0.3 to 50.
        const float n = std::max(cam.nearClipPlane, 1e-3f);
        const float f = std::max(n + 0.1f, std::min(cam.farClipPlane, distance));
        // Uses the same field-of-view clamp as Prepare, so the slice matches the view that is
        // drawn.
        const Mat4 slice = glm::perspective(std::clamp(cam.fieldOfView, 0.01f, 179.f) * kDeg2Rad, aspect, n, f);
        const Mat4 inv = glm::inverse(slice * cam.worldToCameraMatrix());
        Vec3 corners[8];
        Vec3 centre(0.f);
        for (int i = 0; i < 8; ++i) {
            // The three bits of `i` pick the side on x, y and z: corner 5 is (1, -1, 1). The
            // inverse matrix takes the corners of clip space back to the world.
            const Vec4 c = inv * Vec4((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f, 1.f);
            // Dividing by w undoes the perspective; without it the corners would not be world
            // positions.
            corners[i] = Vec3(c) / c.w;
            centre += corners[i] / 8.f;
        }
        float radius = 0;
        for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
        // Rounding up to a whole unit hides tiny float differences between frames. Otherwise the
        // texel size would waver and the snapping below would not hold still.
        radius = std::ceil(radius);
        const Vec3 dir = glm::normalize(lightDir);
        // A light close to vertical is nearly parallel to the y axis, and lookAt cannot build a
        // basis from parallel vectors, so z serves as up. The default light, straight down, takes
        // this branch.
        const Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        // Looks from the world origin, not from the camera, so the texel grid stays fixed as the
        // camera moves.
        const Mat4 view0 = glm::lookAt(Vec3(0.f), dir, up);
        Vec3 lc = Vec3(view0 * Vec4(centre, 1.f));
        // With radius 42 and a 2048 map a texel is 84 / 2048, about 0.041 units. A centre at x =
        // 1.0 then snaps down to 24 texels, 0.984.
        const float texel = 2.f * radius / float(mapSize);
        lc.x = std::floor(lc.x / texel) * texel;
        lc.y = std::floor(lc.y / texel) * texel;
        // Casters up to 60 units towards the light from the slice still shade it.
        constexpr float kCasterReach = 60.f;
        // Depth here is measured along -z. For a centre at z = -10 and radius 42 the range runs
        // from -92 to 52: the sphere's 84 units plus the 60 of reach towards the light.
        const Mat4 proj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                     -lc.z - radius - kCasterReach, -lc.z + radius);
        return proj * view0;
    }
};

// ---- set-up -------------------------------------------------------------------------------------
GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
GlRenderer::~GlRenderer() = default;
bool GlRenderer::initialized() const { return impl_->ready; }
const RenderStats& GlRenderer::stats() const { return impl_->stats; }

// Needs a current GL context. Calling it again after success does nothing; after a failure `ready`
// stays false and a later call tries again.
bool GlRenderer::Init(std::string* error) {
    Impl& r = *impl_;
    if (r.ready) return true;
    std::string why;
    r.StartMeshProgram(kProgLit);
    r.StartDepthProgram(0);
    // Only the particle programs can make Init fail. An error in a mesh or depth program shows up
    // at the first draw that uses it.
    if (!r.particles.Init(why)) {
        if (error) *error = "particle program: " + why;
        return false;
    }
    glGenBuffers(1, &r.instanceBuffer);
    r.instances.reserve(1024);
    r.items.reserve(1024);
    r.casters.reserve(1024);
    // Twice the size of the other lists, since it takes the visible items and the casters
    // together.
    r.upload.reserve(2048);
    r.batches.reserve(256);
    r.casterBatches.reserve(256);
    r.cameras.reserve(8);
    glFlush();  // the driver starts on the programs now, not at the first draw
    r.ready = true;
    return true;
}

// The define strings follow the order of ProgramId. Init calls this for the lit program,
// MeshProgramFor for whichever one a batch needs.
void GlRenderer::Impl::StartMeshProgram(int p) {
    static const char* const kDefines[kProgCount] = {"", "#define CLIP\n", "#define UNLIT\n"};
    meshPrograms[p].Start(kMeshVertexShader, kMeshFragmentShader, kDefines[p]);
}

void GlRenderer::Impl::StartDepthProgram(int which) {
    depthPrograms[which].Start(kDepthVertexShader, kDepthFragmentShader, which ? "#define CLIP\n" : "");
}

// Starts the program if need be, then waits for it. The uniform locations are read only when
// Finish reports a link through `linked`; null tells Submit to leave the batch out.
const MeshProgram* GlRenderer::Impl::MeshProgramFor(int p) {
    static const char* const kNames[kProgCount] = {"renderer's lit mesh", "renderer's clipped mesh",
                                                   "renderer's unlit mesh"};
    StartMeshProgram(p);
    MeshProgram& m = programs[p];
    bool linked = false;
    m.id = meshPrograms[p].Finish(kNames[p], &linked);
    if (linked) m.Locate();
    return m.id ? &m : nullptr;
}

// The depth counterpart of MeshProgramFor, with a single uniform to look up. It returns 0 for a
// failed program, and the caller then skips that caster batch.
GLuint GlRenderer::Impl::DepthProgramFor(int which) {
    StartDepthProgram(which);
    bool linked = false;
    const GLuint id = depthPrograms[which].Finish(which ? "renderer's clipped depth" : "renderer's depth", &linked);
    if (linked) depthViewProj[which] = glGetUniformLocation(id, "uViewProj");
    return id;
}

// ---- Prepare: cull, sort and batch the frame ----------------------------------------------------
void GlRenderer::Prepare(const RenderWorld& world, const Camera& camera, int width, int height) {
    // Fills Impl with what one Submit needs: matrices, light, sizes and batches. The next Prepare
    // overwrites them, so each camera has to be submitted before the next is prepared.
    Impl& r = *impl_;
    r.stats = {};
    r.instances.clear();
    r.items.clear();
    r.casters.clear();
    // At least one pixel each way, so a minimised window does not divide by zero in the aspect
    // ratio.
    r.width = std::max(1, width);
    r.height = std::max(1, height);
    const float aspect = float(r.width) / float(r.height);
    const Mat4 view = camera.worldToCameraMatrix();
    // The far plane is kept beyond the near plane: with near at 0.3 it is at least 0.3004. Equal
    // planes would make the projection divide by zero.
    const Mat4 proj = glm::perspective(std::clamp(camera.fieldOfView, 0.01f, 179.f) * kDeg2Rad, aspect,
                                       std::max(camera.nearClipPlane, 1e-4f),
                                       std::max(camera.farClipPlane, camera.nearClipPlane * 1.001f + 1e-4f));
    r.viewProj = proj * view;
    const Frustum frustum = Frustum::FromMatrix(r.viewProj);
    const Transform& ct = camera.gameObject().transform();
    r.cameraPos = ct.position();
    const Vec3 forward = ct.forward();
    r.particles.Prepare(r.viewProj, ct.right(), ct.up());
    // Normalising a zero vector would yield NaN in the light and shadow matrices, so a missing
    // direction becomes straight down.
    r.lightDir = glm::length(world.lightDirection) > 1e-6f ? glm::normalize(world.lightDirection) : Vec3(0, -1, 0);
    r.lightColor = world.lightColor;
    r.ambient = world.ambientColor;
    r.ground = world.groundColor;
    r.background = camera.backgroundColor;
    const QualityPreset& quality = CurrentQualityPreset();
    // Both the renderer's own settings and the quality level have to allow shadows; a divisor of 0
    // turns them off for the level.
    r.shadowsOn = settings.shadows && quality.shadowMapDivisor > 0 && settings.shadowMapSize > 0;
    r.softShadows = quality.softShadows;
    // A setting of 4096 with divisor 2 gives 2048. The inner max matters because this line runs
    // even when the divisor is 0.
    r.shadowMapSize = std::clamp(settings.shadowMapSize / std::max(1, quality.shadowMapDivisor), 64, 8192);
    r.surfaceDetail = quality.surfaceDetail;
    // Filled only when shadows are on. The caster test below checks shadowsOn first, so the empty
    // frustum is not consulted.
    Frustum lightFrustum{};
    if (r.shadowsOn) {
        r.lightViewProj = r.FitLight(camera, aspect, settings.shadowDistance, r.shadowMapSize);
        lightFrustum = Frustum::FromMatrix(r.lightViewProj);
    }

    // Property names become ids once per call, so the loop over the materials looks them up by
    // number.
    const int clipId = Material::PropertyId("_ClippingCentre");
    const int colorId = Material::PropertyId("_Color");
    const int emissionId = Material::PropertyId("_EmissionColor");
    const int glossId = Material::PropertyId("_Glossiness");
    const int srcId = Material::PropertyId("_SrcBlend");
    const int dstId = Material::PropertyId("_DstBlend");
    const int zwriteId = Material::PropertyId("_ZWrite");
    // A temporary material yields the shader's id on the first call, and the static keeps it for
    // later frames.
    static const int litClipShader = [] { return Material("LitClip").shaderId(); }();
    static const int unlitShader = [] { return Material("Unlit").shaderId(); }();

    for (const MeshRenderer* mr : world.renderers()) {
        const Mesh* mesh = mr->sharedMesh();
        if (!mesh || mesh->indices().empty()) continue;
        const Transform& t = mr->gameObject().transform();
        const Mat4& model = t.localToWorld();
        const Bounds b = mesh->bounds().Transformed(model);
        const bool visible = frustum.Intersects(b);
        // Tested against the light's volume rather than the camera's, so an object out of view can
        // still throw its shadow into the picture.
        const bool caster = r.shadowsOn && mr->castShadows && lightFrustum.Intersects(b);
        if (visible)
            ++r.stats.renderers;
        else
            ++r.stats.culled;
        if (!visible && !caster) continue;
        // Measured to the centre of the bounds, so the submeshes of one renderer share a depth and
        // the key breaks the tie between them.
        const float depth = glm::dot(b.center - r.cameraPos, forward);
        const auto& mats = mr->materials();
        const uint32_t submeshCount = uint32_t(mesh->submeshes().size());
        for (size_t i = 0; i < mats.size(); ++i) {
            const Material& m = mats[i];
            // Surplus materials draw the last submesh again: 3 materials on 2 submeshes use
            // submeshes 0, 1 and 1. The less-or-equal depth test in Submit lets the repeated
            // surface through.
            const uint32_t sub = std::min(uint32_t(i), submeshCount - 1);
            PassState s;
            const bool clip = m.shaderId() == litClipShader;
            s.program = clip ? kProgClip : m.shaderId() == unlitShader ? kProgUnlit : kProgLit;
            s.blend = IsBlended(m);
            if (s.blend) {
                const Material::Property* src = m.Find(srcId);
                const Material::Property* dst = m.Find(dstId);
                const Material::Property* zw = m.Find(zwriteId);
                // Missing factors mean ordinary alpha blending. The clamp keeps the value within
                // the four bits PassState reserves.
                s.src = uint8_t(std::clamp(src ? int(src->value.x) : int(BlendFactor::SrcAlpha), 0, 10));
                s.dst = uint8_t(std::clamp(dst ? int(dst->value.x) : int(BlendFactor::OneMinusSrcAlpha), 0, 10));
                // Blended surfaces leave the depth buffer alone unless the material asks
                // otherwise, so they do not hide blended surfaces drawn after them.
                s.zwrite = zw ? zw->value.x != 0 : false;
            }
            // Clipped parts draw both faces, since a cut mesh can show its inside.
            s.cull = !clip;
            InstanceData inst;
            inst.model = model;
            const Material::Property* col = m.Find(colorId);
            inst.color = col ? col->value : Vec4(1.f);
            const Material::Property* em = m.Find(emissionId);
            inst.emission = em ? Vec4(Vec3(em->value), 0.f) : Vec4(0.f);
            const Material::Property* gl = m.Find(glossId);
            const Material::Property* cc = clip ? m.Find(clipId) : nullptr;
            int flagBits = 0;
            // Spares materials without keywords the five lookups by name.
            if (m.keywordCount() > 0) {
                if (m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON")) flagBits |= kFlagPremultiply;
                if (m.IsKeywordEnabled("_TILES")) flagBits |= kFlagTiles;
                if (m.IsKeywordEnabled("_SOFTDISC")) flagBits |= kFlagSoftDisc;
                if (m.IsKeywordEnabled("_MOTTLE")) flagBits |= kFlagMottle;
                if (m.IsKeywordEnabled("_RECEIVE_SHADOWS_OFF")) flagBits |= kFlagNoShadows;
            }
            // The bits travel as a float because the attribute is a float vector. A float holds
            // whole numbers exactly up to 2^24, which bounds how many flags fit.
            const float flags = float(flagBits);
            // Without a clip centre the height is 1e9, far above a scene of ordinary size.
            inst.params = Vec4(gl ? gl->value.x : 0.f, cc ? cc->value.y : 1e9f, flags, 0.f);
            const uint32_t index = uint32_t(r.instances.size());
            r.instances.push_back(inst);
            // Mesh id 5 with submesh 2 gives 5 * 256 + 2 = 1282. Meshes drawn in the same frame
            // must differ in these bits, because a batch takes its mesh from the first item of the
            // run.
            const uint64_t meshKey = (uint64_t(mesh->id() & 0xFFFFFF) << 8) | (sub & 0xFF);
            if (visible) {
                // Without the clamp a queue of -1 would wrap to 65535 and sort last instead of
                // first.
                const uint64_t queue = uint64_t(std::clamp(m.renderQueue(), 0, 0xFFFF));
                r.items.push_back({(queue << 48) | (uint64_t(s.Pack()) << 32) | meshKey, depth, index, mesh, sub});
                ++r.stats.instances;
                // Counts the camera's view only; the shadow pass does not add to it.
                r.stats.triangles += int(mesh->submeshes()[sub].indexCount / 3);
            }
            // Blended materials cast no shadow. The caster's key leaves out queue, blending and
            // culling, so opaque materials that differ only in these or in colour share one depth
            // draw.
            if (caster && !s.blend) {
                r.casters.push_back({(uint64_t(clip ? 1 : 0) << 32) | meshKey, depth, index, mesh, sub});
                ++r.stats.shadowCasters;
            }
        }
    }

    // Opaque queues by batch key; queues past 2500 back to front, keeping queue order first.
    std::sort(r.items.begin(), r.items.end(), [](const DrawItem& a, const DrawItem& b) {
        // The queue decides first in both branches, so the two ways of ordering do not mix within
        // a queue.
        const int qa = QueueOf(a.key), qb = QueueOf(b.key);
        if (qa != qb) return qa < qb;
        if (qa > RenderQueue::kAlphaTest + 50) {
            // Farther surfaces come first, because blending needs what lies behind to be drawn
            // already. Equal depths fall back to the key, which also puts possible batch mates
            // side by side.
            if (a.depth != b.depth) return a.depth > b.depth;
            return a.key < b.key;
        }
        // Sorting by key brings equal draws together. Within such a run the nearer instance comes
        // first, so the depth test can reject more of the hidden pixels behind it.
        if (a.key != b.key) return a.key < b.key;
        return a.depth < b.depth;
    });
    // Depth does not matter here, since the shadow map keeps the nearest surface whatever the
    // order.
    std::sort(r.casters.begin(), r.casters.end(), [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });

    // Runs of equal keys become one instanced draw each; instances are laid out in draw order.
    r.upload.clear();
    r.batches.clear();
    r.casterBatches.clear();
    // Keys A, A, B make two batches: first 0 with count 2, then first 2 with count 1. Only
    // neighbours merge, so blended items sorted A, B, A stay three batches and keep their
    // back-to-front order.
    auto build = [&](const std::vector<DrawItem>& list, std::vector<Batch>& out) {
        for (size_t i = 0; i < list.size(); ++i) {
            const DrawItem& it = list[i];
            if (i == 0 || it.key != list[i - 1].key)
                out.push_back({uint16_t(it.key >> 32), it.mesh, it.submesh, uint32_t(r.upload.size()), 0});
            r.upload.push_back(r.instances[it.instance]);
            ++out.back().count;
        }
    };
    // Both lists append to the same upload array, so one buffer serves both passes; each batch's
    // `first` already counts what came before it.
    build(r.items, r.batches);
    build(r.casters, r.casterBatches);
    r.stats.batches = int(r.batches.size());
}

// ---- Submit: the shadow pass, the main pass, particles ------------------------------------------
void GlRenderer::Submit(RenderTexture* target, bool clear) {
    // Draws the last prepared frame into `target`, or into the framebuffer bound on entry if there
    // is no valid target. The viewport comes from the size given to Prepare, so that has to fit
    // the target. The framebuffer drawn into stays bound afterwards.
    Impl& r = *impl_;
    if (!r.ready) return;
    GLint previousFbo = 0;
    // Read before the shadow pass binds its own framebuffer, or the window's binding would be
    // lost.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFbo);
    const GLuint targetFbo =
        target && target->valid() ? static_cast<const GlRenderTarget*>(target->target())->fbo : GLuint(previousFbo);

    // Upload the frame's instances (orphaning the old storage so the driver need not wait).
    const size_t bytes = r.upload.size() * sizeof(InstanceData);
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceBuffer);
    // Grows at least twofold to keep reallocations rare: 100 instances need 11200 bytes, and a
    // buffer of 10000 then becomes 20000.
    if (bytes > r.instanceCapacity) {
        r.instanceCapacity = std::max(bytes, r.instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r.instanceCapacity), nullptr, GL_STREAM_DRAW);
    } else if (bytes > 0) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r.instanceCapacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), r.upload.data());

    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a further material on the same submesh still shows.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the engine's left-handed space mirrors OpenGL's
    glDisable(GL_SCISSOR_TEST);

    // The order matters: Upload may bind another vertex array and buffer, the array object has to
    // be bound before its pointers are set, and the instance buffer before PointInstances reads
    // the binding.
    auto draw = [&](const Batch& b) {
        const GpuMesh& g = r.Upload(*b.mesh);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, r.instanceBuffer);
        r.PointInstances(b.first);
        const SubMesh& sm = b.mesh->submeshes()[b.submesh];
        // The index offset is in bytes, four per index: a submesh starting at index 36 begins at
        // byte 144.
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(sm.indexCount), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(size_t(sm.firstIndex) * sizeof(uint32_t)), GLsizei(b.count));
        ++r.stats.drawCalls;
    };

    // Shadow pass: depth of the opaque casters from the light.
    bool shadowReady = false;
    // With no casters the pass is skipped and shadowReady stays false, so the shaders are told to
    // leave shadows out rather than read an old map.
    if (r.shadowsOn && !r.casterBatches.empty() && r.EnsureShadowMap(r.shadowMapSize)) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFbo);
        glViewport(0, 0, r.shadowSize, r.shadowSize);
        // glClear leaves depth alone while its mask is off, so the mask is opened first.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);  // open meshes (planes, quads) cast from both sides
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth slightly away from the light, more on steep slopes, so lit
        // surfaces do not shade themselves in stripes.
        glPolygonOffset(1.5f, 3.f);
        int bound = -1;
        for (const Batch& b : r.casterBatches) {
            const int which = b.state & 1;  // caster keys carry 1 for clipped parts
            if (which != bound) {
                const GLuint program = r.DepthProgramFor(which);
                if (!program) continue;
                glUseProgram(program);
                glUniformMatrix4fv(r.depthViewProj[which], 1, GL_FALSE, &r.lightViewProj[0][0]);
                bound = which;
            }
            draw(b);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        shadowReady = true;
    }

    // Main pass.
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, r.width, r.height);
    if (clear) {
        // As in the shadow pass, a closed mask would keep the old depth.
        glDepthMask(GL_TRUE);
        glClearColor(r.background.r, r.background.g, r.background.b, r.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // Unit 0 matches the value given to the shadow sampler below.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowReady ? r.shadowTex : 0);
    // Uniform values stay with a program while others are in use, so one upload per program and
    // Submit is enough even when batches switch back and forth.
    bool programSet[kProgCount] = {false, false, false};
    int bound = -1;
    // No 16-bit state equals -1, so the first batch sets the blend, depth and cull state.
    int lastState = -1;
    const Vec3 toLight = -r.lightDir;
    const Vec3 sky(r.ambient.r, r.ambient.g, r.ambient.b);
    const Vec3 ground(r.ground.r, r.ground.g, r.ground.b);
    // Fog fades far surfaces into the background (linear, decoded with the shaders' gamma 2).
    const Vec3 fog(r.background.r * r.background.r, r.background.g * r.background.g, r.background.b * r.background.b);
    // Shadowed areas keep this share of the direct light.
    const float shadowFloor = 1.f - std::clamp(settings.shadowStrength, 0.f, 1.f);
    // The batches keep the order Prepare sorted them into, which the blended ones depend on.
    for (const Batch& b : r.batches) {
        const PassState s = PassState::Unpack(b.state);
        if (s.program != bound) {
            const MeshProgram* found = r.MeshProgramFor(s.program);
            if (!found) continue;
            const MeshProgram& p = *found;
            glUseProgram(p.id);
            bound = s.program;
            if (!programSet[s.program]) {
                programSet[s.program] = true;
                glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &r.viewProj[0][0]);
                glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, &r.lightViewProj[0][0]);
                glUniform3fv(p.lightDir, 1, &toLight[0]);
                glUniform3f(p.lightColor, r.lightColor.r, r.lightColor.g, r.lightColor.b);
                glUniform3fv(p.ambientSky, 1, &sky[0]);
                glUniform3fv(p.ambientGround, 1, &ground[0]);
                glUniform3fv(p.cameraPos, 1, &r.cameraPos[0]);
                // Three levels in one number: 0 for no shadows, 1 for the four-tap filter, 2 for
                // the nine-tap one.
                glUniform1f(p.shadowOn, !shadowReady ? 0.f : r.softShadows ? 2.f : 1.f);
                // The size is still 0 if no shadow map has been made yet, hence the max.
                const float texel = 1.f / float(std::max(1, r.shadowSize));
                glUniform2f(p.shadowTexel, texel, texel);
                // A shadow strength of 0.7 gives 0.3, so a fully shadowed surface keeps 30 percent
                // of the direct light.
                glUniform1f(p.shadowFloor, shadowFloor);
                glUniform1i(p.shadowMap, 0);
                glUniform3f(p.cutEdgeColor, settings.cutEdgeColor.r, settings.cutEdgeColor.g, settings.cutEdgeColor.b);
                glUniform1f(p.cutEdgeWidth, std::max(settings.cutEdgeWidth, 1e-4f));
                glUniform3fv(p.fogColor, 1, &fog[0]);
                // Keeps the fog's end beyond its start; both at 50 would give 50 to 50.001 instead
                // of an empty range.
                glUniform2f(p.fogRange, settings.fogStart, std::max(settings.fogEnd, settings.fogStart + 1e-3f));
                glUniform1f(p.detail, r.surfaceDetail ? 1.f : 0.f);
            }
        }
        if (int(b.state) != lastState) {
            lastState = b.state;
            if (s.blend) {
                glEnable(GL_BLEND);
                // Alpha uses its own factors whatever the material chose, so an opaque target
                // stays opaque: source alpha 0.25 over 1 gives 0.25 + 0.75 = 1.
                glBlendFuncSeparate(BlendFactorGl(s.src), BlendFactorGl(s.dst), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
            }
            glDepthMask(s.zwrite ? GL_TRUE : GL_FALSE);
            if (s.cull)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
        }
        draw(b);
    }
    // Particles follow the meshes, when the depth buffer already holds the scene, and come before
    // the state is reset.
    r.stats.drawCalls += r.particles.Submit();

    // Leave the state as a fresh context has it, for whoever draws next (the UI).
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    // Also takes the shadow map off its unit, so the next camera's shadow pass does not render
    // into a texture still bound for sampling.
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- Finish and the one-call frame --------------------------------------------------------------
void GlRenderer::Finish() {
    // Blocks until the GPU has completed the commands issued so far.
    if (impl_->ready) glFinish();
}

bool GlRenderer::RenderFrame(const RenderWorld& world, int width, int height, RenderTexture* target) {
    // Draws the cameras from the lowest depth up and returns false when there are none. A null
    // target means the framebuffer bound by the caller.
    Impl& r = *impl_;
    r.cameras.clear();
    for (const Camera* c : world.cameras()) r.cameras.push_back(c);
    // Insertion sort: stable, and unlike std::stable_sort it needs no scratch buffer.
    for (size_t i = 1; i < r.cameras.size(); ++i)
        for (size_t j = i; j > 0 && r.cameras[j]->depth < r.cameras[j - 1]->depth; --j)
            std::swap(r.cameras[j], r.cameras[j - 1]);
    // With no camera the picture is cleared to black, so the last frame does not linger.
    if (r.cameras.empty()) {
        if (target && target->valid()) target->Bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.stats = {};
        return false;
    }
    // A window's 3D view at a quality level's render scale below 1 is drawn into a smaller target
    // and stretched over the window (linear filtering); the UI, drawn next, keeps full resolution.
    // Should the driver refuse the target, the view is drawn at full resolution instead.
    const float scale = std::clamp(CurrentQualityPreset().renderScale, 0.1f, 1.f);
    // At scale 0.75 a 1280 x 720 window is drawn at 960 x 540.
    const int viewW = std::max(1, int(std::lround(float(width) * scale)));
    const int viewH = std::max(1, int(std::lround(float(height) * scale)));
    GLint windowFbo = 0;
    RenderTexture* into = target;
    // Only the window's view is scaled; a render texture given by the caller is drawn at the size
    // asked for.
    if (!target && (viewW < width || viewH < height)) {
        const bool refused = r.scaledRefusedW == viewW && r.scaledRefusedH == viewH;
        if (!refused && (r.scaled.width() != viewW || r.scaled.height() != viewH)) {
            r.scaled.Create(viewW, viewH);
            if (!r.scaled.valid()) {
                r.scaledRefusedW = viewW;
                r.scaledRefusedH = viewH;
                Log::Error("the scaled 3D view target was refused; the view is drawn at full resolution");
            }
        }
        // Checked again because Create may just have failed, in which case `into` keeps pointing
        // at the window.
        if (r.scaled.valid() && r.scaled.width() == viewW && r.scaled.height() == viewH) {
            // The caller's binding is saved rather than assumed to be 0, since the window's
            // picture may itself go to a framebuffer.
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &windowFbo);
            into = &r.scaled;
        }
    } else if (r.scaled.valid()) {
        // The smaller target is given back once a frame does not need it.
        r.scaled.Release();
    }
    const int drawW = into == &r.scaled ? viewW : width;
    const int drawH = into == &r.scaled ? viewH : height;
    RenderStats total;
    for (size_t i = 0; i < r.cameras.size(); ++i) {
        Prepare(world, *r.cameras[i], drawW, drawH);
        // Only the first camera clears. Later ones draw over its colours and are tested against
        // the depth it left.
        Submit(into, i == 0);
        const RenderStats& s = r.stats;
        // Summed here because Prepare resets the counters for each camera.
        total.renderers += s.renderers;
        total.culled += s.culled;
        total.instances += s.instances;
        total.batches += s.batches;
        total.drawCalls += s.drawCalls;
        total.triangles += s.triangles;
        total.shadowCasters += s.shadowCasters;
    }
    if (into == &r.scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<const GlRenderTarget*>(r.scaled.target())->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(windowFbo));
        // Copies colour only; linear filtering is not allowed for depth. A blit obeys the scissor
        // test, which Submit has switched off.
        glBlitFramebuffer(0, 0, viewW, viewH, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Puts reading and drawing back on the window's framebuffer, with the viewport at full
        // size, so the UI that follows does not draw into the small target.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(windowFbo));
        glViewport(0, 0, width, height);
    }
    r.stats = total;
    return true;
}

}  // namespace pw
