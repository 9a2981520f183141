// The render world: the engine system that lists the enabled mesh renderers and cameras, and the
// registration of the render components. The other systems of platform/Render.h each have a
// file: RenderBounds.cpp (bounds, frustum), RenderMeshes.cpp (built-in meshes, the mesh cache),
// RenderObj.cpp (the OBJ reader), RenderMaterials.cpp (materials and their library),
// MeshRenderer.cpp, Camera.cpp and ProceduralCharacter.cpp.
#include "platform/Render.h"

#include <algorithm>

namespace pw {

// ============================================================================================
// RenderWorld
PW_COMPONENT(MeshRenderer);
PW_COMPONENT(Camera);
PW_COMPONENT(ProceduralCharacter);
PW_ENGINE_SYSTEM(RenderWorld, 900);

// Null when there is no engine, which the components check before they list or remove themselves;
// one destroyed after the engine then has nothing to leave.
RenderWorld* RenderWorld::Current() {
    Engine* e = Engine::TryGet();
    return e ? &e->System<RenderWorld>() : nullptr;
}

// The slot stored in the renderer is its index in the list, and a negative slot means not listed.
// That makes a second Add harmless and lets Remove work without a search.
void RenderWorld::Add(MeshRenderer* r) {
    if (r->worldSlot_ >= 0) return;
    r->worldSlot_ = int(renderers_.size());
    renderers_.push_back(r);
}

void RenderWorld::RoomForRenderers(size_t live) {
    // Doubling, as renderers are made one at a time.
    if (renderers_.capacity() < live) renderers_.reserve(std::max(live, 2 * renderers_.capacity()));
}

// Removes in constant time by moving the last renderer into the gap, so the list has no fixed
// order. Removing A from A, B, C leaves C, B, and C's slot becomes 0. The check that the slot
// really holds this renderer protects the others from a stale index.
void RenderWorld::Remove(MeshRenderer* r) {
    const int slot = r->worldSlot_;
    if (slot < 0 || size_t(slot) >= renderers_.size() || renderers_[size_t(slot)] != r) return;
    renderers_[size_t(slot)] = renderers_.back();
    renderers_[size_t(slot)]->worldSlot_ = slot;
    renderers_.pop_back();
    // This must come last: when r is itself the last entry, the lines above have just written its
    // old slot back.
    r->worldSlot_ = -1;
}

void RenderWorld::Add(Camera* c) {
    if (c->listed_) return;
    c->listed_ = true;
    cameras_.push_back(c);
}

// Unlike renderers, cameras are erased in place, because Camera::main depends on their order.
void RenderWorld::Remove(Camera* c) {
    if (!c->listed_) return;
    c->listed_ = false;
    cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), c), cameras_.end());
}

}  // namespace pw
