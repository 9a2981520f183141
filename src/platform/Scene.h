#pragma once
// The scene: scene objects with transforms and components, their lifecycle, lookups, cloning of
// templates and loading from scene files.
//
// Lifecycle contract (the game relies on all of it):
//  - Loading creates every object first, then runs Awake (and OnEnable) on every component of every
//    object active in the hierarchy, and Start on each before its first Update or FixedUpdate.
//  - An object created or activated later gets Awake/OnEnable at once and Start before its next update.
//    A component disabled at that time gets Start when it is first enabled.
//  - Destroy is deferred to the end of the frame, but every Ref to the destroyed object or its
//    components reads as empty at once, and they get no more callbacks except OnDisable/OnDestroy.
//  - Update, FixedUpdate and LateUpdate go to enabled components of active objects only, in creation
//    order; the scene keeps one list per phase, built from the overrides each type declares, so a
//    frame never walks the whole scene.
//
// Sections: Transform; component types and named methods (registration, PW_COMPONENT,
// PW_METHOD); Component; SceneObject and its creation descriptions; Scene (creation, lookups,
// copies, destruction, phases, loading); the inline templates (GetComponent and friends, method
// invokers, the registration macros).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/Fields.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Sequence.h"

namespace pw {

class Scene;
class SceneObject;
class Component;
class Collider;

// ---------------------------------------------------------------------------------------------
// Transform: local position, Euler rotation in degrees (applied Z, then X, then Y) and scale,
// with a cached world matrix dirtied on change.
class Transform {
public:
    explicit Transform(SceneObject* owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p);
    Quat localRotation() const { return localRotation_; }
    void SetLocalRotation(Quat q);
    Vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(QuatFromEuler(e)); }
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s);

    Vec3 position() const;
    void SetPosition(Vec3 p);
    Quat rotation() const;
    void SetRotation(Quat q);
    Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
    void SetEulerAngles(Vec3 e) { SetRotation(QuatFromEuler(e)); }
    Vec3 lossyScale() const;

    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const;
    Vec3 TransformPoint(Vec3 p) const;
    Vec3 InverseTransformPoint(Vec3 p) const;
    Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return glm::inverse(rotation()) * d; }
    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
    // Turns +Z towards the world point, keeping `worldUp` up.
    void LookAt(Vec3 worldPoint, Vec3 worldUp = {0, 1, 0});
    void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }

    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world position, rotation and scale are kept,
    // otherwise the local values are kept. nullptr makes it a root.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int i) const { return children_[size_t(i)]; }
    const std::vector<Transform*>& children() const { return children_; }
    // Room for `n` children in all, so that parenting up to that many allocates nothing. A copy
    // (Instantiate) gets the room its original has.
    void ReserveChildren(size_t n) { children_.reserve(n); }
    Transform* firstChild() const { return children_.empty() ? nullptr : children_.front(); }
    Transform* lastChild() const { return children_.empty() ? nullptr : children_.back(); }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // A descendant by a "/"-separated path of names, or nullptr.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;

    SceneObject& gameObject() const { return *owner_; }
    // Bumps on every change of this transform's world matrix (own or a parent's).
    uint32_t version() const;

    // One observer per transform (the physics world, for the objects that have bodies), told when
    // the world matrix turns from clean to dirty: by its own change or a parent's. It may be told
    // again before it reads the transform. Not copied with the object.
    class Watcher {
    public:
        virtual void TransformChanged(Transform& t) = 0;

    protected:
        ~Watcher() = default;
    };
    void SetWatcher(Watcher* w) { watcher_ = w; }
    Watcher* watcher() const { return watcher_; }

private:
    friend class Scene;
    friend class SceneObject;
    void MarkDirty();
    void DetachFromParent();

    SceneObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0.f};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1.f};
    mutable Mat4 world_{1.f};
    mutable bool dirty_ = true;
    mutable uint32_t version_ = 1;
    Watcher* watcher_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Component types. PW_COMPONENT(T) registers a type by name for scene files, cloning and lookups.
enum PhaseMask : uint8_t { kPhaseUpdate = 1, kPhaseFixedUpdate = 2, kPhaseLateUpdate = 4 };

struct ComponentTypeInfo {
    std::string name;
    int id = -1;
    Component* (*create)() = nullptr;                 // null for abstract bases
    Component* (*clone)(const Component&) = nullptr;  // copy-constructs the authored state
    bool (*isA)(const Component*) = nullptr;          // is the object a T?
    uint8_t phases = 0;
};

class ComponentTypes {
public:
    static int Register(ComponentTypeInfo info);
    // Type id of any Component subclass, registered or not (abstract bases get one lazily).
    template <class T>
    static int Id() {
        static const int id = RegisterAnonymous(
            typeid(T).name(), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
        return id;
    }
    static const ComponentTypeInfo* Get(int id);
    static const ComponentTypeInfo* Find(std::string_view name);
    static int Count();
    static int RegisterAnonymous(const char* mangled, bool (*isA)(const Component*));
    static void Complete(int id, ComponentTypeInfo info);
};

template <class T>
RefKind RefKindOf() {
    return RefKind{ComponentTypes::Id<T>()};
}

// Named methods callable from bindings (button clicks in scene files).
class Methods {
public:
    using Invoker = void (*)(Component*, const Binding&);
    static void Register(int typeId, const char* name, Invoker invoke);
    // The invoker of `name` on a component of type `typeId` (or a base of it), or nullptr.
    static Invoker Find(const Component* c, std::string_view name);
};

// ---------------------------------------------------------------------------------------------
// Component: the base of every behaviour attached to a scene object.
class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    virtual void Visit(Fields&) {}

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    // At once when Destroy marks this component (or its object) dead, long before OnDestroy at
    // the end of the frame; engine types use it to drop the component from per-step work. May
    // come twice (the component, then its object).
    virtual void OnMarkedDead() {}

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    SceneObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    int typeId() const { return typeId_; }
    const char* typeName() const;

    template <class T>
    T* GetComponent() const;

    // Starts a timed sequence owned by this component (runs at once up to its first wait).
    SequenceHandle StartSequence(Task task);
    void StopSequence(SequenceHandle h);
    void StopAllSequences();

protected:
    // For a copy recycled by a pool: Start runs again before the next update once the
    // component is live again (at once when it already is), as it does for a new copy.
    void RestartWhenEnabled();

private:
    friend class Scene;
    friend class SceneObject;
    friend class SceneLoader;
    SceneObject* owner_ = nullptr;
    int typeId_ = -1;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool live_ = false;  // OnEnable ran and OnDisable has not: it sits in the phase lists
    int32_t phaseSlot_[3] = {-1, -1, -1};
    int32_t typeSlot_ = -1;   // position in the scene's per-type list
    int32_t startSlot_ = -1;  // position in the scene's pending-start list while startQueued_
};

// ---------------------------------------------------------------------------------------------
// SceneObject and the descriptions it is created or copied from.
struct ObjectDesc {
    std::string name = "Object";
    Transform* parent = nullptr;
    Vec3 localPosition{0.f};
    Vec3 localEulerAngles{0.f};
    Vec3 localScale{1.f};
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
};

struct InstantiateDesc {
    Transform* parent = nullptr;
    // When set, the copy is placed here (world space); otherwise it keeps the original's local
    // position under the new parent.
    const Vec3* position = nullptr;
    const Quat* rotation = nullptr;
    bool active = true;  // the copy's own active flag is the original's unless this is false
};

class SceneObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    // Survives scene reloads (with its subtree), keeping its state; only roots can be marked.
    bool dontDestroyOnLoad = false;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive()) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive()) out.push_back(t);
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    template <class T>
    T* AddComponent() {
        return static_cast<T*>(AddComponentOfType(ComponentTypes::Id<T>()));
    }
    Component* AddComponentOfType(int typeId);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

private:
    friend class Scene;
    friend class Transform;
    friend class SceneLoader;
    explicit SceneObject(Scene* scene) : transform_(this), scene_(scene) {}

    Transform transform_;
    Scene* scene_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyQueued_ = false;
    bool isTemplate_ = false;   // lives under the scene's template root: never found, never active
    size_t index_ = 0;          // position in Scene::objects_
    int64_t destroySlot_ = -1;  // position in Scene::destroyQueue_ while queued there
};

// ---------------------------------------------------------------------------------------------
// Scene: owns every object; creation, lookups, copies, deferred destruction and the phases.
struct LoadResult {
    bool ok = true;
    std::string error;  // "file: path.to.field: what is wrong"
    explicit operator bool() const { return ok; }
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneObject* Create(const ObjectDesc& desc = {});
    // Deep copy of `original` and its subtree. References inside the copied subtree are remapped
    // to the copy; references outside it are kept.
    SceneObject* Instantiate(const SceneObject& original, const InstantiateDesc& desc = {});
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    void Destroy(const Ref<SceneObject>& object) { Destroy(object.Get()); }
    // Gives a live object, its components and its subtree fresh handles: every Ref stored so far
    // outside the subtree reads as empty (and tweens on it drop) as if it had been destroyed,
    // while the objects stay. References inside the subtree (a customer's looks, its carry point)
    // follow to the new handles, so the copy stays whole as a new copy is. For pools that park
    // and reuse copies; allocates nothing once its scratch lists have grown.
    void RenewHandles(SceneObject* object);

    template <class T>
    T* FindFirst();
    // All components of type T, inactive objects included (templates excluded).
    template <class T>
    void FindAll(std::vector<T*>& out, bool includeInactive = true);
    // First active object with this name (a scan: for set-up code, never per frame).
    SceneObject* Find(std::string_view name) const;
    // A template authored in the scene file, by name.
    SceneObject* FindTemplate(std::string_view name) const;
    const std::vector<Transform*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    // Loading. A bad file leaves the scene empty and says what is wrong with path and field.
    LoadResult LoadFile(const std::string& path);
    LoadResult LoadText(std::string_view json, const std::string& sourceName);
    const std::string& sourcePath() const { return sourcePath_; }
    // Tears down everything not marked to survive and loads the same scene text again. Deferred to
    // the end of the frame when requested during it. The first reload reads the text as the first
    // load did and keeps a pristine copy of what it made (before any Awake); later reloads copy
    // that instead of parsing and reading the file again, with the same result.
    void RequestReload() { reloadRequested_ = true; }
    bool reloadRequested() const { return reloadRequested_; }
    LoadResult Reload();
    // Destroys every object (survivors included); used when the engine shuts down.
    void Clear();

    // Loop phases, called by the engine in this order.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void FlushDestroyed();

    // Hooks for engine systems that keep their own lists (physics, UI, renderers).
    std::function<void()> onBeforeReload;
    uint64_t loadCount() const { return loadCount_; }

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    friend class SceneLoader;

    void UpdateActivity(SceneObject* o, bool batch);
    void Activate(SceneObject* o);    // became active in hierarchy
    void Deactivate(SceneObject* o);  // became inactive in hierarchy
    void ComponentBecameLive(Component* c);
    void ComponentLeftLive(Component* c);
    void AttachComponent(SceneObject* o, Component* c, int typeId, bool runHooks);
    void IndexComponent(Component* c);
    void UnindexComponent(Component* c);
    void QueueStart(Component* c);
    void UnqueueStart(Component* c);
    void CompactTypeIndex();
    void MarkDestroyed(SceneObject* o);
    void RunPhase(int phase);
    void DestroyNow(SceneObject* o);
    void AddRoot(Transform* t);
    void RemoveRoot(Transform* t);
    Component* FindFirstOfType(int typeId);
    // The reload plan (ScenePlan.cpp): roots [firstRoot, end) as just loaded, copied into
    // objects that belong to no list of the scene (never active, never found).
    void CapturePlan(size_t firstRoot);
    void InstantiatePlan();
    // A new object in the scene's list, with no parent, components or place yet.
    SceneObject* NewObject(const std::string& name, const std::string& tag, int layer, bool active);
    // A new object with `src`'s name, tag, layer, own activity and local transform, as the last
    // child of `parent` (nullptr: detached, not yet a root). Components are the caller's.
    SceneObject* NewObjectLike(const SceneObject& src, Transform* parent);
    void ClearPlan();

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Transform*> roots_;
    std::vector<std::vector<Component*>> phaseLists_{3};
    std::vector<bool> phaseDirty_ = {false, false, false};
    int phaseDepth_ = 0;
    // Index: type id; creation order. A destroyed component leaves a null that the end of
    // FlushDestroyed squeezes out, so tearing down n components costs O(n), not O(n^2).
    std::vector<std::vector<Component*>> byType_;
    std::vector<bool> byTypeDirty_;
    std::vector<Component*> pendingStart_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    SceneObject* templatesRoot_ = nullptr;
    // Scratch of Instantiate, kept between copies (the activation that may copy again comes last).
    std::vector<std::pair<Handle, Handle>> cloneMap_;
    std::vector<Component*> cloneMade_;
    std::vector<std::pair<Handle, Handle>> renewMap_;  // scratch of RenewHandles
    std::vector<Component*> renewMade_;
    std::string sourcePath_;
    LoadResult LoadOwnedText(std::string text, const std::string& sourceName);
    std::string sourceText_;
    // The plan: its objects (owned here, preorder), its roots in load order, and for each of its
    // components in preorder the component's position in its type's list at load, so a copy is
    // indexed in the order the loader created the original.
    std::vector<std::unique_ptr<SceneObject>> planObjects_;
    std::vector<SceneObject*> planRoots_;
    SceneObject* planTemplatesRoot_ = nullptr;
    std::vector<int32_t> planRank_;
    std::vector<uint32_t> planOrder_;  // scratch of InstantiatePlan
    bool capturePlan_ = false;
    bool planUnusable_ = false;  // a component type of this scene cannot be copied
    bool reloadRequested_ = false;
    bool loading_ = false;
    uint64_t loadCount_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Inline templates: component lookups, method invokers and the registration macros.
template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* c = GetComponent<T>()) return c;
    for (Transform* child : transform_.children())
        if (T* c = child->gameObject().GetComponentInChildren<T>(includeInactive)) return c;
    return nullptr;
}

template <class T>
void SceneObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    if (!IsAlive()) return;
    GetComponents<T>(out);
    for (Transform* child : transform_.children()) child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* Scene::FindFirst() {
    return static_cast<T*>(FindFirstOfType(ComponentTypes::Id<T>()));
}

template <class T>
void Scene::FindAll(std::vector<T*>& out, bool includeInactive) {
    const int id = ComponentTypes::Id<T>();
    const ComponentTypeInfo* want = ComponentTypes::Get(id);
    for (size_t t = 0; t < byType_.size(); ++t) {
        const Component* first = nullptr;
        for (Component* c : byType_[t])
            if (c) {
                first = c;
                break;
            }
        if (!first || !want->isA(first)) continue;
        for (Component* c : byType_[t]) {
            if (!c || !c->IsAlive()) continue;
            if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
            out.push_back(static_cast<T*>(c));
        }
    }
}

namespace detail {
template <class T>
constexpr uint8_t PhasesOf() {
    uint8_t m = 0;
    if (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kPhaseUpdate;
    if (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kPhaseFixedUpdate;
    if (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kPhaseLateUpdate;
    return m;
}
template <class T>
int RegisterComponent(const char* name) {
    ComponentTypeInfo info;
    info.name = name;
    if constexpr (!std::is_abstract_v<T>) info.create = []() -> Component* { return new T(); };
    if constexpr (std::is_copy_constructible_v<T>)
        info.clone = [](const Component& c) -> Component* { return new T(static_cast<const T&>(c)); };
    info.phases = PhasesOf<T>();
    const int id = ComponentTypes::Id<T>();
    ComponentTypes::Complete(id, std::move(info));
    return id;
}

// Converts a binding's argument to a method's parameter type.
template <class A>
A BindingArg(const Binding& b) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
        return b.argText;
    else if constexpr (std::is_same_v<D, SceneObject*>)
        return b.argObject.Get();
    else if constexpr (std::is_same_v<D, bool>)
        return b.argNumber != 0;
    else if constexpr (std::is_enum_v<D>)
        return static_cast<D>(int(b.argNumber));
    else
        return static_cast<D>(b.argNumber);
}
template <class T>
struct MethodInvoker;
template <class T>
struct MethodInvoker<void (T::*)()> {
    template <void (T::*M)()>
    static void Call(Component* c, const Binding&) {
        (static_cast<T*>(c)->*M)();
    }
};
template <class T, class A>
struct MethodInvoker<void (T::*)(A)> {
    template <void (T::*M)(A)>
    static void Call(Component* c, const Binding& b) {
        (static_cast<T*>(c)->*M)(BindingArg<A>(b));
    }
};
}  // namespace detail

}  // namespace pw

#define PW_CONCAT_INNER(a, b) a##b
#define PW_CONCAT(a, b) PW_CONCAT_INNER(a, b)

// Registers a component type under its class name.
#define PW_COMPONENT(T) static const int PW_CONCAT(pwComponentReg_, __LINE__) = ::pw::detail::RegisterComponent<T>(#T)

// Registers a method that scene bindings may call: PW_METHOD(ProductManager, SelectProduct).
#define PW_METHOD(T, M)                                                                                \
    static const bool PW_CONCAT(pwMethodReg_, __LINE__) =                                              \
        (::pw::Methods::Register(::pw::ComponentTypes::Id<T>(), #M,                                    \
                                 &::pw::detail::MethodInvoker<decltype(&T::M)>::template Call<&T::M>), \
         true)
