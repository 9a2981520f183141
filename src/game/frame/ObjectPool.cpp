#include "game/frame/ObjectPool.h"

#include <vector>

namespace pw {

PW_COMPONENT(PooledCopy);

namespace {
// Parked copies per template, last parked taken first. Entries of a scene that is gone read as
// empty and are dropped as they are met.
struct Bin {
    Handle source;
    std::vector<Ref<SceneObject>> parked;
};
struct Pools {
    std::vector<Bin> bins;
    Ref<SceneObject> holder;  // the parent of parked copies in the current scene
};
Pools& P() {
    static Pools p;
    return p;
}

Bin* FindBin(Handle source) {
    for (Bin& b : P().bins)
        if (b.source == source) return &b;
    return nullptr;
}

Bin& BinFor(Handle source) {
    if (Bin* b = FindBin(source)) return *b;
    // A template of a scene that is gone leaves its bin to the next template.
    for (Bin& b : P().bins)
        if (!Resolve(b.source)) {
            b.source = source;
            b.parked.clear();
            return b;
        }
    P().bins.push_back({source, {}});
    return P().bins.back();
}

Transform& Holder(Scene& scene) {
    SceneObject* h = P().holder.Get();
    if (!h || &h->scene() != &scene) {
        h = scene.Create({.name = "ObjectPool"});
        P().holder = h;
    }
    return h->transform();
}
}  // namespace

SceneObject* ObjectPool::Take(Scene& scene, const SceneObject& tmpl, const InstantiateDesc& desc, bool* reused) {
    if (Bin* bin = FindBin(tmpl.handle())) {
        while (!bin->parked.empty()) {
            SceneObject* o = bin->parked.back().Get();
            bin->parked.pop_back();
            if (!o || &o->scene() != &scene) continue;
            Transform& t = o->transform();
            const Transform& src = tmpl.transform();
            t.SetParent(desc.parent, false);
            t.SetLocalPosition(src.localPosition());
            t.SetLocalRotation(src.localRotation());
            t.SetLocalScale(src.localScale());
            if (desc.position) t.SetPosition(*desc.position);
            if (desc.rotation) t.SetRotation(*desc.rotation);
            o->SetActive(tmpl.activeSelf() && desc.active);
            if (reused) *reused = true;
            return o;
        }
    }
    SceneObject* o = scene.Instantiate(tmpl, desc);
    o->AddComponent<PooledCopy>()->source = tmpl.handle();
    if (reused) *reused = false;
    return o;
}

namespace {
// Parks a copy made by Take (inactive, under the holder, handles renewed) and returns its mark;
// destroys anything else and returns nullptr.
PooledCopy* Park(SceneObject* o) {
    if (!o || !o->IsAlive()) return nullptr;
    PooledCopy* mark = o->GetComponent<PooledCopy>();
    if (!mark || !Resolve(mark->source)) {
        o->scene().Destroy(o);
        return nullptr;
    }
    Scene& scene = o->scene();
    o->SetActive(false);
    o->transform().SetParent(&Holder(scene), false);
    scene.RenewHandles(o);
    return mark;
}
}  // namespace

void ObjectPool::Give(SceneObject* o) {
    if (PooledCopy* mark = Park(o)) BinFor(mark->source).parked.push_back(o);
}

void ObjectPool::Hold(SceneObject* o) { Park(o); }

int ObjectPool::ParkedCount(const Scene& scene, const SceneObject& tmpl) {
    int n = 0;
    if (Bin* bin = FindBin(tmpl.handle()))
        for (const Ref<SceneObject>& r : bin->parked)
            if (SceneObject* o = r.Get(); o && &o->scene() == &scene) ++n;
    return n;
}

}  // namespace pw
