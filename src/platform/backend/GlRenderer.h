#pragma once
// The GPU renderer: draws the RenderWorld's renderers as seen by a camera with OpenGL 3.3 core /
// OpenGL ES 3.0 (GLSL ES 3.00 shaders), into the bound framebuffer or a RenderTexture.
//
// A frame has a CPU half and a GPU half. Prepare culls the renderers against the camera, turns
// every (renderer, material) into an instance of a batch keyed by program, blend state, mesh and
// submesh, and sorts: opaque queues by batch, transparent queues (from 3000) back to front.
// Submit uploads the instances into one buffer and issues one instanced draw per batch (a run of
// equal keys), after a shadow-map pass of the opaque casters. So a factory of hundreds of boxes
// costs a few dozen draw calls. Steady state allocates nothing: the frame lists keep their
// capacity.
//
// Needs a current GL context for Init, Submit and the render textures; Prepare touches no GL.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Math.h"
#include "platform/RenderTexture.h"

namespace pw {

class Camera;
class RenderWorld;

struct RenderStats {
    int renderers = 0;  // drawn renderers that passed the view test
    int culled = 0;     // drawn renderers outside the view
    int instances = 0;  // mesh instances in the main pass (one per renderer and material)
    int batches = 0;    // instanced draws in the main pass
    int drawCalls = 0;  // every draw call of the frame (shadow pass, main pass, UI)
    int triangles = 0;  // main pass
    int shadowCasters = 0;
};

struct RenderSettings {
    bool shadows = true;                         // also off at quality level 0
    int shadowMapSize = 2048;                    // texels per side at quality level 2; half that at level 1
    float shadowDistance = 45.f;                 // scene units from the camera covered by the shadow map
    float shadowStrength = 0.82f;                // 0: no darkening, 1: shadowed areas get ambient only
    Color cutEdgeColor{1.f, 0.93f, 0.55f, 1.f};  // the bright cut of clipped parts
    float cutEdgeWidth = 0.04f;                  // scene units of glowing band under the cut
    float fogStart = 38.f;                       // scene units from the camera where surfaces start to fade
    float fogEnd = 95.f;                         // ... into the camera's background colour
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the programs and makes the shared buffers. Needs a current GL context.
    bool Init(std::string* error = nullptr);
    bool initialized() const;

    RenderSettings settings;

    // CPU half for one camera and a viewport of width × height pixels. No GL calls.
    void Prepare(const RenderWorld& world, const Camera& camera, int width, int height);
    // GPU half: draws what Prepare built into `target`, or into the framebuffer bound now. Clears
    // colour (to the camera's background) and depth first when `clear` is set.
    void Submit(RenderTexture* target = nullptr, bool clear = true);

    // Every enabled camera in increasing depth; the first clears. Returns false when there is no
    // camera (the target is then cleared to black).
    bool RenderFrame(const RenderWorld& world, int width, int height, RenderTexture* target = nullptr);

    // Waits until the GPU has finished everything submitted (benchmarks, timing).
    void Finish();

    // Figures of the last Prepare / Submit (cleared by Prepare).
    const RenderStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pw
