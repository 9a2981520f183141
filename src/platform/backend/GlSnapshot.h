#pragma once
// The GPU side of model pictures (platform/ModelSnapshot.h).
#include "platform/ModelSnapshot.h"

namespace pw {

class GlRenderer;

// A snapshot renderer over the GPU renderer (which must outlive it): a camera of its own framed
// on the model's bounds, drawn at twice the size into a render texture and filtered down, so
// the edges are smooth. Leaves a render texture bound as the draw target; hosts bind their own
// framebuffer before each frame.
ModelSnapshot::Renderer GlSnapshotRenderer(GlRenderer& renderer);

}  // namespace pw
