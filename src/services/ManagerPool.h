#pragma once
// Recycles a fixed set of pre-placed objects between an active group and a parked group, keeping
// at most concurrentActiveObjectCount of them active: each request activates the most recently
// parked item and, once the limit is reached, parks the oldest active one. OnPoolObjectTriggered
// lays the newly activated items out as a chain, 360 units apart along -x.
//
// The scene keeps the lists true: an item is in activePool exactly when it is a child of
// activePoolTransform, and in deActivePool exactly when it is a child of deActivePoolTransform.
// A request with no parked item does nothing and returns null.
#include <string_view>
#include <vector>

#include "platform/Physics.h"
#include "platform/Singleton.h"

namespace pw {

class ItemPool final : public Component {
public:
    // Local position a parked item returns to; reset to (0, 0, 0) at start, whatever is authored.
    Vec3 defaultPos{0.f};

    void Visit(Fields& f) override { f("defaultPos", defaultPos); }
    void Start() override;

    // Activates the object at a random world position: x, z in [-5, 5], y in [-2, 2].
    void OnActivated();
    // Deactivates the object, stops its rigid body and puts it back at defaultPos.
    void OnDeActivated();
    void SetDefaults();
    // Moves to `edgePoint` (world) facing along the line from the world origin to it.
    void SetPosition(Vec3 edgePoint);

    static constexpr float kSpreadXZ = 5.f;
    static constexpr float kSpreadY = 2.f;

private:
    Ref<Rigidbody> rb;
};

class ManagerPool final : public Singleton<ManagerPool> {
public:
    static constexpr std::string_view logTag = "ManagerPool";
    static constexpr float kChainStep = 360.f;  // units along -x between chained items

    Ref<SceneObject> activePoolTransform;
    Ref<SceneObject> deActivePoolTransform;
    Ref<SceneObject> poolTranform;
    int concurrentActiveObjectCount = 2;  // 1..100 as authored

    void Visit(Fields& f) override;
    void Start() override;
    void Update() override;

    ItemPool* GetNextPool();
    void OnPoolObjectTriggered();
    void SetDefaults();

    // Runtime state, read-only outside (the scene file never holds it).
    const std::vector<Ref<ItemPool>>& activePool() const { return activePool_; }      // oldest first
    const std::vector<Ref<ItemPool>>& deActivePool() const { return deActivePool_; }  // the last is taken next
    const std::vector<Ref<ItemPool>>& pool() const { return pool_; }                  // every item under poolTranform
    int concurrentActiveObjectCounter() const { return concurrentActiveObjectCounter_; }
    ItemPool* latestActivatedItem() const;

private:
    std::vector<Ref<ItemPool>> activePool_;
    std::vector<Ref<ItemPool>> deActivePool_;
    std::vector<Ref<ItemPool>> pool_;
    int concurrentActiveObjectCounter_ = 1;
    Ref<ItemPool> latestActivatedItem_;

    void BuildLists();
};

}  // namespace pw
