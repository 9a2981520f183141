/*
 * Holds the GLSL sources for meshes, shadow depth and UI, and turns such sources into linked
 * programs. Building is split in two: StartProgram hands the compile and link to the driver
 * without asking for results, and FinishProgram waits for the outcome and collects the error text.
 * LazyProgram wraps the two steps so that a program is built once and a failure is logged once,
 * while BuildProgram runs them back to back. Apart from this, ReadFramebuffer copies a framebuffer
 * into an Image. All the functions that touch GL need a current context.
 */
#include "platform/backend/detail/GlShaders.h"

#include "platform/Image.h"
#include "platform/Log.h"

#include <algorithm>
#include <vector>

namespace pw::detail {

// ---------------------------------------------------------------------------------------------
// Meshes: one lit program, with variants CLIP (hide above the clip height, bright cut) and UNLIT.
const char* const kMeshVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
layout(location = 9) in vec4 iParams;

uniform mat4 uViewProj;
uniform mat4 uLightViewProj;

out vec3 vWorldPos;
out vec3 vNormal;
out vec4 vLightPos;
out vec4 vColor;
out vec3 vEmission;
out vec2 vUv;
flat out vec4 vParams;

void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Normals through the inverse transpose of a rotation × scale, without inverting a matrix:
    // divide by the squared column lengths before rotating.
    vec3 s2 = vec3(dot(iModel0.xyz, iModel0.xyz), dot(iModel1.xyz, iModel1.xyz), dot(iModel2.xyz, iModel2.xyz));
    vNormal = mat3(model) * (aNormal / max(s2, vec3(1e-8)));
    vWorldPos = world.xyz;
    vLightPos = uLightViewProj * world;
#ifdef UNLIT
    vColor = iColor;
    vEmission = iEmission.rgb;
#else
    // Authored colours are sRGB; the lit variants light in linear light. Squaring is gamma 2,
    // close to sRGB's curve and cheap enough to do here once per vertex instead of per pixel.
    vColor = vec4(iColor.rgb * iColor.rgb, iColor.a);
    vEmission = iEmission.rgb * iEmission.rgb;
#endif
    vParams = iParams;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
)";

// vParams carries the gloss in x, the clip height in y and bit flags in z: 1 premultiplies the
// colour, 2 draws tiles, 4 fades to a disc, 8 mottles, 16 skips the shadow lookup; 18 means tiles
// without shadow taps. The order of the last steps matters: fog is mixed in linear light, then
// comes tone mapping, then the encoding, and premultiplying is last so that it acts on the final
// colour. ToneMap turns 1.0 into 0.7 + 0.3 * 0.3 / 0.6 = 0.85, which is encoded as about 0.92.
const char* const kMeshFragmentShader = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vLightPos;
in vec4 vColor;
in vec3 vEmission;
in vec2 vUv;
flat in vec4 vParams;

uniform vec3 uLightDir;       // towards the light, unit length
uniform vec3 uLightColor;     // linear
uniform vec3 uAmbientSky;     // linear, light from above
uniform vec3 uAmbientGround;  // linear, light bounced from the floor
uniform vec3 uCameraPos;
uniform float uShadowOn;      // 0 off, 1 four taps, 2 nine taps
uniform vec2 uShadowTexel;
uniform float uShadowFloor;   // share of direct light that reaches shadowed areas
uniform sampler2DShadow uShadowMap;
uniform vec3 uCutEdgeColor;
uniform float uCutEdgeWidth;
uniform vec3 uFogColor;       // linear; the camera's background
uniform vec2 uFogRange;       // distance where fog starts, distance where it is complete
uniform float uDetail;        // 1: tiles, mottle, specular and rim; 0 (the lowest quality): none

layout(location = 0) out vec4 oColor;

// Lighting happens in linear light (the vertex shader decodes the colours) and is encoded back
// with the same gamma 2 at the end.
vec3 ToSrgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

// Linear below 0.7, then a soft shoulder that never clips: bright highlights and emission
// saturate gently instead of turning flat white.
vec3 ToneMap(vec3 x) {
    vec3 over = max(x - 0.7, vec3(0.0));
    return min(x, vec3(0.7)) + 0.3 * over / (over + 0.3);
}

// Soft-edged shadows from the hardware-filtered comparison: 3 × 3 taps 1.5 texels apart when
// uShadowOn is 2 (high quality), 2 × 2 taps a texel either side of the point when it is 1.
float Shadow(vec3 n) {
    if (uShadowOn < 0.5) return 1.0;
    vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0015 + 0.003 * (1.0 - clamp(dot(n, uLightDir), 0.0, 1.0));
    float z = p.z - bias;
    float s = 0.0;
    if (uShadowOn > 1.5) {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                s += texture(uShadowMap, vec3(p.xy + vec2(float(x), float(y)) * 1.5 * uShadowTexel, z));
        return s / 9.0;
    }
    s += texture(uShadowMap, vec3(p.xy + vec2(-1.0, -1.0) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2( 1.0, -1.0) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2(-1.0,  1.0) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(p.xy + vec2( 1.0,  1.0) * uShadowTexel, z));
    return s * 0.25;
}

void main() {
    float clipY = vParams.y;
    int flags = int(vParams.z + 0.5);
#ifdef CLIP
    if (vWorldPos.y > clipY) discard;
    // Through the cut one sees the inside of the part: paint it as a solid, bright cap.
    if (!gl_FrontFacing) {
        oColor = vec4(uCutEdgeColor, 1.0);
        return;
    }
#endif
    float a = vColor.a;
    if ((flags & 4) != 0) {
        // A soft disc: full in the middle of the quad, fading to nothing at its rim (contact
        // shadows under objects).
        a *= 1.0 - smoothstep(0.1, 0.5, length(vUv - 0.5));
    }
    vec3 rgb;
#ifdef UNLIT
    rgb = vColor.rgb;
#else
    vec3 albedo = vColor.rgb;
    vec3 n = normalize(vNormal);
    bool detail = uDetail > 0.5;
    if (detail && (flags & 2) != 0) {
        // Floor tiles of 1.5 units: rounded grout lines and a faint checker.
        vec2 t = vWorldPos.xz / 1.5;
        vec2 f = abs(fract(t) - 0.5);
        float edge = 0.5 - max(f.x, f.y);
        float grout = 1.0 - smoothstep(0.015, 0.045, edge);
        float checker = mod(floor(t.x) + floor(t.y), 2.0);
        albedo *= (1.0 - 0.05 * checker) * (1.0 - 0.22 * grout);
    }
    if (detail && (flags & 8) != 0) {
        // Mottled ground: two slow waves of brightness across the world, so a lawn is not flat.
        vec2 q = vWorldPos.xz;
        float m = sin(q.x * 0.45) * sin(q.y * 0.55) + 0.6 * sin((q.x + q.y) * 0.23 + 1.3);
        albedo *= 1.0 + 0.07 * m;
    }
    // Half-wrapped diffuse: the dark side of a toy-like shape still shows its form.
    float ndl = dot(n, uLightDir);
    float diffuse = clamp(ndl * 0.85 + 0.15, 0.0, 1.0);
    float gloss = detail ? clamp(vParams.x, 0.0, 1.0) : 0.0;
    vec3 v = normalize(uCameraPos - vWorldPos);
    vec3 h = normalize(uLightDir + v);
    float spec = gloss > 0.0 ? pow(max(dot(n, h), 0.0), mix(8.0, 160.0, gloss)) * gloss * 0.5 : 0.0;
    // Wide surfaces that nothing shades (lawns) skip the shadow taps: most of the screen's pixels.
    float shadow = (flags & 16) != 0 ? 1.0 : mix(uShadowFloor, 1.0, Shadow(n));
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    // Contact occlusion: the sides of objects darken towards the floor they stand on.
    float side = 1.0 - clamp(n.y, 0.0, 1.0);
    float ao = mix(1.0, mix(0.55, 1.0, smoothstep(0.0, 0.7, vWorldPos.y)), side);
    // A faint sky-coloured rim keeps silhouettes readable against the floor.
    float edge = 1.0 - clamp(dot(n, v), 0.0, 1.0);
    float rim = detail ? edge * edge * edge * 0.25 : 0.0;
    rgb = albedo * (ambient * ao + uLightColor * diffuse * shadow) + uLightColor * spec * shadow + uAmbientSky * rim * ao;
    rgb += vEmission;
    float dist = length(vWorldPos - uCameraPos);
    rgb = mix(rgb, uFogColor, smoothstep(uFogRange.x, uFogRange.y, dist) * 0.85);
    rgb = ToSrgb(ToneMap(rgb));
#endif
#ifdef CLIP
    // A glowing band just under the cut shows where the printer is laying material.
    float below = clipY - vWorldPos.y;
    rgb = mix(uCutEdgeColor, rgb, smoothstep(0.0, uCutEdgeWidth, below));
#endif
    if ((flags & 1) != 0) rgb *= a;
    oColor = vec4(rgb, a);
}
)";

// ---------------------------------------------------------------------------------------------
// Depth only, for the shadow map (CLIP: hidden parts cast no shadow).
const char* const kDepthVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 9) in vec4 iParams;

uniform mat4 uViewProj;

out float vWorldY;
flat out float vClipY;

void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
    vWorldY = world.y;
    vClipY = iParams.y;
    gl_Position = uViewProj * world;
}
)";

// The height is interpolated across the triangle, so the cut runs through faces and not just along
// their vertices. The comparison has to match the one in the mesh shader, or the shadow would end
// at another height than the visible part.
const char* const kDepthFragmentShader = R"(
in float vWorldY;
flat in float vClipY;
layout(location = 0) out vec4 oColor;
void main() {
#ifdef CLIP
    if (vWorldY > vClipY) discard;
#endif
    oColor = vec4(1.0);
}
)";

// ---------------------------------------------------------------------------------------------
// UI: textured, coloured quads in pixels. Mode in vMode: 0 plain image (texture × colour), 1 glyph
// (texture's red channel is coverage).
const char* const kUiVertexShader = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;

uniform vec2 uScreen;

out vec2 vUv;
out vec4 vColor;
flat out float vMode;

void main() {
    vUv = aUv;
    vColor = aColor;
    vMode = aMode;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The texture is expected to hold straight alpha in image mode, because the colour is multiplied
// by alpha here. For a glyph, colour alpha 0.5 and coverage 0.5 give alpha 0.25, and a red of 1 is
// written as 0.25.
const char* const kUiFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
flat in float vMode;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    vec4 c = vMode > 0.5 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
    // Premultiplied output, blended with (One, OneMinusSrcAlpha).
    oColor = vec4(c.rgb * c.a, c.a);
}
)";

// GLSL wants the version line before anything else, so this text must come first in each source.
// The ES branch also sets precisions, since ES fragment shaders have no default for float or
// sampler2DShadow. The choice depends on the current context.
std::string GlslPrelude() {
    if (epoxy_is_desktop_gl()) return "#version 330 core\n";
    return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
}

namespace {
// The compile status is deliberately not read here, as asking would make the caller wait for the
// compiler. GL copies the source text during glShaderSource, so the string may go away afterwards.
GLuint StartShader(GLenum type, const std::string& source) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// The shader's compile log when it failed to compile, else "".
std::string CompileFailure(GLuint s, const char* what) {
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return "";
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // The reported length includes the terminator and is 0 when there is no log. At least one
    // zeroed byte keeps log.data() a valid, possibly empty, C string.
    std::vector<char> log(size_t(std::max(len, 1)));
    glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    return std::string(what) + " shader: " + log.data();
}
}  // namespace

// The caller owns the returned GL objects and must pass them to FinishProgram or DiscardProgram,
// or they leak. Starting several programs before finishing the first lets a driver that compiles
// in parallel overlap the work.
PendingProgram StartProgram(const char* vertex, const char* fragment, const char* defines) {
    // The defines go between the version line and the source, so that the #ifdef blocks see them.
    // Null means no defines.
    const std::string head = GlslPrelude() + (defines ? defines : "");
    PendingProgram p;
    p.vertex = StartShader(GL_VERTEX_SHADER, head + vertex);
    p.fragment = StartShader(GL_FRAGMENT_SHADER, head + fragment);
    p.program = glCreateProgram();
    glAttachShader(p.program, p.vertex);
    glAttachShader(p.program, p.fragment);
    // Linking is requested even if a shader did not compile; the link then fails, so one status
    // query later covers all three steps.
    glLinkProgram(p.program);
    return p;
}

// Returns the program, which the caller then owns, or 0 with the reason in error. On success error
// is left as it was. In both cases pending is emptied, so a second call with it reports that
// nothing was started.
GLuint FinishProgram(PendingProgram& pending, std::string& error) {
    const GLuint p = pending.program;
    if (!p) {
        error = "no program was started";
        return 0;
    }
    // Only a failed link sends us to the shaders: their logs say why.
    GLint ok = 0;
    // This query blocks until the driver has finished, which makes it the point where the cost of
    // the build is felt.
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        // The vertex log comes first and the fragment log is read only if the vertex shader
        // compiled. If both compiled, the fault lies between the stages and the program's own log
        // is used.
        error = CompileFailure(pending.vertex, "vertex");
        if (error.empty()) error = CompileFailure(pending.fragment, "fragment");
        if (error.empty()) {
            GLint len = 0;
            glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
            std::vector<char> log(size_t(std::max(len, 1)));
            glGetProgramInfoLog(p, GLsizei(log.size()), nullptr, log.data());
            error = std::string("link: ") + log.data();
        }
    }
    // Deleting them detaches nothing from a linked program; they go with it.
    glDeleteShader(pending.vertex);
    glDeleteShader(pending.fragment);
    // An empty pending is how LazyProgram::Finish recognises that the build is over.
    pending = {};
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Meant for a program that was started and never finished. The fields are cleared, so calling it
// again does nothing, and it does nothing after FinishProgram either.
void DiscardProgram(PendingProgram& pending) {
    if (!pending.program) return;
    glDeleteShader(pending.vertex);
    glDeleteShader(pending.fragment);
    glDeleteProgram(pending.program);
    pending = {};
}

// Only the first call counts; later ones return at once and their arguments are ignored. started_
// is also kept after a failed build, so broken sources are not compiled again for each draw.
void LazyProgram::Start(const char* vertex, const char* fragment, const char* defines) {
    if (started_) return;
    pending_ = StartProgram(vertex, fragment, defines);
    started_ = true;
}

// The first call after Start waits for the build; later ones return the stored id, which is 0
// after a failure, without logging again. linked is only ever set to true, so the caller must
// initialise it to false.
GLuint LazyProgram::Finish(const char* what, bool* linked) {
    if (pending_.program) {
        std::string why;
        id_ = FinishProgram(pending_, why);
        if (id_ && linked) *linked = true;
        if (!id_) Log::Error(std::string("the ") + what + " program failed, its draws are left out: " + why);
    }
    return id_;
}

// Covers both stages of life: a build still pending is discarded and a finished program is
// deleted. Zeroing id_ makes a second call harmless. started_ is not reset, so Start does not
// build again after this.
void LazyProgram::Release() {
    DiscardProgram(pending_);
    if (id_) glDeleteProgram(id_);
    id_ = 0;
}

// Waits for the result right away, for callers that need the program at once. It returns 0 with
// error filled in when the build fails.
GLuint BuildProgram(const char* vertex, const char* fragment, const char* defines, std::string& error) {
    PendingProgram p = StartProgram(vertex, fragment, defines);
    return FinishProgram(p, error);
}

// Reads from the lower-left corner of fbo and leaves the image with its top row first. out is
// resized and overwritten even when the result is false, so its contents count only on true.
bool ReadFramebuffer(GLuint fbo, bool backBuffer, int width, int height, Image& out) {
    // GL keeps errors until they are fetched, so old ones are drained first; otherwise the final
    // check would blame this read for an earlier call.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    // Only the read binding is changed, and it is put back below, so drawing continues into the
    // same target.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // GL_BACK is valid only for the default framebuffer, so backBuffer must be false when fbo
    // names a framebuffer object.
    if (backBuffer) glReadBuffer(GL_BACK);
    out.Resize(width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Writes four bytes per pixel without row padding, width * height * 4 in total, so the Resize
    // above has to come first.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.MutableData());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    // GL's rows run from the bottom.
    out.FlipVertically();
    // Catches errors from the binding and the read alike, such as an incomplete framebuffer.
    return glGetError() == GL_NO_ERROR;
}

}  // namespace pw::detail
