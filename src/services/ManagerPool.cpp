/*
 * Hands out pooled scene items one at a time and retires the oldest once enough are out.
 * BuildLists derives the lists from the scene hierarchy, at start and again after SetDefaults; in
 * between, GetNextPool moves an item in the lists and in the hierarchy together. Update asks for
 * an item on key or pointer input, while OnPoolObjectTriggered asks for one and then places it
 * relative to the last. Until BuildLists has run the lists are empty and a request returns null.
 */
#include "services/ManagerPool.h"

#include <algorithm>

#include "platform/Input.h"
#include "platform/Random.h"
#include "util/UtilScript.h"

namespace pw {

// ---- ItemPool ------------------------------------------------------------------------------
void ItemPool::Start() {
    defaultPos = Vec3(0.f);
    rb = GetComponent<Rigidbody>();
}

void ItemPool::OnActivated() {
    gameObject().SetActive(true);
    const float x = Random::Range(-kSpreadXZ, kSpreadXZ);
    const float y = Random::Range(-kSpreadY, kSpreadY);
    const float z = Random::Range(-kSpreadXZ, kSpreadXZ);
    transform().SetPosition({x, y, z});
}

void ItemPool::OnDeActivated() {
    gameObject().SetActive(false);
    // Without this, speed gathered while active would still be on the body at the next activation.
    // An item with no body skips it.
    if (Rigidbody* body = rb.Get()) body->velocity = Vec3(0.f);
    SetDefaults();
}

void ItemPool::SetDefaults() { transform().SetLocalPosition(defaultPos); }

// The target given to LookAt is twice the point, which lies beyond it on the same ray from the
// origin: an item at (-360, 0, 0) looks at (-720, 0, 0), away from the origin.
void ItemPool::SetPosition(Vec3 edgePoint) {
    Transform& t = transform();
    // The move comes first because LookAt aims from the current position.
    t.SetPosition(edgePoint);
    // Facing along origin -> edgePoint; no direction at the origin itself keeps no rotation.
    if (glm::length(edgePoint) < 1e-6f)
        t.SetRotation(Quat(1, 0, 0, 0));
    else
        t.LookAt(edgePoint * 2.f);
}

PW_COMPONENT(ItemPool);

// ---- ManagerPool ---------------------------------------------------------------------------
void ManagerPool::Visit(Fields& f) {
    f("activePoolTransform", activePoolTransform);
    f("deActivePoolTransform", deActivePoolTransform);
    f("poolTranform", poolTranform);
    f("concurrentActiveObjectCount", concurrentActiveObjectCount);
}

ItemPool* ManagerPool::latestActivatedItem() const { return latestActivatedItem_.Get(); }

void ManagerPool::Start() {
    concurrentActiveObjectCount = std::clamp(concurrentActiveObjectCount, 1, 100);
    BuildLists();
}

void ManagerPool::BuildLists() {
    std::vector<ItemPool*> found;
    if (SceneObject* root = poolTranform.Get()) root->GetComponentsInChildren(found, true);
    for (ItemPool* p : found) pool_.emplace_back(p);
    // Children without an ItemPool are not items; they are left out of the lists.
    if (SceneObject* a = activePoolTransform.Get())
        for (Transform* child : a->transform().children())
            if (ItemPool* p = child->gameObject().GetComponent<ItemPool>()) activePool_.emplace_back(p);
    if (SceneObject* d = deActivePoolTransform.Get())
        for (Transform* child : d->transform().children())
            if (ItemPool* p = child->gameObject().GetComponent<ItemPool>()) deActivePool_.emplace_back(p);
    latestActivatedItem_ = activePool_.empty() ? Ref<ItemPool>() : activePool_.front();
    concurrentActiveObjectCounter_ = 1;
    // One item has to stay parked for the next request, so three items with a limit of 5 get a
    // limit of 2. One item or none gives 0, which GetNextPool takes as "retire nothing". The limit
    // is only lowered here; a later rebuild with more items does not bring the authored value
    // back.
    if (int(pool_.size()) - 1 < concurrentActiveObjectCount)
        concurrentActiveObjectCount = std::max(0, int(pool_.size()) - 1);
}

void ManagerPool::Update() {
    const InputState& in = Input::State();
    bool pressed = in.keysPressed.any();
    for (int i = 0; i < in.pointerCount && !pressed; ++i) pressed = in.pointers[size_t(i)].down;
    // However many keys and pointers are down, one frame asks for one item at most.
    if (pressed) GetNextPool();
}

ItemPool* ManagerPool::GetNextPool() {
    UtilScript::Log(logTag, "GetNextPool");
    // Items destroyed by something else drop out of the lists rather than being handed out.
    auto dead = [](const Ref<ItemPool>& r) { return !r; };
    deActivePool_.erase(std::remove_if(deActivePool_.begin(), deActivePool_.end(), dead), deActivePool_.end());
    activePool_.erase(std::remove_if(activePool_.begin(), activePool_.end(), dead), activePool_.end());
    if (deActivePool_.empty()) return nullptr;

    ItemPool* item = deActivePool_.back().Get();
    deActivePool_.pop_back();
    activePool_.emplace_back(item);
    item->OnActivated();
    if (SceneObject* a = activePoolTransform.Get()) item->transform().SetParent(&a->transform(), true);

    // With a limit of 2, A active and B, C parked: the first call takes C at c = 1 and retires
    // nothing. The second takes B at c = 2, parks A and sets the counter back to 2, so each later
    // call retires one item too. The test for 0 also keeps the remainder from dividing by zero.
    const int c = concurrentActiveObjectCounter_;
    concurrentActiveObjectCounter_ = c + 1;
    if (concurrentActiveObjectCount != 0 && c % concurrentActiveObjectCount == 0) {
        concurrentActiveObjectCounter_ = concurrentActiveObjectCount;
        // The new item was appended above, so the list has a front.
        ItemPool* oldest = activePool_.front().Get();
        activePool_.erase(activePool_.begin());
        // Must precede the reparenting, which carries over the local position set here.
        oldest->OnDeActivated();
        // Parked with its local position kept, so it rests at defaultPos under the parked node.
        if (SceneObject* d = deActivePoolTransform.Get()) oldest->transform().SetParent(&d->transform(), false);
        deActivePool_.emplace_back(oldest);
    }
    latestActivatedItem_ = item;
    return item;
}

void ManagerPool::OnPoolObjectTriggered() {
    UtilScript::Log(logTag, "OnPoolObjectTriggered");
    // Without an item activated before, the chain starts from the world origin.
    const Vec3 p = latestActivatedItem_ ? latestActivatedItem_->transform().position() : Vec3(0.f);
    // The position was read before this call because GetNextPool replaces latestActivatedItem_.
    // SetPosition then overrides the random spot from OnActivated: after an item at x = 0 come
    // -360 and -720.
    if (ItemPool* item = GetNextPool()) item->SetPosition({p.x - kChainStep, p.y, p.z});
}

// Returns to one active item, the first live one in pool order, with the rest inactive under the
// parked node.
void ManagerPool::SetDefaults() {
    for (const Ref<ItemPool>& r : pool_)
        if (ItemPool* p = r.Get()) p->gameObject().SetActive(false);
    bool first = true;
    for (const Ref<ItemPool>& r : pool_) {
        ItemPool* p = r.Get();
        if (!p) continue;
        if (first) {
            if (SceneObject* a = activePoolTransform.Get()) p->transform().SetParent(&a->transform(), true);
            p->gameObject().SetActive(true);
            first = false;
        } else if (SceneObject* d = deActivePoolTransform.Get()) {
            p->transform().SetParent(&d->transform(), true);
        }
    }
    // BuildLists appends, so old entries left here would be listed twice.
    pool_.clear();
    activePool_.clear();
    deActivePool_.clear();
    BuildLists();
}

PW_COMPONENT(ManagerPool);
PW_METHOD(ManagerPool, OnPoolObjectTriggered);
PW_METHOD(ManagerPool, SetDefaults);

}  // namespace pw
