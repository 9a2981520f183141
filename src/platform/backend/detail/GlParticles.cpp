/*
 * Draws the live particles as instanced quads that a vertex shader turns towards the camera and a
 * fragment shader shapes. Prepare sorts a snapshot of the particles into one list per material,
 * and Submit uploads these lists back to back and issues one draw for each list that has entries.
 * Init must come before Submit, which otherwise draws nothing. The program is built only when
 * there is something to draw.
 */
#include "platform/backend/detail/GlParticles.h"

#include <algorithm>
#include <cstddef>

#include "platform/backend/detail/GlShaders.h"

namespace pw::detail {
namespace {

// Attribute 0 is the quad corner (-1..1); 1..3 are per instance.
const char* const kParticleVertexShader = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPositionSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iParams;

uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;

out vec2 vUv;
out vec4 vColor;
flat out int vShape;

void main() {
    int shape = int(iParams.y + 0.5);
    float rot = iParams.x;
    vec2 c = aCorner;
    if (shape == 2) {
        // A coin turns about its vertical axis: its width follows the cosine of the turn.
        c.x *= max(0.12, abs(cos(rot)));
    } else {
        if (shape == 3) c *= vec2(1.0, 0.55 + 0.45 * abs(cos(rot * 0.7)));  // confetti flutters
        float s = sin(rot), k = cos(rot);
        c = vec2(c.x * k - c.y * s, c.x * s + c.y * k);
    }
    vec3 world = iPositionSize.xyz + (uRight * c.x + uUp * c.y) * (0.5 * iPositionSize.w);
    vUv = aCorner;
    vColor = iColor;
    vShape = shape;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// Distances are measured in the unrotated quad, where the rim is at r = 1 and the corners at about
// 1.41. Shape 0 fades as (1 - r) squared, so r = 0.5 gives 0.25; 1 is a disc with a thin soft
// edge; 2 adds a darker rim and a highlight; 3 fills the whole quad; other values give a star with
// a whitened core. Nearly transparent pixels are dropped before blending.
const char* const kParticleFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
flat in int vShape;
layout(location = 0) out vec4 oColor;

void main() {
    float r = length(vUv);
    vec3 rgb = vColor.rgb;
    float a;
    if (vShape == 0) {
        float f = clamp(1.0 - r, 0.0, 1.0);
        a = f * f;
    } else if (vShape == 1) {
        a = 1.0 - smoothstep(0.82, 1.0, r);
    } else if (vShape == 2) {
        a = 1.0 - smoothstep(0.86, 1.0, r);
        float rim = smoothstep(0.62, 0.7, r);
        rgb *= mix(1.0, 0.72, rim);
        float shine = clamp(1.0 - length(vUv - vec2(-0.3, 0.35)) * 2.2, 0.0, 1.0);
        rgb += vec3(0.45) * shine * shine;
    } else if (vShape == 3) {
        a = 1.0;
        rgb *= 0.85 + 0.15 * vUv.y;
    } else {
        float star = clamp(1.0 - abs(vUv.x * vUv.y) * 16.0 - r * 0.7, 0.0, 1.0);
        float core = exp(-r * r * 7.0);
        a = clamp(star + core, 0.0, 1.0) * (1.0 - smoothstep(0.85, 1.0, r));
        rgb = mix(rgb, vec3(1.0), core * 0.6);
    }
    a *= vColor.a;
    if (a < 0.004) discard;
    // Premultiplied: the alpha material blends (One, OneMinusSrcAlpha), the glow one (One, One).
    oColor = vec4(rgb * a, a);
}
)";

}  // namespace

// Without a completed Init no GL call is made, so such an object can be destroyed without a
// context; otherwise the context must still be current.
GlParticles::~GlParticles() {
    if (!ready_) return;
    program_.Release();
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &quad_);
    glDeleteBuffers(1, &buffer_);
}

// Repeated calls change nothing. Attributes 1 to 3 are only enabled here, because their offsets
// depend on the lists and are set for each draw in Submit.
bool GlParticles::Init(std::string& error) {
    if (ready_) return true;
    const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};  // a strip of two triangles
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &quad_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The vertex array records the buffer bound at this moment, so quad_ must still be bound here.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    for (GLuint a = 1; a <= 3; ++a) {
        glEnableVertexAttribArray(a);
        // A divisor of 1 advances the attribute once per quad instead of once per corner.
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (auto& list : lists_) list.reserve(ParticleWorld::kCapacity);
    ready_ = true;
    return true;
}

// The lists are emptied first, so without a current world the next Submit draws nothing rather
// than the previous frame's particles.
void GlParticles::Prepare(const Mat4& viewProj, Vec3 right, Vec3 up) {
    for (auto& list : lists_) list.clear();
    viewProjM_ = viewProj;
    rightV_ = right;
    upV_ = up;
    const ParticleWorld* w = ParticleWorld::Current();
    if (!w) return;
    const Particle* p = w->particles();
    for (int i = 0; i < w->count(); ++i) {
        const Particle& q = p[i];
        const Color c = q.color();
        // The material is used directly as an index, so its value must be below
        // kParticleMaterialCount.
        lists_[int(q.material)].push_back(
            {Vec4(q.position, q.size()), Vec4(c.r, c.g, c.b, c.a), Vec4(q.rotation, float(q.shape), 0.f, 0.f)});
    }
}

int GlParticles::instances() const {
    size_t n = 0;
    for (const auto& list : lists_) n += list.size();
    return int(n);
}

// Start and Finish do their work once, so calling this for every draw is cheap. linked becomes
// true only in the call that completes the build, which is when the uniform locations are looked
// up.
GLuint GlParticles::FinishProgram() {
    program_.Start(kParticleVertexShader, kParticleFragmentShader, "");
    bool linked = false;
    const GLuint id = program_.Finish("particle", &linked);
    if (linked) {
        viewProj_ = glGetUniformLocation(id, "uViewProj");
        right_ = glGetUniformLocation(id, "uRight");
        up_ = glGetUniformLocation(id, "uUp");
    }
    return id;
}

int GlParticles::Submit() {
    if (!ready_) return 0;
    const size_t total = size_t(instances());
    // An empty frame returns before the program is touched, which puts off the build.
    const GLuint program = total == 0 ? 0 : FinishProgram();
    if (!program) return 0;
    const size_t bytes = total * sizeof(Instance);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Growth at least doubles: with 48-byte instances, going from 100 to 101 needs 4848 bytes and
    // raises 4800 to 9600.
    if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
    // Fresh storage spares the upload from waiting for earlier draws that still read the old
    // contents.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);  // orphan
    size_t offset = 0;
    for (const auto& list : lists_) {
        if (list.empty()) continue;
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset * sizeof(Instance)),
                        GLsizeiptr(list.size() * sizeof(Instance)), list.data());
        offset += list.size();
    }

    glUseProgram(program);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, &viewProjM_[0][0]);
    glUniform3fv(right_, 1, &rightV_[0]);
    glUniform3fv(up_, 1, &upV_[0]);
    glBindVertexArray(vao_);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    int calls = 0;
    // The draw loop walks the lists in upload order, so the same running count finds each list's
    // first instance.
    offset = 0;
    for (int m = 0; m < kParticleMaterialCount; ++m) {
        const auto& list = lists_[m];
        if (list.empty()) continue;
        // Glow adds its colour and keeps the target's alpha; the other case covers what lies
        // behind by the source alpha.
        if (ParticleMaterial(m) == ParticleMaterial::Glow)
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // The draw call starts at instance 0, so the attribute pointers are moved to the list's
        // first instance instead. They refer to buffer_, which must still be bound.
        const size_t base = offset * sizeof(Instance);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, positionSize)));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, color)));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, params)));
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(list.size()));
        ++calls;
        offset += list.size();
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // The depth mask also applies to glClear, so leaving it off would stop a later depth clear
    // from working.
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    return calls;
}

}  // namespace pw::detail
