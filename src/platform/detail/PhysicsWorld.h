#pragma once
// The physics world behind Physics.h: one Box2D world on the floor plane (Box2D x = world x,
// Box2D y = world z), one Box2D body per scene object that has colliders, a character controller
// or a rigid body, and the trigger pair bookkeeping. Only platform sources include this header.
#ifndef PW_PLATFORM_DETAIL  // defined for the engine layer's own sources only (CMakeLists.txt)
#error "platform/detail/ headers are private to the engine layer (src/platform outside backend/)"
#endif
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "platform/Engine.h"
#include "platform/Physics.h"

namespace pw::detail {

struct BodyRecord;
class PhysicsWorld;

// What the world keeps of one registered collider.
struct ColliderProxy {
    Collider* collider = nullptr;
    BodyRecord* record = nullptr;
    b2Fixture* fixtures[3] = {nullptr, nullptr, nullptr};
    int fixtureCount = 0;
    ColliderShape shape;       // the authored values the fixtures were built from
    float yMin = 0, yMax = 0;  // height range relative to the object's world y
    bool trigger = false;
    bool reports = true;  // takes part in trigger reports (controllers do not)
    bool warned = false;  // bad shape values were reported once
    int dyingAt = -1;     // marked dead: its place in PhysicsWorld::dying_
    int index = -1;       // place in PhysicsWorld::shapes_

    // While the collider moves: the still fixtures it may pair with, gathered from the broad
    // phase over nearBox. Good while no still fixture changed (nearEpoch) and the collider stays
    // inside nearBox; nearOverflow when there were too many to keep (the pass then queries).
    static constexpr int kNearMax = 24;
    b2Fixture* near[kNearMax];
    int nearCount = 0;
    bool nearOverflow = false;
    uint64_t nearEpoch = 0;
    b2AABB nearBox;
};

// One Box2D body: the scene object's colliders are its fixtures. It watches the object's
// transform, so only the records whose transform changed are synced.
struct BodyRecord final : Transform::Watcher {
    void TransformChanged(Transform&) override;

    PhysicsWorld* world = nullptr;
    SceneObject* object = nullptr;
    b2Body* body = nullptr;
    std::vector<ColliderProxy*> colliders;
    CharacterController* controller = nullptr;
    Rigidbody* rigidbody = nullptr;
    Ref<SceneObject> mover;  // nearest self-or-ancestor with a Rigidbody, controller or NavAgent
    uint32_t version = 0;    // Transform::version() last synced
    Vec3 scale{1.f};         // lossy scale the fixtures were built with
    b2Vec2 synced{0, 0};     // plane position last written to or read from the body
    float syncedAngle = 0;
    Quat syncedRotation{1, 0, 0, 0};  // the world rotation syncedAngle was worked out from
    int slot = -1;
    bool dynamic = false;
    bool queued = false;        // in PhysicsWorld::changed_
    bool recheckMover = false;  // a mover appeared or left on the object or an ancestor
};

// A registered collider and the shape its fixtures were built from, side by side in one array so
// the per-step check of the authored fields reads no proxy.
struct ShapeWatch {
    const Collider* collider = nullptr;
    ColliderProxy* proxy = nullptr;
    ColliderShape shape;
};

// A current overlap of two colliders; `lo` has the lower creation id.
struct TriggerPair {
    Collider* lo = nullptr;
    Collider* hi = nullptr;
    uint32_t loId = 0, hiId = 0;
    Ref<SceneObject> loMover, hiMover;  // the objects the two sides move with (may be empty)
    bool entered = false;               // its enter was delivered
};

class PhysicsWorld final : public EngineSystem, private b2ContactFilter {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    void FixedStep(float dt) override;

    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c, bool deliverExits = true);
    void AddRigidbody(Rigidbody* rb);
    void RemoveRigidbody(Rigidbody* rb);
    // A Rigidbody, controller or NavAgent appeared or left on `o`: who moves with whom is looked
    // up again, at the next sync, for the bodies on `o` and below it.
    void MoversChanged(SceneObject& o);
    // Destroy marked a registered collider or body dead: it leaves the world at the next fixed
    // step (or at its OnDestroy at the end of the frame, whichever comes first).
    void Dying(Collider* c);
    void Dying(Rigidbody* rb);
    // A record's transform changed: it is synced at the next sync.
    void Touch(BodyRecord* r) {
        if (r->queued) return;
        r->queued = true;
        changed_.push_back(r);
    }

    // Brings bodies to their transforms (and shapes to their fields) without stepping.
    void SyncTransforms();

    bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t layerMask, RaycastHit* hit,
                 TriggerQuery triggers);
    int Overlap(const b2Shape& shape, const b2Transform& xf, std::vector<Collider*>& out, int32_t layerMask,
                TriggerQuery triggers);

    // For the navigation grid: solid colliders that stand still, and a counter that changes
    // whenever one of them is added, removed, moved or reshaped.
    uint64_t staticRevision() const { return staticRevision_; }
    template <class Fn>
    void ForEachStaticSolid(Fn&& fn) const {
        for (const BodyRecord* r : records_) {
            if (!r || r->mover.handle().generation != 0 || !r->object->IsAlive()) continue;
            for (const ColliderProxy* p : r->colliders) {
                if (p->trigger || !p->collider->IsAlive()) continue;
                for (int i = 0; i < p->fixtureCount; ++i) fn(*p->fixtures[i]);
            }
        }
    }
    static ColliderProxy* ProxyOf(const b2Fixture* f) {
        return reinterpret_cast<ColliderProxy*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
    }
    // A solid collider that stands still (what the navigation grid walks around).
    static bool IsStaticSolid(const b2Fixture* f) {
        const ColliderProxy* p = ProxyOf(f);
        return p && !p->trigger && p->record->mover.handle().generation == 0 && p->collider->IsAlive();
    }
    b2World& world() { return world_; }
    const std::vector<TriggerPair>& pairs() const { return pairs_; }

    static PhysicsWorld& Get();

private:
    enum class EventKind : uint8_t { Exit, Enter, Stay };
    struct Event {
        EventKind kind;
        TriggerPair pair;
    };

    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

    BodyRecord* FindOrCreateRecord(SceneObject* o);
    void ReleaseRecordIfEmpty(BodyRecord* r);
    void UpdateBodyType(BodyRecord* r);
    void ApplyMass(BodyRecord* r);
    void BuildFixtures(ColliderProxy* p);
    void DestroyFixtures(ColliderProxy* p);
    SceneObject* FindMover(SceneObject* o) const;
    void SyncRecord(BodyRecord* r, bool recheckMover);
    // Syncs the records whose transform changed; `withShapes` also rebuilds the colliders whose
    // fields changed and applies changed kinematic flags and constraints (game code runs between
    // two such syncs).
    void SyncChanged(bool withShapes);
    void SyncShapes();
    void RebuildShape(ColliderProxy* p);
    void SetMover(BodyRecord* r, SceneObject* m);
    void DropDying(int at);
    void GatherNear(ColliderProxy* p, const b2AABB& own);
    void FindPairsDirect();
    void FindPairsByQuery();
    // Adds the pair of `p` (on the moving record `r`, fixture shape `shape`) and fixture `f` to
    // found_ when they are a reporting pair that overlaps.
    void ConsiderPair(BodyRecord* r, ColliderProxy* p, const b2Shape* shape, const b2Transform& xf, b2Fixture* f);
    void RemoveDead();
    void SetVelocities(float dt);
    void WriteBack(float dt);
    void FindPairs();
    void Deliver();
    void DeliverTo(EventKind kind, const TriggerPair& pair);
    bool PairLive(const TriggerPair& pair) const;
    TriggerPair* FindPair(uint32_t loId, uint32_t hiId);
    // Calls every enabled component of `o`; false when `check` (a pair) ended inside a handler.
    bool CallHandlers(SceneObject* o, EventKind kind, Collider& other, const TriggerPair* check);

    b2World world_;
    std::vector<BodyRecord*> records_;  // slots; nullptr where a record was released
    std::vector<int> freeSlots_;
    std::vector<BodyRecord*> changed_;  // records whose transform changed since their last sync
    std::vector<BodyRecord*> dynamic_;  // dynamic records, in slot order
    std::vector<BodyRecord*> moving_;   // records that move with a mover (the trigger pass)
    std::vector<BodyRecord*> rigid_;    // records with a Rigidbody (its kinematic flag and constraints are fields)
    std::vector<ShapeWatch> shapes_;    // every registered collider (its shape is in fields)
    struct DyingEntry {
        Collider* collider = nullptr;  // one of the two
        Rigidbody* body = nullptr;
    };
    std::vector<DyingEntry> dying_;   // marked dead, still registered; unordered
    std::vector<TriggerPair> pairs_;  // current overlaps, sorted by (loId, hiId)
    std::vector<TriggerPair> found_;  // this step's overlaps (scratch)
    struct MoverBox {
        ColliderProxy* proxy;
        BodyRecord* record;
        int fixture;
        uint32_t id;  // the collider's creation id
        b2AABB box;
    };
    std::vector<MoverBox> movers_;                       // this step's moving fixtures (scratch)
    std::vector<Event> events_;                          // this step's reports (scratch)
    std::vector<b2Fixture*> query_;                      // broad-phase results (scratch)
    std::vector<std::vector<TriggerPair>> exitStack_;    // per nesting depth of removals
    std::vector<std::pair<uint64_t, DyingEntry>> dead_;  // scratch: dying_ in record order
    int removalDepth_ = 0;
    uint64_t pairsRevision_ = 0;  // bumps whenever a removal takes pairs out of pairs_
    uint64_t staticRevision_ = 1;
    uint64_t stillEpoch_ = 1;  // bumps when any fixture is made or destroyed, or a still one moves
};

}  // namespace pw::detail
