#include "game/frame/ObjectPool.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Render.h"
#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(PooledCopy);

namespace {
// Parked copies per template, last parked taken first. Entries of a scene that is gone read as
// empty and are dropped as they are met.
struct Bin {
    Handle source;
    std::vector<Ref<SceneObject>> parked;
    int made = 0;  // copies Take made of this template (each is in use or parked)
};
// The most copies of each scene template (by name) a level of the scene has needed, for the
// next level to make them all at its start.
struct Peak {
    std::string name;
    int copies = 0;
};
struct Pools {
    std::vector<Bin> bins;
    Ref<SceneObject> holder;  // the parent of parked copies in the current scene
    // Peaks belong to the scene `keeper` lives in: it survives the scene's reloads and goes with
    // the scene, so the peaks of another (or a later) scene are never used.
    Ref<SceneObject> keeper;
    std::vector<Peak> peaks;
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
            b.made = 0;
            return b;
        }
    P().bins.push_back({source, {}});
    return P().bins.back();
}

// How many copies could be parked under the holder at once: the copies made of this scene's
// templates (plus a few for objects held, not parked).
size_t ParkableCopies(const Scene& scene) {
    size_t n = 8;
    for (const Bin& b : P().bins)
        if (const auto* t = static_cast<const SceneObject*>(Resolve(b.source)); t && &t->scene() == &scene)
            n += size_t(b.made);
    return n;
}

// Grows the holder's room (by doubling, as copies are made one at a time) to what may be parked.
void RoomToPark(Transform& holder, const Scene& scene) {
    const size_t want = ParkableCopies(scene), room = holder.children().capacity();
    if (room < want) holder.ReserveChildren(std::max(want, 2 * room));
}

Transform& Holder(Scene& scene) {
    SceneObject* h = P().holder.Get();
    if (!h || &h->scene() != &scene) {
        h = scene.Create({.name = "ObjectPool"});
        P().holder = h;
        RoomToPark(h->transform(), scene);
    }
    return h->transform();
}

bool KeptFor(const Scene& scene) {
    const SceneObject* k = P().keeper.Get();
    return k && &k->scene() == &scene;
}

// Remembers that a level needed `copies` copies of the scene template `tmpl` at once.
void NotePeak(Scene& scene, const SceneObject& tmpl, int copies) {
    if (scene.FindTemplate(tmpl.name) != &tmpl) return;  // only templates have a next level's twin
    if (!KeptFor(scene)) {
        P().peaks.clear();
        SceneObject* k = scene.Create({.name = "ObjectPoolPeaks", .active = false});
        k->dontDestroyOnLoad = true;
        P().keeper = k;
    }
    for (Peak& p : P().peaks)
        if (p.name == tmpl.name) {
            p.copies = std::max(p.copies, copies);
            return;
        }
    P().peaks.push_back({tmpl.name, copies});
}

// A copied string has room for its text only: the copy's images get the room for sprite names
// their template's were given, so that the names play gives them fit (same shape, same order).
void KeepSpriteRoom(const SceneObject& tmpl, SceneObject& copy) {
    static std::vector<UiImage*> from, to;
    from.clear();
    to.clear();
    tmpl.GetComponentsInChildren(from, true);
    copy.GetComponentsInChildren(to, true);
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) to[i]->sprite.reserve(from[i]->sprite.capacity());
}

// A new copy of `tmpl` marked as the pool's; returns it with the count of copies made so far.
SceneObject* NewCopy(Scene& scene, const SceneObject& tmpl, const InstantiateDesc& desc, int* made) {
    SceneObject* o = scene.Instantiate(tmpl, desc);
    KeepSpriteRoom(tmpl, *o);
    o->AddComponent<PooledCopy>()->source = tmpl.handle();
    Bin& bin = BinFor(tmpl.handle());
    *made = ++bin.made;
    // Room to park every copy made, in the bin and under the holder, as each is made.
    if (bin.parked.capacity() < size_t(bin.made))
        bin.parked.reserve(std::max(size_t(bin.made), 2 * bin.parked.capacity()));
    if (SceneObject* h = P().holder.Get(); h && &h->scene() == &scene) RoomToPark(h->transform(), scene);
    return o;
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
    int made = 0;
    SceneObject* o = NewCopy(scene, tmpl, desc, &made);
    NotePeak(scene, tmpl, made);
    if (reused) *reused = false;
    return o;
}

namespace {
// Makes and parks copies of `tmpl` until the pool has made `want` of them.
void MakeUpTo(Scene& scene, const SceneObject& tmpl, int want, std::vector<MeshRenderer*>& renderers) {
    for (int made = BinFor(tmpl.handle()).made; made < want;) {
        SceneObject* o = NewCopy(scene, tmpl, {.parent = &Holder(scene), .active = false}, &made);
        // The material instances its renderers' Awake would make when the copy is first taken.
        renderers.clear();
        o->GetComponentsInChildren(renderers, true);
        for (MeshRenderer* r : renderers) r->materials();
        ObjectPool::Give(o);
    }
}
}  // namespace

void ObjectPool::Prewarm(Scene& scene, std::span<const Want> wants) {
    if (!KeptFor(scene)) return;
    std::vector<MeshRenderer*> renderers;
    for (size_t i = 0; i < P().peaks.size(); ++i)
        if (SceneObject* tmpl = scene.FindTemplate(P().peaks[i].name))
            MakeUpTo(scene, *tmpl, P().peaks[i].copies, renderers);
    for (const Want& w : wants) Stock(scene, w);
}

void ObjectPool::Stock(Scene& scene, const Want& want) {
    if (!want.tmpl || &want.tmpl->scene() != &scene) return;
    std::vector<MeshRenderer*> renderers;
    MakeUpTo(scene, *want.tmpl, want.copies, renderers);
}

void ObjectPool::MakeMaterials(SceneObject& root) {
    std::vector<MeshRenderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    for (MeshRenderer* r : renderers) r->materials();
}

int ObjectPool::Peak(const Scene& scene, std::string_view name) {
    if (!KeptFor(scene)) return 0;
    for (const auto& p : P().peaks)
        if (p.name == name) return p.copies;
    return 0;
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
