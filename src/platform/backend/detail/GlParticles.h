#pragma once
// The GL half of the particles: camera-facing quads, one instanced draw per particle material
// (alpha-blended, then additive), depth-tested against the scene but not written, so they never
// hide each other or what is drawn after them. Private to the backend.
//
// Prepare (no GL) copies the live particles of ParticleWorld into per-material instance lists
// that keep their capacity; Submit uploads them and draws. Needs a current GL context for Init
// and Submit.
#ifndef PW_BACKEND_DETAIL  // defined for the backend's own sources only (CMakeLists.txt)
#error "platform/backend/detail/ headers are private to the backend library"
#endif
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Particles.h"
#include "platform/backend/detail/GlShaders.h"

namespace pw::detail {

class GlParticles {
public:
    GlParticles() = default;
    ~GlParticles();
    GlParticles(const GlParticles&) = delete;
    GlParticles& operator=(const GlParticles&) = delete;

    // Sets up the buffers; the program is made by the first draw with particles (a game's first
    // frames have none), where a failure is logged and the particles are left out.
    bool Init(std::string& error);
    // `right` and `up` are the camera's world axes: the quads face the camera.
    void Prepare(const Mat4& viewProj, Vec3 right, Vec3 up);
    // Draws into the bound framebuffer; returns the number of draw calls.
    int Submit();

    int instances() const;

private:
    struct Instance {
        Vec4 positionSize;  // world position, size across in scene units
        Vec4 color;
        Vec4 params;  // rotation (radians), shape, unused, unused
    };
    // The program, started and finished by the first draw; 0 if it failed.
    GLuint FinishProgram();

    bool ready_ = false;
    LazyProgram program_;
    GLuint vao_ = 0, quad_ = 0, buffer_ = 0;
    GLint viewProj_ = -1, right_ = -1, up_ = -1;
    size_t capacity_ = 0;  // bytes of buffer_
    Mat4 viewProjM_{1.f};
    Vec3 rightV_{1, 0, 0}, upV_{0, 1, 0};
    std::vector<Instance> lists_[kParticleMaterialCount];
};

}  // namespace pw::detail
