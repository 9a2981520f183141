// The MeshRenderer component (platform/Render.h).
#include "platform/Render.h"

namespace pw {

// ============================================================================================
// MeshRenderer
namespace {
size_t gLiveRenderers = 0;  // every MeshRenderer in existence, of any engine (main thread)

// Both constructors come through here. The count goes up first, so the number handed to the world
// already includes the new renderer; with no current world only the count changes.
void NoteRendererMade() {
    ++gLiveRenderers;
    if (RenderWorld* w = RenderWorld::Current()) w->RoomForRenderers(gLiveRenderers);
}
}  // namespace

MeshRenderer::MeshRenderer() { NoteRendererMade(); }

// Copies the resolved state along with the authored fields, so a copy of a resolved renderer looks
// nothing up again. The mesh is shared, while the copy gets its own material list.
MeshRenderer::MeshRenderer(const MeshRenderer& o)
    : Component(o),
      mesh(o.mesh),
      materialNames(o.materialNames),
      colorOverride(o.colorOverride),
      emissionOverride(o.emissionOverride),
      castShadows(o.castShadows),
      mesh_(o.mesh_),
      meshResolved_(o.meshResolved_),
      materials_(o.materials_),
      materialsMade_(o.materialsMade_) {
    NoteRendererMade();
}

MeshRenderer::~MeshRenderer() {
    // The world must not keep a pointer to a dead renderer. OnDestroy may already have removed it,
    // so Remove has to accept a repeated call.
    OnDisable();
    --gLiveRenderers;
}

void MeshRenderer::Visit(Fields& f) {
    f("mesh", mesh);
    f("materials", materialNames);
    f("color", colorOverride);
    f("emission", emissionOverride);
    f("castShadows", castShadows);
    if (f.IsReading()) {
        // Re-read authored data replaces whatever was resolved from the old values.
        meshResolved_ = false;
        mesh_.reset();
        materialsMade_ = false;
        materials_.clear();
    }
}

void MeshRenderer::Awake() {
    sharedMesh();
    EnsureMaterials();
}

void MeshRenderer::OnEnable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Add(this);
}

void MeshRenderer::OnDisable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Remove(this);
}

void MeshRenderer::OnDestroy() { OnDisable(); }

const Mesh* MeshRenderer::sharedMesh() const {
    if (!meshResolved_) {
        // Set before the lookup, so a name that yields null is not looked up again on every call;
        // SetMesh or reading the fields again starts afresh.
        meshResolved_ = true;
        mesh_ = Meshes::Get(mesh);
    }
    return mesh_.get();
}

void MeshRenderer::SetMesh(std::string_view name) {
    mesh.assign(name);
    meshResolved_ = true;
    mesh_ = Meshes::Get(name);
}

void MeshRenderer::SetMesh(std::shared_ptr<const Mesh> m) {
    // The name is read before m is moved from below. A null mesh clears the name and still counts
    // as resolved.
    mesh = m ? m->name() : std::string();
    meshResolved_ = true;
    mesh_ = std::move(m);
}

void MeshRenderer::EnsureMaterials() const {
    if (materialsMade_) return;
    materialsMade_ = true;
    materials_.clear();
    materials_.reserve(materialNames.empty() ? 1 : materialNames.size());
    for (const std::string& n : materialNames) materials_.push_back(MaterialLibrary::Instantiate(n));
    // A renderer always has at least one material, so material() is always valid.
    if (materials_.empty()) materials_.push_back(MaterialLibrary::Instantiate("Default"));
    // A negative red means no override. Overrides reach the first material only: with three names,
    // the second and third keep their own colours.
    if (colorOverride.r >= 0) materials_.front().SetColor("_Color", colorOverride);
    if (emissionOverride.r >= 0) {
        materials_.front().SetColor("_EmissionColor", emissionOverride);
        materials_.front().EnableKeyword("_EMISSION");
    }
}

std::vector<Material>& MeshRenderer::materials() {
    EnsureMaterials();
    return materials_;
}

const std::vector<Material>& MeshRenderer::materials() const {
    EnsureMaterials();
    return materials_;
}

void MeshRenderer::SetMaterials(const std::vector<std::string>& assetNames) {
    materialNames = assetNames;
    // Forces a rebuild: changes made to the old instances are lost, and the overrides are applied
    // again to the new first material.
    materialsMade_ = false;
    EnsureMaterials();
}

const std::string& MeshRenderer::sharedMaterial() const {
    // Static, so the returned reference stays valid after the call.
    static const std::string kNone;
    return materialNames.empty() ? kNone : materialNames.front();
}

Bounds MeshRenderer::localBounds() const {
    const Mesh* m = sharedMesh();
    return m ? m->bounds() : Bounds{};
}

Bounds MeshRenderer::bounds() const {
    const Transform& t = gameObject().transform();
    // This call also fills mesh_, which the next line dereferences.
    if (!sharedMesh()) return {t.position(), Vec3(0.f)};
    return mesh_->bounds().Transformed(t.localToWorld());
}

}  // namespace pw
