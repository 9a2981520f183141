#pragma once
// Pictures of a model: a subtree of the scene rendered alone into a small image with a
// transparent background, for icons made once (not per frame). A host with a GPU installs the
// renderer (SetRenderer, usually the backend's GlSnapshotRenderer); without one, as in a headless run,
// Render gives nothing and callers keep their authored images.
//
// The subtree is drawn by the scene's own renderer, so it must stand where nothing else is in
// view: callers build it far from everything (see SnapshotDesc::kStagingPoint) and take it down
// afterwards. Only meshes inside the camera's clip range around the model are drawn.
#include <functional>
#include <optional>

#include "platform/Image.h"
#include "platform/Math.h"

namespace pw {

class SceneObject;

struct SnapshotDesc {
    // A point of the world that no scene uses: far beyond the factory's floor, its lawn and the
    // fog's reach, and below the clipping height (100) that shows printed parts whole.
    static constexpr Vec3 kStagingPoint{0.f, 40.f, -4000.f};

    int size = 128;                    // pixels per side of the square image
    Vec3 viewEuler{26.f, -32.f, 0.f};  // camera rotation, degrees: looking down and from the right front
    float fieldOfView = 24.f;          // vertical, degrees: a long lens keeps the model undistorted
    float fill = 0.88f;                // share of the image that the model's larger side spans
};

class ModelSnapshot {
public:
    // Draws every mesh under `root` (active ones) and returns straight-alpha RGBA pixels.
    using Renderer = std::function<std::optional<Image>(SceneObject& root, const SnapshotDesc& desc)>;

    // Installed by the host once its GPU renderer works; an empty function removes it.
    static void SetRenderer(Renderer renderer);
    static bool Available();
    // Nothing when no renderer is installed, `root` has no mesh, or the GPU refused.
    static std::optional<Image> Render(SceneObject& root, const SnapshotDesc& desc = {});
};

}  // namespace pw
