// The reload plan. A level's "Next" reloads the scene, and reading the scene file again (parsing
// the JSON, then the strict loader with its paths, lookups and checks) costs about as much as the
// first load. The first reload therefore reads the text as before and, once the loader has built
// everything and before any Awake, copies what it made into a pristine plan: objects that belong
// to no list of the scene, so they are never active, never found and never updated. Every later
// reload copies the plan into the scene as one unit (references between roots and into the
// templates are remapped to the new copies, references to survivors kept) and then activates it
// exactly as a load does. The loader's checks and errors are those of the first reads: the plan
// is only ever a copy of a text that loaded cleanly.
//
// What a copy is: the components' copy constructors, as for Scene::Instantiate. A scene with a
// component type that cannot be copied keeps reading the text on every reload.
#include <algorithm>

#include "platform/Scene.h"
#include "platform/detail/RemapVisitor.h"

namespace pw {

void Scene::ClearPlan() {
    planRoots_.clear();
    planTemplatesRoot_ = nullptr;
    planRank_.clear();
    // Children before parents (the list is in preorder), so no object outlives its parent.
    while (!planObjects_.empty()) planObjects_.pop_back();
}

void Scene::CapturePlan(size_t firstRoot) {
    ClearPlan();
    std::vector<std::pair<Handle, Handle>> map;
    bool copyable = true;
    auto copy = [&](auto& self, const SceneObject& src, SceneObject* parent) -> SceneObject* {
        auto* o = new SceneObject(this);
        planObjects_.emplace_back(o);
        o->name = src.name;
        o->tag = src.tag;
        o->layer = src.layer;
        o->dontDestroyOnLoad = src.dontDestroyOnLoad;
        o->activeSelf_ = src.activeSelf_;
        o->isTemplate_ = src.isTemplate_;
        o->transform_.localPosition_ = src.transform_.localPosition_;
        o->transform_.localRotation_ = src.transform_.localRotation_;
        o->transform_.localScale_ = src.transform_.localScale_;
        if (parent) {
            o->transform_.parent_ = &parent->transform_;
            parent->transform_.children_.push_back(&o->transform_);
        }
        map.emplace_back(src.handle(), o->handle());
        for (auto& sc : src.components_) {
            const ComponentTypeInfo* info = ComponentTypes::Get(sc->typeId_);
            if (!info || !info->clone) {
                copyable = false;
                continue;
            }
            Component* c = info->clone(*sc);
            c->owner_ = o;
            c->typeId_ = sc->typeId_;
            o->components_.emplace_back(c);
            map.emplace_back(sc->handle(), c->handle());
            planRank_.push_back(sc->typeSlot_);
        }
        for (Transform* ch : src.transform_.children_) self(self, *ch->owner_, o);
        return o;
    };
    for (size_t i = firstRoot; i < roots_.size(); ++i) {
        SceneObject& root = roots_[i]->gameObject();
        planRoots_.push_back(copy(copy, root, nullptr));
        if (&root == templatesRoot_) planTemplatesRoot_ = planRoots_.back();
    }
    if (!copyable) {
        ClearPlan();
        planUnusable_ = true;
        return;
    }
    detail::RemapVisitor remap(map);
    for (auto& o : planObjects_)
        for (auto& c : o->components_) c->Visit(remap);
}

void Scene::InstantiatePlan() {
    auto& map = cloneMap_;
    auto& made = cloneMade_;
    map.clear();
    made.clear();
    // As Instantiate copies a template, but as one unit for all roots, keeping the template flag,
    // and with the per-type index filled afterwards in the loader's creation order.
    auto copy = [&](auto& self, const SceneObject& src, Transform* parent) -> SceneObject* {
        SceneObject* o = NewObjectLike(src, parent);
        o->dontDestroyOnLoad = src.dontDestroyOnLoad;
        o->isTemplate_ = src.isTemplate_;
        if (!parent) AddRoot(&o->transform_);
        map.emplace_back(src.handle(), o->handle());
        for (auto& sc : src.components_) {
            const ComponentTypeInfo* info = ComponentTypes::Get(sc->typeId_);
            Component* c = info->clone(*sc);
            map.emplace_back(sc->handle(), c->handle());
            c->owner_ = o;
            c->typeId_ = sc->typeId_;
            o->components_.emplace_back(c);
            made.push_back(c);
        }
        for (Transform* ch : src.transform_.children_) self(self, *ch->owner_, &o->transform_);
        return o;
    };
    loading_ = true;
    for (SceneObject* r : planRoots_) {
        SceneObject* o = copy(copy, *r, nullptr);
        if (r == planTemplatesRoot_) templatesRoot_ = o;
    }
    detail::RemapVisitor remap(map);
    for (Component* c : made) c->Visit(remap);
    // `made` is in the plan's preorder, as planRank_ is.
    planOrder_.resize(made.size());
    for (size_t i = 0; i < planOrder_.size(); ++i) planOrder_[i] = uint32_t(i);
    // Ranks are positions within one type's list, so only their order within a type matters.
    std::sort(planOrder_.begin(), planOrder_.end(), [this](uint32_t a, uint32_t b) {
        return planRank_[a] != planRank_[b] ? planRank_[a] < planRank_[b] : a < b;
    });
    for (uint32_t i : planOrder_) IndexComponent(made[i]);
    loading_ = false;
    ++loadCount_;
    for (Transform* root : std::vector<Transform*>(roots_)) UpdateActivity(&root->gameObject(), false);
}

}  // namespace pw
