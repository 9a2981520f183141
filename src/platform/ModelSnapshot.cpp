/*
 * Holds one program-wide render function and forwards snapshot requests to it, returning nullopt
 * while none is installed.
 */
#include "platform/ModelSnapshot.h"

#include <utility>

namespace pw {

namespace {
ModelSnapshot::Renderer& Installed() {
    // Built on first use, so SetRenderer works however early it is called.
    static ModelSnapshot::Renderer r;
    return r;
}

}  // namespace

void ModelSnapshot::SetRenderer(Renderer renderer) { Installed() = std::move(renderer); }
bool ModelSnapshot::Available() { return bool(Installed()); }

std::optional<Image> ModelSnapshot::Render(SceneObject& root, const SnapshotDesc& desc) {
    if (!Installed()) return std::nullopt;
    return Installed()(root, desc);
}

}  // namespace pw
