/*
 * Runs a tree of scene objects: it creates them, copies them, switches their components on and
 * off, calls their hooks and takes them apart. UpdateActivity works out whether an object is
 * active; on a change it wakes or stops its components, which then join or leave the per-phase
 * lists and the start queue. RunStarts empties that queue, and RunPhase skips a component until
 * its Start has been called. Destroy only marks and queues, so pointers last until FlushDestroyed
 * runs the final hooks and frees the memory. Lists that may be walked while hooks run get null
 * holes instead of shifting, and FlushDestroyed closes the holes in the type and phase lists.
 */
#include "platform/Scene.h"

#include <algorithm>
#include <unordered_map>

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/detail/RemapVisitor.h"

// Sections: component types and named methods; Transform; Component and SceneObject; Scene
// (creating and attaching, the type index, start and live lists, activity, lookups), copies
// (Instantiate and its handle map), renewed handles and destruction (deferred, then flushed),
// the phases (RunStarts, RunPhase) and reloading.

namespace pw {

namespace {
// Removes `item` from `list`, searching from the back: teardown removes the last child or root
// first, so this is O(1) there.
template <class T>
void EraseFromBack(std::vector<T*>& list, const T* item) {
    // The decrement inside the test lets the unsigned index reach 0 without wrapping; an empty
    // list skips the loop.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == item) {
            // A shifting erase, not a swap, because sibling order is visible through
            // GetSiblingIndex. An item that is not in the list leaves it unchanged.
            list.erase(list.begin() + std::ptrdiff_t(i));
            return;
        }
}
}  // namespace

// ============================================================================================
// Component types and named methods
namespace {
// A function-local static is built on first use, so registrations made during static
// initialisation find a ready table whichever source file runs first. MethodTable relies on the
// same rule.
std::vector<ComponentTypeInfo>& TypeTable() {
    static std::vector<ComponentTypeInfo> t;
    return t;
}
struct MethodEntry {
    int typeId;
    std::string name;
    Methods::Invoker invoke;
};
std::vector<MethodEntry>& MethodTable() {
    static std::vector<MethodEntry> t;
    return t;
}
}  // namespace

// Reserves an id, which is the entry's index in the table, before the full description is known.
// Until Complete supplies a create function, Find skips the entry.
int ComponentTypes::RegisterAnonymous(const char* mangled, bool (*isA)(const Component*)) {
    auto& t = TypeTable();
    ComponentTypeInfo info;
    info.name = mangled;
    info.id = int(t.size());
    info.isA = isA;
    t.push_back(std::move(info));
    return int(t.size()) - 1;
}

// Fills in an entry reserved by RegisterAnonymous. The id and the isA test keep their earlier
// values; those in `info` are ignored. `id` is not range-checked, so it must come from a
// registration.
void ComponentTypes::Complete(int id, ComponentTypeInfo info) {
    auto& slot = TypeTable()[size_t(id)];
    slot.name = std::move(info.name);
    slot.create = info.create;
    slot.clone = info.clone;
    slot.phases = info.phases;
}

int ComponentTypes::Register(ComponentTypeInfo info) {
    auto& t = TypeTable();
    info.id = int(t.size());
    t.push_back(std::move(info));
    return int(t.size()) - 1;
}

// The pointer refers into the table's vector, so a later registration may move the entry; don't
// keep it across one. A negative or too large id gives nullptr.
const ComponentTypeInfo* ComponentTypes::Get(int id) {
    auto& t = TypeTable();
    return id >= 0 && size_t(id) < t.size() ? &t[size_t(id)] : nullptr;
}

const ComponentTypeInfo* ComponentTypes::Find(std::string_view name) {
    for (auto& i : TypeTable())
        if (i.create && i.name == name) return &i;
    return nullptr;
}

int ComponentTypes::Count() { return int(TypeTable().size()); }

void Methods::Register(int typeId, const char* name, Invoker invoke) {
    MethodTable().push_back({typeId, name, invoke});
}

// The cheap name test comes first, then isA decides whether the component fits the type the method
// was registered for. That type need not be the component's own typeId_. If several entries fit,
// the earliest registered wins.
Methods::Invoker Methods::Find(const Component* c, std::string_view name) {
    for (auto& m : MethodTable()) {
        if (m.name != name) continue;
        const ComponentTypeInfo* info = ComponentTypes::Get(m.typeId);
        if (info && info->isA && info->isA(c)) return m.invoke;
    }
    return nullptr;
}

// Calls the method on the first living component that has it, and on no other. False means the
// target is gone, no method is named, or no component offers it.
bool Binding::Invoke() const {
    SceneObject* t = target.Get();
    if (!t || call.empty()) return false;
    for (auto& c : t->components()) {
        if (!c->IsAlive()) continue;
        if (auto inv = Methods::Find(c.get(), call)) {
            inv(c.get(), *this);
            // Returning at once also matters for the loop: the invoked method may add components,
            // which can move the vector being walked.
            return true;
        }
    }
    return false;
}

// ============================================================================================
// Transform
void Transform::MarkDirty() {
    if (dirty_) return;  // a dirty node's whole subtree is already dirty
    dirty_ = true;
    if (watcher_) watcher_->TransformChanged(*this);
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    dirty_ = false;  // force the walk: children may be clean
    MarkDirty();
}
void Transform::SetLocalRotation(Quat q) {
    // Normalised here so that products of rotations down the hierarchy stay rotations without
    // scaling.
    localRotation_ = glm::normalize(q);
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalScale(Vec3 s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}

// Rebuilds the matrix on demand, as parent world * translate * rotate * scale, so scale applies
// first. The recursion cleans dirty ancestors on the way. version_ goes up once per rebuild, not
// once per setter: three moves before one read add 1.
const Mat4& Transform::localToWorld() const {
    if (dirty_) {
        Mat4 local = glm::translate(Mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                     glm::scale(Mat4(1.f), localScale_);
        world_ = parent_ ? parent_->localToWorld() * local : local;
        dirty_ = false;
        ++version_;
    }
    return world_;
}

uint32_t Transform::version() const {
    // Brings the matrix up to date first, otherwise a pending change would not yet show in the
    // number.
    localToWorld();
    return version_;
}

Mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }
Vec3 Transform::TransformPoint(Vec3 p) const { return Vec3(localToWorld() * Vec4(p, 1.f)); }
Vec3 Transform::InverseTransformPoint(Vec3 p) const { return Vec3(worldToLocal() * Vec4(p, 1.f)); }

Vec3 Transform::position() const { return Vec3(localToWorld()[3]); }

// Takes a world position and stores it in the parent's space, since only local values are kept.
void Transform::SetPosition(Vec3 p) {
    if (parent_)
        SetLocalPosition(Vec3(parent_->worldToLocal() * Vec4(p, 1.f)));
    else
        SetLocalPosition(p);
}

// Multiplies the local rotations from the root down instead of extracting them from the matrix,
// where scale would be mixed in.
Quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::SetRotation(Quat q) {
    if (parent_)
        SetLocalRotation(glm::inverse(parent_->rotation()) * q);
    else
        SetLocalRotation(q);
}

// The product of the local scales axis by axis. It ignores rotations between the levels, so under
// a rotated, unevenly scaled parent it is only an approximation.
Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::LookAt(Vec3 worldPoint, Vec3 worldUp) {
    Vec3 dir = worldPoint - position();
    // The squared length is compared, so a target closer than about 1e-6 units leaves the rotation
    // alone; normalising a zero vector would give NaN.
    if (glm::dot(dir, dir) < 1e-12f) return;
    dir = glm::normalize(dir);
    Vec3 up = worldUp;
    // A direction nearly parallel to `up` leaves the roll undefined. Looking along (0, 1, 0) with
    // that same vector as up gives a dot product of 1, so the z axis takes over as up.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = Vec3(0, 0, 1);
    SetRotation(glm::quatLookAtLH(dir, up));
}

// The walk starts at this node, so a transform counts as a child of itself. SetParent needs that
// to refuse parenting a node to itself.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

// Takes the node out of the list that holds it, the parent's children or the scene's roots. The
// caller must then put it into another list or destroy it.
void Transform::DetachFromParent() {
    if (parent_) {
        EraseFromBack(parent_->children_, this);
        parent_ = nullptr;
    } else {
        owner_->scene().RemoveRoot(this);
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    // The world pose must be read before detaching, while the old parent chain still defines it.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    DetachFromParent();
    parent_ = parent;
    if (parent)
        parent->children_.push_back(this);
    else
        owner_->scene().AddRoot(this);
    // Cleared so that MarkDirty walks the subtree even if this node was already dirty; the new
    // parent changes the world matrix of the whole subtree.
    dirty_ = false;
    MarkDirty();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        const Vec3 ps = parent ? parent->lossyScale() : Vec3(1.f);
        // Dividing by the parent's scale restores the world scale: world 2 under a parent of 4
        // gives local 0.5. On an axis where the parent's scale is 0 nothing can restore it, so the
        // world value is stored and the division avoided.
        SetLocalScale(
            Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
    }
    // Done last, so hooks that run because the new parent is active or inactive see the final
    // place and pose.
    owner_->scene().UpdateActivity(owner_, false);
}

int Transform::GetSiblingIndex() const {
    const auto& sib = parent_ ? parent_->children_ : owner_->scene().roots_;
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// The index counts positions after this node has been taken out. With three siblings, 10 is
// clamped to 2, which is the end, and a negative index means the front.
void Transform::SetSiblingIndex(int index) {
    auto& sib = parent_ ? parent_->children_ : owner_->scene().roots_;
    auto it = std::find(sib.begin(), sib.end(), this);
    if (it == sib.end()) return;
    sib.erase(it);
    index = std::clamp(index, 0, int(sib.size()));
    sib.insert(sib.begin() + index, this);
}

// Follows names separated by slashes, one level of children per part. It takes the first living
// match at each level and does not go back to try a namesake. Inactive children are found too; an
// empty path returns this node, and a missing part gives nullptr.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_->name == part && c->owner_->IsAlive()) {
                next = c;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

// ============================================================================================
// Component and SceneObject
Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }
Scene& Component::scene() const { return owner_->scene(); }

const char* Component::typeName() const {
    const ComponentTypeInfo* info = ComponentTypes::Get(typeId_);
    return info ? info->name.c_str() : "?";
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy() && IsAlive(); }

// Only an awoken component on an active object reacts at once. Otherwise the flag is just stored,
// and Activate or AttachComponent reads it later.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!IsAlive() || !owner_ || !owner_->activeInHierarchy() || !awoken_) return;
    if (enabled && !live_)
        owner_->scene().ComponentBecameLive(this);
    else if (!enabled && live_)
        owner_->scene().ComponentLeftLive(this);
}

SequenceHandle Component::StartSequence(Task task) { return CurrentSequences().Start(this, std::move(task)); }
void Component::StopSequence(SequenceHandle h) { CurrentSequences().Stop(h); }
void Component::StopAllSequences() { CurrentSequences().StopAll(this); }

// Makes Start run once more. A live component is queued now, others when ComponentBecameLive sees
// started_ cleared. Until then RunPhase leaves the component out.
void Component::RestartWhenEnabled() {
    started_ = false;
    if (live_ && IsAlive()) owner_->scene().QueueStart(this);
}

// Changes only the object's own flag; whether it really becomes active also depends on its
// parents, which UpdateActivity checks.
void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    scene_->UpdateActivity(this, false);
}

// On an active object, Awake and OnEnable have already run when this returns, while Start waits
// for RunStarts. During loading no hook runs here; Activate catches up later.
Component* SceneObject::AddComponentOfType(int typeId) {
    const ComponentTypeInfo* info = ComponentTypes::Get(typeId);
    PW_ASSERT(info && info->create && "AddComponent of an abstract or unregistered type");
    if (!info || !info->create) return nullptr;
    Component* c = info->create();
    scene_->AttachComponent(this, c, typeId, !scene_->loading_);
    return c;
}

SceneObject::~SceneObject() = default;

// ============================================================================================
// Scene
Scene::Scene() {
    for (auto& l : phaseLists_) l.reserve(256);
    pendingStart_.reserve(256);
    destroyQueue_.reserve(64);
    componentDestroyQueue_.reserve(64);
}

// Clearing in the destructor's body lets OnDisable and OnDestroy run while the scene's lists still
// exist.
Scene::~Scene() { Clear(); }

void Scene::AddRoot(Transform* t) { roots_.push_back(t); }
void Scene::RemoveRoot(Transform* t) { EraseFromBack(roots_, t); }

SceneObject* Scene::NewObject(const std::string& name, const std::string& tag, int layer, bool active) {
    auto* o = new SceneObject(this);
    o->name = name;
    o->tag = tag;
    o->layer = layer;
    o->activeSelf_ = active;
    // The object's own position in objects_, which lets DestroyNow remove it without a search.
    o->index_ = objects_.size();
    objects_.emplace_back(o);
    return o;
}

SceneObject* Scene::Create(const ObjectDesc& d) {
    SceneObject* o = NewObject(d.name, d.tag, d.layer, d.active);
    Transform& t = o->transform_;
    t.localPosition_ = d.localPosition;
    t.localRotation_ = QuatFromEuler(d.localEulerAngles);
    t.localScale_ = d.localScale;
    if (d.parent) {
        t.parent_ = d.parent;
        d.parent->children_.push_back(&t);
        // The template mark passes down from the parent, and UpdateActivity keeps marked objects
        // inactive, so their components get no Awake here.
        o->isTemplate_ = d.parent->owner_->isTemplate_;
    } else {
        AddRoot(&t);
    }
    UpdateActivity(o, false);
    return o;
}

void Scene::AttachComponent(SceneObject* o, Component* c, int typeId, bool runHooks) {
    // Owner and type are set and the component indexed before Awake, because Awake may already use
    // its transform, its scene or a lookup by type.
    c->owner_ = o;
    c->typeId_ = typeId;
    o->components_.emplace_back(c);
    IndexComponent(c);
    if (!runHooks || !o->activeInHierarchy_) return;
    c->awoken_ = true;
    c->Awake();
    // Awake may have destroyed or disabled the component or switched off its object. It may also
    // have made it live through SetEnabled, and the live_ test prevents a second OnEnable.
    if (c->IsAlive() && c->enabled_ && !c->live_ && o->activeInHierarchy_) ComponentBecameLive(c);
}

void Scene::IndexComponent(Component* c) {
    // Types can be registered after the scene was made, so the index grows to the current count
    // when needed.
    if (byType_.size() < size_t(ComponentTypes::Count())) byType_.resize(size_t(ComponentTypes::Count()));
    auto& list = byType_[size_t(c->typeId_)];
    c->typeSlot_ = int32_t(list.size());
    list.push_back(c);
}

// Leaves a hole instead of shifting, so the slots stored in the other components stay right until
// CompactTypeIndex. The slot of -1 makes a second call harmless.
void Scene::UnindexComponent(Component* c) {
    if (c->typeSlot_ < 0) return;
    const size_t type = size_t(c->typeId_);
    auto& list = byType_[type];
    if (size_t(c->typeSlot_) < list.size() && list[size_t(c->typeSlot_)] == c) {
        list[size_t(c->typeSlot_)] = nullptr;
        if (byTypeDirty_.size() < byType_.size()) byTypeDirty_.resize(byType_.size());
        byTypeDirty_[type] = true;
    }
    c->typeSlot_ = -1;
}

// Closes the holes and keeps the order: [a, null, b] becomes [a, b], and b's slot goes from 2 to
// 1. Types without removals are skipped.
void Scene::CompactTypeIndex() {
    for (size_t t = 0; t < byTypeDirty_.size(); ++t) {
        if (!byTypeDirty_[t]) continue;
        auto& list = byType_[t];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r]) continue;
            list[r]->typeSlot_ = int32_t(w);
            list[w++] = list[r];
        }
        list.resize(w);
        byTypeDirty_[t] = false;
    }
}

// startQueued_ keeps a component from being queued twice, for instance when it is disabled and
// enabled again before its Start.
void Scene::QueueStart(Component* c) {
    if (c->started_ || c->startQueued_) return;
    c->startQueued_ = true;
    c->startSlot_ = int32_t(pendingStart_.size());
    pendingStart_.push_back(c);
}

// Called just before a component is deleted, so that RunStarts finds null and not a dangling
// pointer. The entry is not erased, because RunStarts may be walking the queue by index.
void Scene::UnqueueStart(Component* c) {
    if (!c->startQueued_) return;
    const size_t slot = size_t(c->startSlot_);
    if (c->startSlot_ >= 0 && slot < pendingStart_.size() && pendingStart_[slot] == c) pendingStart_[slot] = nullptr;
    c->startSlot_ = -1;
}

void Scene::ComponentBecameLive(Component* c) {
    c->live_ = true;
    const ComponentTypeInfo* info = ComponentTypes::Get(c->typeId_);
    const uint8_t phases = info ? info->phases : 0;
    // Bit p of the mask puts the component on list p: 0 Update, 1 FixedUpdate, 2 LateUpdate. A
    // mask of 5 joins lists 0 and 2.
    for (int p = 0; p < 3; ++p) {
        if (phases & (1 << p)) {
            c->phaseSlot_[p] = int32_t(phaseLists_[size_t(p)].size());
            phaseLists_[size_t(p)].push_back(c);
        }
    }
    if (!c->started_) QueueStart(c);
    // Last, because OnEnable may disable the component again, and ComponentLeftLive then needs
    // live_ and the slots in place.
    c->OnEnable();
}

// Nulls the phase entries so that a RunPhase in progress keeps its index; FlushDestroyed compacts
// the lists later. A pending Start stays queued, and RunStarts drops it if the component is still
// not live.
void Scene::ComponentLeftLive(Component* c) {
    c->live_ = false;
    for (int p = 0; p < 3; ++p) {
        if (c->phaseSlot_[p] >= 0) {
            phaseLists_[size_t(p)][size_t(c->phaseSlot_[p])] = nullptr;
            phaseDirty_[size_t(p)] = true;
            c->phaseSlot_[p] = -1;
        }
    }
    c->OnDisable();
}

void Scene::Activate(SceneObject* o) {
    // Components added by an Awake land at the back of the list and are awoken by AttachComponent.
    for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (!c->IsAlive()) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
            // Awake may have switched the object off or destroyed it. The remaining components
            // then must not wake; they keep awoken_ false and get their turn at the next
            // activation.
            if (!o->activeInHierarchy_ || !o->IsAlive()) return;
        }
        if (c->IsAlive() && c->enabled_ && !c->live_) ComponentBecameLive(c);
        if (!o->activeInHierarchy_ || !o->IsAlive()) return;
    }
}

// There is no test for IsAlive: a component already marked for destruction but still live gets its
// OnDisable here, and live_ keeps it from getting another at the flush.
void Scene::Deactivate(SceneObject* o) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (c->live_) ComponentLeftLive(c);
    }
}

// An object is active when its own flag is set, nothing holds it back (template, queued
// destruction, loading) and its parent is active. With an unchanged result the walk ends, since
// the children depend only on it. Components of a parent therefore get their hooks before those of
// its children.
void Scene::UpdateActivity(SceneObject* o, bool) {
    const Transform* p = o->transform_.parent_;
    const bool now = o->activeSelf_ && !o->isTemplate_ && !o->destroyQueued_ && !loading_ &&
                     (p ? p->owner_->activeInHierarchy_ : true);
    if (now == o->activeInHierarchy_) return;
    o->activeInHierarchy_ = now;
    if (now)
        Activate(o);
    else
        Deactivate(o);
    // The hooks may have changed the object again; the children follow its state as it is now.
    for (size_t i = 0; i < o->transform_.children_.size(); ++i)
        UpdateActivity(o->transform_.children_[i]->owner_, false);
}

// Tries the exact type first, then other types that isA accepts, in order of their ids. Components
// that are dead or on inactive objects are passed over; an unknown id gives nullptr.
Component* Scene::FindFirstOfType(int typeId) {
    if (size_t(typeId) < byType_.size()) {
        for (Component* c : byType_[size_t(typeId)])
            if (c && c->IsAlive() && c->owner_->activeInHierarchy_) return c;
    }
    const ComponentTypeInfo* want = ComponentTypes::Get(typeId);
    if (!want || !want->isA) return nullptr;
    for (size_t t = 0; t < byType_.size(); ++t) {
        if (int(t) == typeId) continue;
        const Component* first = nullptr;
        for (Component* c : byType_[t])
            if (c) {
                first = c;
                break;
            }
        // Components in one list share a type id, so testing one of them answers for the whole
        // list.
        if (!first || !want->isA(first)) continue;
        for (Component* c : byType_[t])
            if (c && c->IsAlive() && c->owner_->activeInHierarchy_) return c;
    }
    return nullptr;
}

// A linear search that sees only active objects. Among namesakes the winner may change after a
// destruction, because DestroyNow reorders objects_.
SceneObject* Scene::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name == name && o->activeInHierarchy_ && o->IsAlive()) return o.get();
    return nullptr;
}

// Looks only at direct children of the templates root and does not ask for activity, since
// templates are kept inactive.
SceneObject* Scene::FindTemplate(std::string_view name) const {
    if (!templatesRoot_) return nullptr;
    for (Transform* t : templatesRoot_->transform_.children_)
        if (t->owner_->name == name) return t->owner_;
    return nullptr;
}

// ============================================================================================
// Copies: Instantiate and its handle map

SceneObject* Scene::NewObjectLike(const SceneObject& src, Transform* parent) {
    SceneObject* o = NewObject(src.name, src.tag, src.layer, src.activeSelf_);
    o->transform_.localPosition_ = src.transform_.localPosition_;
    o->transform_.localRotation_ = src.transform_.localRotation_;
    o->transform_.localScale_ = src.transform_.localScale_;
    o->transform_.children_.reserve(src.transform_.children_.capacity());
    // One buffer for the components, with room for one added to the copy (the pool's mark).
    o->components_.reserve(src.components_.size() + 1);
    if (parent) {
        o->transform_.parent_ = parent;
        parent->children_.push_back(&o->transform_);
    }
    return o;
}

// Copies the whole subtree, redirects handles, places the copy and only then activates it, so
// Awake sees a finished object. Dead components and children are left out.
SceneObject* Scene::Instantiate(const SceneObject& original, const InstantiateDesc& desc) {
    auto& map = cloneMap_;
    auto& made = cloneMade_;
    map.clear();
    made.clear();
    // Build the copy detached and inactive; it comes alive once it sits where it belongs.
    auto cloneRec = [&](auto& self, const SceneObject& src, Transform* parent) -> SceneObject* {
        SceneObject* o = NewObjectLike(src, parent);
        // Pairs each original's handle with its copy's, for the remapping below.
        map.emplace_back(src.handle(), o->handle());
        for (auto& sc : src.components_) {
            if (!sc->IsAlive()) continue;
            const ComponentTypeInfo* info = ComponentTypes::Get(sc->typeId_);
            PW_ASSERT(info && info->clone && "component type cannot be copied");
            if (!info || !info->clone) continue;
            Component* c = info->clone(*sc);
            map.emplace_back(sc->handle(), c->handle());
            c->owner_ = o;
            c->typeId_ = sc->typeId_;
            o->components_.emplace_back(c);
            IndexComponent(c);
            made.push_back(c);
        }
        for (Transform* ch : src.transform_.children_)
            if (ch->owner_->IsAlive()) self(self, *ch->owner_, &o->transform_);
        return o;
    };
    const bool wasLoading = loading_;
    loading_ = true;  // keeps the copy inactive while it is assembled
    SceneObject* root = cloneRec(cloneRec, original, nullptr);
    // Remapping waits for the whole subtree, because a component may refer to one that is copied
    // after it.
    detail::RemapVisitor remap(map);
    for (Component* c : made) c->Visit(remap);
    loading_ = wasLoading;
    // `active` can only switch the copy off; when true, the original's own flag stands, so a copy
    // of an inactive object stays inactive.
    if (!desc.active) root->activeSelf_ = false;
    Transform& t = root->transform_;
    if (desc.parent) {
        t.parent_ = desc.parent;
        desc.parent->children_.push_back(&t);
    } else {
        AddRoot(&t);
    }
    t.dirty_ = false;
    t.MarkDirty();
    // Position and rotation are world values, so the parent must be linked before they are
    // converted.
    if (desc.position) t.SetPosition(*desc.position);
    if (desc.rotation) t.SetRotation(*desc.rotation);
    // The hooks may call Instantiate themselves and overwrite the shared map and list, which are
    // no longer needed at this point.
    if (!loading_) UpdateActivity(root, false);
    return root;
}

// ============================================================================================
// Renewing handles (recycled objects) and destruction (deferred, flushed at the end of a frame)
void Scene::RenewHandles(SceneObject* object) {
    if (!object || !object->IsAlive()) return;
    renewMap_.clear();
    renewMade_.clear();
    auto renew = [this](auto& self, SceneObject* o) -> void {
        if (!o || !o->IsAlive()) return;
        for (auto& c : o->components_) {
            if (!c->IsAlive()) continue;
            // The old handle must be read before Renew, as the map needs both.
            const Handle old = c->handle();
            c->Renew();
            renewMap_.emplace_back(old, c->handle());
            renewMade_.push_back(c.get());
        }
        const Handle old = o->handle();
        o->Renew();
        renewMap_.emplace_back(old, o->handle());
        for (Transform* ch : o->transform_.children_) self(self, ch->owner_);
    };
    renew(renew, object);
    detail::RemapVisitor remap(renewMap_);
    for (Component* c : renewMade_) c->Visit(remap);
}

// Marks the whole subtree dead at once, but frees nothing and calls no OnDisable or OnDestroy;
// those wait for DestroyNow. destroyQueued_ also keeps UpdateActivity from waking the object
// again.
void Scene::MarkDestroyed(SceneObject* o) {
    o->destroyQueued_ = true;
    for (auto& c : o->components_) {
        c->Invalidate();
        c->OnMarkedDead();
    }
    o->Invalidate();
    for (Transform* ch : o->transform_.children_) MarkDestroyed(ch->owner_);
}

// Only the top object is queued, since DestroyNow takes its descendants along. Null and repeated
// calls do nothing.
void Scene::Destroy(SceneObject* o) {
    if (!o || !o->IsAlive()) return;
    MarkDestroyed(o);
    o->destroySlot_ = int64_t(destroyQueue_.size());
    destroyQueue_.push_back(o);
}

void Scene::Destroy(Component* c) {
    if (!c || !c->IsAlive()) return;
    c->Invalidate();
    c->OnMarkedDead();
    componentDestroyQueue_.push_back(c);
}

void Scene::DestroyNow(SceneObject* o) {
    // Children first, so each component's OnDisable/OnDestroy still sees its parents.
    while (!o->transform_.children_.empty()) DestroyNow(o->transform_.children_.back()->owner_);
    for (auto& up : o->components_) {
        Component* c = up.get();
        if (c->live_) ComponentLeftLive(c);
        // A component that never had its Awake gets no OnDestroy either.
        if (c->awoken_) c->OnDestroy();
    }
    // A second pass, so that the hooks above still find sibling components indexed, and sequences
    // or starts those hooks set off are cancelled as well.
    for (auto& up : o->components_) {
        Component* c = up.get();
        CurrentSequences().StopAll(c);
        UnindexComponent(c);
        UnqueueStart(c);
    }
    o->activeInHierarchy_ = false;
    o->transform_.DetachFromParent();
    // A descendant queued on its own before its parent goes with the parent: its queue entry
    // must not outlive it. The queue only grows and shrinks at its back, so the slot stays valid.
    if (o->destroySlot_ >= 0) {
        const size_t slot = size_t(o->destroySlot_);
        if (slot < destroyQueue_.size() && destroyQueue_[slot] == o) destroyQueue_[slot] = nullptr;
        o->destroySlot_ = -1;
    }
    // Swap-remove keeps removal O(1); creation order matters only for the per-type lists.
    const size_t i = o->index_;
    // The holder keeps the object alive until the function returns, when objects_ is consistent
    // again. Removing index 1 of 5 moves the object at 4 into slot 1 and corrects its index_.
    std::unique_ptr<SceneObject> holder = std::move(objects_[i]);
    if (i + 1 != objects_.size()) {
        objects_[i] = std::move(objects_.back());
        objects_[i]->index_ = i;
    }
    objects_.pop_back();
}

// Repeats until both queues are empty, because hooks may destroy more. Components are drained
// before each object, so a queued component's owner still exists when it is read.
void Scene::FlushDestroyed() {
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        while (!componentDestroyQueue_.empty()) {
            Component* c = componentDestroyQueue_.back();
            componentDestroyQueue_.pop_back();
            SceneObject* o = c->owner_;
            if (o->destroyQueued_) continue;  // goes with its object
            if (c->live_) ComponentLeftLive(c);
            if (c->awoken_) c->OnDestroy();
            CurrentSequences().StopAll(c);
            UnindexComponent(c);
            UnqueueStart(c);
            auto it =
                std::find_if(o->components_.begin(), o->components_.end(), [c](auto& up) { return up.get() == c; });
            if (it != o->components_.end()) o->components_.erase(it);
        }
        if (!destroyQueue_.empty()) {
            SceneObject* o = destroyQueue_.back();
            destroyQueue_.pop_back();
            // Null means the object already went with its parent.
            if (o) {
                o->destroySlot_ = -1;
                DestroyNow(o);
            }
        }
    }
    CompactTypeIndex();
    for (int p = 0; p < 3; ++p) {
        // While a phase is running, moving entries would make its index skip components. The list
        // stays marked dirty, and a later flush compacts it.
        if (!phaseDirty_[size_t(p)] || phaseDepth_ > 0) continue;
        auto& list = phaseLists_[size_t(p)];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r]) continue;
            list[r]->phaseSlot_[p] = int32_t(w);
            list[w++] = list[r];
        }
        list.resize(w);
        phaseDirty_[size_t(p)] = false;
    }
}

// ============================================================================================
// The phases and reloading
void Scene::RunStarts() {
    // Start may create objects whose Start must also run before their first update.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        // Entry and flags are cleared before Start, so a component that calls RestartWhenEnabled
        // from its Start is queued again and runs within this same loop.
        pendingStart_[i] = nullptr;
        c->startQueued_ = false;
        c->startSlot_ = -1;
        if (!c->IsAlive() || c->started_) continue;
        if (!c->live_) continue;  // re-queued when it becomes live
        c->started_ = true;
        c->Start();
    }
    pendingStart_.clear();
}

// Walks by index and rereads the size, since hooks may append components. The depth counter, not a
// flag, also covers a phase run from within another.
void Scene::RunPhase(int phase) {
    ++phaseDepth_;
    auto& list = phaseLists_[size_t(phase)];
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c || !c->started_ || !c->IsAlive()) continue;
        switch (phase) {
            case 0:
                c->Update();
                break;
            case 1:
                c->FixedUpdate();
                break;
            default:
                c->LateUpdate();
                break;
        }
    }
    --phaseDepth_;
}

void Scene::RunUpdate() { RunPhase(0); }
void Scene::RunFixedUpdate() { RunPhase(1); }
void Scene::RunLateUpdate() { RunPhase(2); }

void Scene::Clear() {
    // Walks a copy, because Destroy calls OnMarkedDead, which may change the roots.
    for (Transform* r : std::vector<Transform*>(roots_)) Destroy(&r->gameObject());
    FlushDestroyed();
    // FindTemplate follows this pointer, so it must not outlast the objects.
    templatesRoot_ = nullptr;
    ClearPlan();
}

// Empties the scene except for roots marked dontDestroyOnLoad, then rebuilds it from the stored
// plan if there is one, otherwise from the source text. The mark is read on roots only; a marked
// child goes with its root.
LoadResult Scene::Reload() {
    reloadRequested_ = false;
    if (onBeforeReload) onBeforeReload();
    for (Transform* r : std::vector<Transform*>(roots_)) {
        SceneObject& o = r->gameObject();
        if (!o.dontDestroyOnLoad) Destroy(&o);
    }
    // The old objects must be gone, with their OnDestroy done, before new ones wake and search the
    // scene.
    FlushDestroyed();
    templatesRoot_ = nullptr;
    if (!planRoots_.empty()) {
        InstantiatePlan();
        return {};
    }
    // A copy, so the text being read survives should the load replace sourceText_.
    std::string text = sourceText_;
    capturePlan_ = !planUnusable_;
    LoadResult r = LoadText(text, sourcePath_);
    capturePlan_ = false;
    return r;
}

}  // namespace pw
