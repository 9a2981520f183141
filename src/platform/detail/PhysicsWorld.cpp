#include "platform/detail/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Log.h"
#include "platform/Navigation.h"

// Sections: records and fixtures (a record per object with colliders, its Box2D body, the
// fixtures of each collider); registration (colliders and rigid bodies joining and leaving, the
// dying list); syncing bodies with transforms (only records whose transform or collider changed,
// dead records, velocities in and positions out around the step); trigger pairs and reports
// (gathering overlaps, the sorted pair list, enter / stay / exit delivery); the step; queries
// (raycasts and overlaps).

namespace pw::detail {
namespace {

constexpr float kMinExtent = 0.005f;  // smallest half extent or radius Box2D gets (its linear slop)
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kControllerMass = 1000.f;  // heavy enough that thrown bodies barely nudge a walker
constexpr float kFloorFriction = 0.6f;     // sliding friction of rigid bodies on the floor
constexpr float kMaxRayLength = 1.0e4f;    // an endless ray stops here (far beyond any floor)
constexpr float kNearMargin = 0.5f;        // how far a mover may go before its still neighbours are gathered again
constexpr float kCullSlack = 1e-3f;   // culling boxes exceed the shapes by this (the overlap test's own slack is ~1e-6)
constexpr size_t kDirectMovers = 32;  // up to this many moving bodies are paired with each other directly

// Bit equality (a NaN written into a field equals itself, so it is not rebuilt every step), bit
// for bit through memcpy (not std::bit_cast: the browser build's C++ library lacks it). The
// vectors compare all their components without branching: this runs for every collider on every
// step.
inline uint32_t Bits(float v) {
    uint32_t x;
    std::memcpy(&x, &v, sizeof x);
    return x;
}
inline bool SameFloat(float a, float b) { return Bits(a) == Bits(b); }
inline bool SameVec(const Vec3& a, const Vec3& b) {
    return ((Bits(a.x) ^ Bits(b.x)) | (Bits(a.y) ^ Bits(b.y)) | (Bits(a.z) ^ Bits(b.z))) == 0;
}
// Whether the collider's fields still hold the shape its fixtures were built from. The kind never
// changes for a collider, so each kind compares only its own fields (no virtual call, no copy).
bool ShapeUnchanged(const Collider* c, const ColliderShape& s) {
    if (!SameVec(c->center, s.center)) return false;
    switch (s.kind) {
        case ColliderKind::Box: {
            const auto* b = static_cast<const BoxCollider*>(c);
            return b->isTrigger == s.isTrigger && SameVec(b->size, s.size);
        }
        case ColliderKind::Sphere: {
            const auto* b = static_cast<const SphereCollider*>(c);
            return b->isTrigger == s.isTrigger && SameFloat(b->radius, s.radius);
        }
        case ColliderKind::Capsule: {
            const auto* b = static_cast<const CapsuleCollider*>(c);
            return b->isTrigger == s.isTrigger && SameFloat(b->radius, s.radius) && SameFloat(b->height, s.height) &&
                   b->direction == s.direction;
        }
        case ColliderKind::Controller: {
            const auto* b = static_cast<const CharacterController*>(c);
            return SameFloat(b->radius, s.radius) && SameFloat(b->height, s.height);
        }
    }
    return false;
}

// A length authored in the scene: negative or non-finite values are bad data, zero is allowed
// (a flat zone) and gets the smallest extent Box2D can hold.
float Extent(float v, bool& bad) {
    if (!std::isfinite(v)) {
        bad = true;
        return kMinExtent;
    }
    if (v < 0) {
        bad = true;
        v = -v;
    }
    return std::max(v, kMinExtent);
}

float Finite(float v, bool& bad) {
    if (std::isfinite(v)) return v;
    bad = true;
    return 0.f;
}

// The object's place on the plane: position (x, z) and the Box2D angle of its yaw. A yaw of θ
// turns local +x to (cos θ, -sin θ) on the plane, which is a Box2D angle of -θ.
float PlaneAngle(const Quat& q) {
    const Vec3 r = q * Vec3(1, 0, 0);
    const Vec3 f = q * Vec3(0, 0, 1);
    if (r.x * r.x + r.z * r.z >= f.x * f.x + f.z * f.z) return std::atan2(r.z, r.x);
    return std::atan2(-f.x, f.z);
}

inline bool SameQuat(const Quat& a, const Quat& b) {
    return ((Bits(a.w) ^ Bits(b.w)) | (Bits(a.x) ^ Bits(b.x)) | (Bits(a.y) ^ Bits(b.y)) | (Bits(a.z) ^ Bits(b.z))) == 0;
}

bool HasSolid(const BodyRecord* r) {
    for (const ColliderProxy* p : r->colliders)
        if (!p->trigger) return true;
    return false;
}

bool HasMover(const BodyRecord* r) { return r->mover.handle().generation != 0; }
bool SameMover(const BodyRecord* a, const BodyRecord* b) {
    return HasMover(a) && a->mover.handle() == b->mover.handle();
}

// Zeroes the velocity on the axes a body's constraints hold.
void HoldFrozen(RigidbodyConstraints k, Vec3& v) {
    if (Has(k, RigidbodyConstraints::FreezePositionX)) v.x = 0.f;
    if (Has(k, RigidbodyConstraints::FreezePositionY)) v.y = 0.f;
    if (Has(k, RigidbodyConstraints::FreezePositionZ)) v.z = 0.f;
}

bool LayerIn(const Collider* c, int32_t mask) {
    const int layer = c->gameObject().layer;
    if (layer < 0 || layer > 31) return false;
    return (uint32_t(mask) & (1u << uint32_t(layer))) != 0;
}

class Collect final : public b2QueryCallback {
public:
    explicit Collect(std::vector<b2Fixture*>& out) : out_(out) {}
    bool ReportFixture(b2Fixture* f) override {
        out_.push_back(f);
        return true;
    }

private:
    std::vector<b2Fixture*>& out_;
};

// b2TestOverlap's answer (the distance of the cores less the two radii is under 10 ε) for a
// circle and a convex polygon, worked out directly instead of by the general GJK iteration: the
// circle's centre in the polygon's frame, tested against each edge line, then against the edges
// themselves when it lies outside.
bool CirclePolygonOverlap(const b2CircleShape& c, const b2Transform& xc, const b2PolygonShape& p,
                          const b2Transform& xp) {
    const b2Vec2 q = b2MulT(xp, b2Mul(xc, c.m_p));
    const float reach = c.m_radius + p.m_radius + 10.f * b2_epsilon;
    bool inside = true;
    for (int32 i = 0; i < p.m_count; ++i) {
        const float s = b2Dot(p.m_normals[i], q - p.m_vertices[i]);
        if (s > reach) return false;  // clear of this edge's line by more than the reach
        if (s > 0) inside = false;
    }
    if (inside) return true;
    float best = std::numeric_limits<float>::infinity();
    for (int32 i = 0; i < p.m_count; ++i) {
        const b2Vec2 v1 = p.m_vertices[i];
        const b2Vec2 e = p.m_vertices[i + 1 < p.m_count ? i + 1 : 0] - v1;
        const float ee = b2Dot(e, e);
        const float t = ee > 0 ? b2Clamp(b2Dot(q - v1, e) / ee, 0.f, 1.f) : 0.f;
        best = std::min(best, b2DistanceSquared(q, v1 + t * e));
    }
    return best < reach * reach;
}

// The trigger pass's exact overlap test: circles and boxes directly, anything else by Box2D.
bool ShapesOverlap(const b2Shape* a, const b2Transform& xa, const b2Shape* b, const b2Transform& xb) {
    const b2Shape::Type ta = a->GetType(), tb = b->GetType();
    if (ta == b2Shape::e_circle && tb == b2Shape::e_circle) {
        const auto* ca = static_cast<const b2CircleShape*>(a);
        const auto* cb = static_cast<const b2CircleShape*>(b);
        const float reach = ca->m_radius + cb->m_radius + 10.f * b2_epsilon;
        return b2DistanceSquared(b2Mul(xa, ca->m_p), b2Mul(xb, cb->m_p)) < reach * reach;
    }
    if (ta == b2Shape::e_circle && tb == b2Shape::e_polygon)
        return CirclePolygonOverlap(*static_cast<const b2CircleShape*>(a), xa, *static_cast<const b2PolygonShape*>(b),
                                    xb);
    if (ta == b2Shape::e_polygon && tb == b2Shape::e_circle)
        return CirclePolygonOverlap(*static_cast<const b2CircleShape*>(b), xb, *static_cast<const b2PolygonShape*>(a),
                                    xa);
    return b2TestOverlap(a, 0, b, 0, xa, xb);
}

bool PairLess(const TriggerPair& a, const TriggerPair& b) {
    return a.loId != b.loId ? a.loId < b.loId : a.hiId < b.hiId;
}

}  // namespace

PW_ENGINE_SYSTEM(PhysicsWorld, 10);

PhysicsWorld& PhysicsWorld::Get() { return Engine::Get().System<PhysicsWorld>(); }

void BodyRecord::TransformChanged(Transform&) { world->Touch(this); }

PhysicsWorld::PhysicsWorld(Engine&) : world_(b2Vec2(0.f, 0.f)) {
    world_.SetContactFilter(this);
    world_.SetAllowSleeping(true);
    records_.reserve(256);
    changed_.reserve(256);
    dynamic_.reserve(64);
    moving_.reserve(64);
    rigid_.reserve(64);
    shapes_.reserve(256);
    dying_.reserve(64);
    pairs_.reserve(256);
    found_.reserve(256);
    movers_.reserve(64);
    events_.reserve(256);
    query_.reserve(256);
    dead_.reserve(64);
    exitStack_.resize(4);
    for (auto& e : exitStack_) e.reserve(32);
}

PhysicsWorld::~PhysicsWorld() {
    // The scene is torn down before the systems, so normally nothing is left; detach what is.
    for (BodyRecord* r : records_) {
        if (!r) continue;
        for (ColliderProxy* p : r->colliders) {
            p->collider->proxy_ = nullptr;
            delete p;
        }
        if (r->rigidbody) {
            r->rigidbody->registered_ = false;
            r->rigidbody->dyingAt_ = -1;
        }
        // The object outlives its record here: its transform must not tell a deleted watcher.
        if (r->object->transform().watcher() == r) r->object->transform().SetWatcher(nullptr);
        delete r;
    }
}

// ---------------------------------------------------------------------------------------------
// Records and fixtures

BodyRecord* PhysicsWorld::FindOrCreateRecord(SceneObject* o) {
    Transform& t = o->transform();
    if (auto* r = dynamic_cast<BodyRecord*>(t.watcher())) return r;
    auto* r = new BodyRecord;
    r->world = this;
    r->object = o;
    b2BodyDef def;
    def.type = b2_staticBody;
    const Vec3 at = t.position();
    def.position.Set(at.x, at.z);
    r->syncedRotation = t.rotation();
    def.angle = PlaneAngle(r->syncedRotation);
    def.fixedRotation = true;
    def.userData.pointer = reinterpret_cast<uintptr_t>(r);
    r->body = world_.CreateBody(&def);
    r->synced = def.position;
    r->syncedAngle = def.angle;
    r->version = t.version();  // leaves the transform clean: its next change tells the record
    r->scale = t.lossyScale();
    t.SetWatcher(r);
    SetMover(r, FindMover(o));
    if (!freeSlots_.empty()) {
        r->slot = freeSlots_.back();
        freeSlots_.pop_back();
        records_[size_t(r->slot)] = r;
    } else {
        r->slot = int(records_.size());
        records_.push_back(r);
    }
    return r;
}

void PhysicsWorld::ReleaseRecordIfEmpty(BodyRecord* r) {
    if (!r->colliders.empty() || r->rigidbody || r->controller) return;
    if (r->object->transform().watcher() == r) r->object->transform().SetWatcher(nullptr);
    if (r->queued) *std::find(changed_.begin(), changed_.end(), r) = nullptr;
    SetMover(r, nullptr);
    if (r->dynamic) dynamic_.erase(std::find(dynamic_.begin(), dynamic_.end(), r));
    world_.DestroyBody(r->body);
    records_[size_t(r->slot)] = nullptr;
    freeSlots_.push_back(r->slot);
    delete r;
}

void PhysicsWorld::UpdateBodyType(BodyRecord* r) {
    // Integrated by the world each step (in dynamic_): controllers and free rigid bodies. A body
    // held on every position axis stands like a kinematic one. One held on both plane axes is
    // integrated for its height only; Box2D sees it as static, a wall to what hits it (Box2D
    // holds no single axis against a heavy walker).
    const Rigidbody* rb = r->rigidbody;
    const bool dyn =
        r->controller || (rb && !rb->isKinematic && !Has(rb->constraints, RigidbodyConstraints::FreezePosition));
    const bool wall =
        dyn && !r->controller &&
        Has(rb->constraints, RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ);
    const b2BodyType type = dyn && !wall ? b2_dynamicBody : b2_staticBody;
    if (dyn != r->dynamic) {
        r->dynamic = dyn;
        if (dyn) {
            dynamic_.insert(
                std::lower_bound(dynamic_.begin(), dynamic_.end(), r,
                                 [](const BodyRecord* a, const BodyRecord* b) { return a->slot < b->slot; }),
                r);
        } else {
            dynamic_.erase(std::find(dynamic_.begin(), dynamic_.end(), r));
        }
    }
    if (r->body->GetType() == type) return;
    r->body->SetType(type);
    ApplyMass(r);
}

void PhysicsWorld::ApplyMass(BodyRecord* r) {
    if (r->body->GetType() != b2_dynamicBody) return;
    b2MassData md;
    md.mass = r->controller ? kControllerMass : std::max(r->rigidbody ? r->rigidbody->mass : 1.f, 1e-4f);
    if (!std::isfinite(md.mass)) md.mass = 1.f;
    md.center.SetZero();
    md.I = 0;  // the body never turns
    r->body->SetMassData(&md);
}

SceneObject* PhysicsWorld::FindMover(SceneObject* o) const {
    // The three mover types are final, so their type ids say it without a cast.
    static const int rigidbody = ComponentTypes::Id<Rigidbody>();
    static const int controller = ComponentTypes::Id<CharacterController>();
    static const int agent = ComponentTypes::Id<NavAgent>();
    for (Transform* t = &o->transform(); t; t = t->parent()) {
        SceneObject& so = t->gameObject();
        for (const auto& up : so.components()) {
            const Component* c = up.get();
            const int id = c->typeId();
            if ((id == rigidbody || id == controller || id == agent) && c->isActiveAndEnabled()) return &so;
        }
    }
    return nullptr;
}

void PhysicsWorld::BuildFixtures(ColliderProxy* p) {
    BodyRecord* r = p->record;
    const ColliderShape sh = p->collider->shape();
    p->shape = sh;
    if (p->index >= 0) shapes_[size_t(p->index)].shape = sh;
    p->reports = sh.kind != ColliderKind::Controller;
    p->trigger = sh.isTrigger && sh.kind != ColliderKind::Controller;
    p->fixtureCount = 0;

    bool bad = false;
    const Vec3 s = r->scale;
    const Vec3 as = glm::abs(s);
    const Vec3 c = Vec3(Finite(sh.center.x, bad), Finite(sh.center.y, bad), Finite(sh.center.z, bad)) * s;

    b2FixtureDef fd;
    fd.friction = 0.f;  // slide along walls
    fd.restitution = 0.f;
    fd.isSensor = p->trigger;
    fd.density = p->trigger ? 0.f : 1.f;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(p);

    auto addCircle = [&](float x, float z, float radius) {
        b2CircleShape circle;
        circle.m_p.Set(x, z);
        circle.m_radius = radius;
        fd.shape = &circle;
        p->fixtures[p->fixtureCount++] = r->body->CreateFixture(&fd);
    };
    auto addBox = [&](float x, float z, float hx, float hz) {
        b2PolygonShape poly;
        poly.SetAsBox(std::max(hx, kMinExtent), std::max(hz, kMinExtent), b2Vec2(x, z), 0.f);
        if (p->trigger) poly.m_radius = 0.f;  // the solver's skin is for solids only
        fd.shape = &poly;
        p->fixtures[p->fixtureCount++] = r->body->CreateFixture(&fd);
    };

    switch (sh.kind) {
        case ColliderKind::Box: {
            const float hx = Extent(sh.size.x, bad) * as.x * 0.5f;
            const float hy = Extent(sh.size.y, bad) * as.y * 0.5f;
            const float hz = Extent(sh.size.z, bad) * as.z * 0.5f;
            addBox(c.x, c.z, hx, hz);
            p->yMin = c.y - hy;
            p->yMax = c.y + hy;
            break;
        }
        case ColliderKind::Sphere: {
            const float radius = std::max(Extent(sh.radius, bad) * std::max({as.x, as.y, as.z}), kMinExtent);
            addCircle(c.x, c.z, radius);
            p->yMin = c.y - radius;
            p->yMax = c.y + radius;
            break;
        }
        case ColliderKind::Capsule:
        case ColliderKind::Controller: {
            int dir = sh.direction;
            if (dir < 0 || dir > 2) {
                bad = true;
                dir = 1;
            }
            if (sh.kind == ColliderKind::Controller) dir = 1;
            const float radius0 = Extent(sh.radius, bad);
            const float height0 = Extent(sh.height, bad);
            if (dir == 1) {
                const float radius = std::max(radius0 * std::max(as.x, as.z), kMinExtent);
                const float half = std::max(height0 * as.y * 0.5f, radius);
                addCircle(c.x, c.z, radius);
                p->yMin = c.y - half;
                p->yMax = c.y + half;
            } else {
                const float axisScale = dir == 0 ? as.x : as.z;
                const float radius =
                    std::max(radius0 * (dir == 0 ? std::max(as.y, as.z) : std::max(as.x, as.y)), kMinExtent);
                const float half = std::max(height0 * axisScale * 0.5f, radius);
                const float seg = half - radius;  // half length of the straight part
                if (seg > kMinExtent) {
                    const float dx = dir == 0 ? seg : 0.f, dz = dir == 0 ? 0.f : seg;
                    addBox(c.x, c.z, dir == 0 ? seg : radius, dir == 0 ? radius : seg);
                    addCircle(c.x - dx, c.z - dz, radius);
                    addCircle(c.x + dx, c.z + dz, radius);
                } else {
                    addCircle(c.x, c.z, radius);
                }
                p->yMin = c.y - radius;
                p->yMax = c.y + radius;
            }
            break;
        }
    }
    ++stillEpoch_;
    if (bad && !p->warned) {
        p->warned = true;
        Log::Error(std::string(p->collider->typeName()) + " on '" + r->object->name +
                   "': negative, non-finite or out-of-range shape values; using safe ones");
    }
    ApplyMass(r);
}

void PhysicsWorld::DestroyFixtures(ColliderProxy* p) {
    for (int i = 0; i < p->fixtureCount; ++i) p->record->body->DestroyFixture(p->fixtures[i]);
    p->fixtureCount = 0;
    ++stillEpoch_;
    ApplyMass(p->record);
}

bool PhysicsWorld::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const ColliderProxy* pa = ProxyOf(a);
    const ColliderProxy* pb = ProxyOf(b);
    if (!pa || !pb) return false;
    if (pa->trigger || pb->trigger) return false;  // triggers are found by our own overlap pass
    return !SameMover(pa->record, pb->record);     // a walker never bumps into its own parts
}

// ---------------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->proxy_ || !c->IsAlive()) return;
    BodyRecord* r = FindOrCreateRecord(&c->gameObject());
    auto* p = new ColliderProxy;
    p->collider = c;
    p->record = r;
    r->colliders.push_back(p);
    c->proxy_ = p;
    p->index = int(shapes_.size());
    shapes_.push_back({c, p, {}});
    if (auto* cc = dynamic_cast<CharacterController*>(c)) {
        cc->pendingMove_ = Vec3(0.f);
        cc->velocity_ = Vec3(0.f);
        if (!r->controller) r->controller = cc;
        UpdateBodyType(r);
        MoversChanged(c->gameObject());
    }
    BuildFixtures(p);
    SyncRecord(r, false);
    if (!p->trigger && !HasMover(r)) ++staticRevision_;
}

void PhysicsWorld::RemoveCollider(Collider* c, bool deliverExits) {
    ColliderProxy* p = c->proxy_;
    if (!p) return;
    BodyRecord* r = p->record;
    const bool staticSolid = !p->trigger && !HasMover(r);

    // Take its pairs out first, so handlers called below see a world without this collider.
    const size_t depth = size_t(removalDepth_);
    if (exitStack_.size() <= depth) exitStack_.resize(depth + 1);
    exitStack_[depth].clear();
    size_t w = 0;
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const TriggerPair& tp = pairs_[i];
        if (tp.lo == c || tp.hi == c) {
            if (tp.entered) exitStack_[depth].push_back(tp);
            continue;
        }
        pairs_[w++] = tp;
    }
    if (w != pairs_.size()) ++pairsRevision_;
    pairs_.resize(w);

    DestroyFixtures(p);
    r->colliders.erase(std::find(r->colliders.begin(), r->colliders.end(), p));
    if (p->dyingAt >= 0) DropDying(p->dyingAt);
    shapes_[size_t(p->index)] = shapes_.back();
    shapes_[size_t(p->index)].proxy->index = p->index;
    shapes_.pop_back();
    c->proxy_ = nullptr;
    delete p;
    if (r->controller == c) {
        r->controller = nullptr;
        for (ColliderProxy* other : r->colliders)  // another controller on the object takes over
            if (auto* cc = dynamic_cast<CharacterController*>(other->collider)) {
                r->controller = cc;
                break;
            }
        UpdateBodyType(r);
        MoversChanged(c->gameObject());
    }
    ReleaseRecordIfEmpty(r);
    if (staticSolid) ++staticRevision_;

    if (!deliverExits) return;
    ++removalDepth_;
    for (size_t i = 0; i < exitStack_[depth].size(); ++i) {
        const TriggerPair tp = exitStack_[depth][i];  // a copy: nested removals may grow the stack
        DeliverTo(EventKind::Exit, tp);
    }
    --removalDepth_;
}

void PhysicsWorld::AddRigidbody(Rigidbody* rb) {
    if (rb->registered_ || !rb->IsAlive()) return;
    BodyRecord* r = FindOrCreateRecord(&rb->gameObject());
    if (r->rigidbody && r->rigidbody != rb) {
        Log::Error("Rigidbody on '" + r->object->name + "': the object already has one; this one is ignored");
        return;
    }
    r->rigidbody = rb;
    rb->registered_ = true;
    rb->pendingAcceleration_ = Vec3(0.f);
    rigid_.push_back(r);
    UpdateBodyType(r);
    ApplyMass(r);
    MoversChanged(rb->gameObject());
}

void PhysicsWorld::RemoveRigidbody(Rigidbody* rb) {
    if (!rb->registered_) return;
    rb->registered_ = false;
    if (rb->dyingAt_ >= 0) DropDying(rb->dyingAt_);
    auto* r = dynamic_cast<BodyRecord*>(rb->gameObject().transform().watcher());
    if (!r || r->rigidbody != rb) return;
    r->rigidbody = nullptr;
    rigid_.erase(std::find(rigid_.begin(), rigid_.end(), r));
    UpdateBodyType(r);
    MoversChanged(rb->gameObject());
    ReleaseRecordIfEmpty(r);
}

void PhysicsWorld::MoversChanged(SceneObject& o) {
    if (auto* r = dynamic_cast<BodyRecord*>(o.transform().watcher())) {
        r->recheckMover = true;
        Touch(r);
    }
    for (Transform* child : o.transform().children()) MoversChanged(child->gameObject());
}

void PhysicsWorld::Dying(Collider* c) {
    ColliderProxy* p = c->proxy_;
    if (!p || p->dyingAt >= 0) return;
    p->dyingAt = int(dying_.size());
    dying_.push_back({c, nullptr});
}

void PhysicsWorld::Dying(Rigidbody* rb) {
    if (!rb->registered_ || rb->dyingAt_ >= 0) return;
    rb->dyingAt_ = int(dying_.size());
    dying_.push_back({nullptr, rb});
}

void PhysicsWorld::DropDying(int at) {
    // Swap with the last: O(1), so tearing down many objects stays linear.
    auto mark = [](const DyingEntry& d, int i) {
        if (d.collider)
            d.collider->proxy_->dyingAt = i;
        else
            d.body->dyingAt_ = i;
    };
    mark(dying_[size_t(at)], -1);
    if (size_t(at) + 1 != dying_.size()) {
        dying_[size_t(at)] = dying_.back();
        mark(dying_[size_t(at)], at);
    }
    dying_.pop_back();
}

void PhysicsWorld::SetMover(BodyRecord* r, SceneObject* m) {
    const bool had = HasMover(r);
    r->mover = m;
    if (had == HasMover(r)) return;
    ++stillEpoch_;
    if (had)
        moving_.erase(std::find(moving_.begin(), moving_.end(), r));
    else
        moving_.push_back(r);
}

// ---------------------------------------------------------------------------------------------
// Syncing bodies with transforms

void PhysicsWorld::SyncRecord(BodyRecord* r, bool recheckMover) {
    Transform& t = r->object->transform();
    const uint32_t v = t.version();
    const bool moved = v != r->version;
    if (moved || recheckMover) {
        // A changed transform may be a new parent, which can change who the object moves with.
        SceneObject* m = FindMover(r->object);
        if (Ref<SceneObject>(m).handle() != r->mover.handle()) {
            const bool solid = HasSolid(r);
            SetMover(r, m);
            for (ColliderProxy* p : r->colliders)
                for (int i = 0; i < p->fixtureCount; ++i) p->fixtures[i]->Refilter();
            if (solid) ++staticRevision_;
        }
    }
    UpdateBodyType(r);
    if (!moved) return;

    const Vec3 s = t.lossyScale();
    if (!SameVec(s, r->scale)) {
        r->scale = s;
        for (ColliderProxy* p : r->colliders)
            if (p->collider->IsAlive()) RebuildShape(p);
    }
    // Most moves are walks that leave the facing alone: the angle is worked out only for a new
    // world rotation.
    const Vec3 at = t.position();
    const b2Vec2 pos(at.x, at.z);
    const Quat q = t.rotation();
    float angle = r->syncedAngle;
    if (!SameQuat(q, r->syncedRotation)) {
        angle = PlaneAngle(q);
        r->syncedRotation = q;
    }
    if (pos != r->synced || angle != r->syncedAngle) {
        r->body->SetTransform(pos, angle);
        r->synced = pos;
        r->syncedAngle = angle;
        if (!HasMover(r)) {
            ++stillEpoch_;
            if (HasSolid(r)) ++staticRevision_;
        }
    }
    r->version = v;
}

void PhysicsWorld::RebuildShape(ColliderProxy* p) {
    const bool wasStaticSolid = !p->trigger && !HasMover(p->record);
    DestroyFixtures(p);
    BuildFixtures(p);
    if (wasStaticSolid || (!p->trigger && !HasMover(p->record))) ++staticRevision_;
}

void PhysicsWorld::SyncChanged(bool withShapes) {
    // In slot order, as a walk over every record would meet them: Box2D then sees the bodies
    // moved in the same order whatever order the transforms changed in (its new contacts, and
    // so the solver, follow that order). Records released since they were queued left nulls.
    changed_.erase(std::remove(changed_.begin(), changed_.end(), nullptr), changed_.end());
    std::sort(changed_.begin(), changed_.end(),
              [](const BodyRecord* a, const BodyRecord* b) { return a->slot < b->slot; });
    // Syncing reads transforms and never writes them, so the list does not grow meanwhile; a
    // record released inside (it cannot be, but cheaply guarded) leaves a null entry.
    for (size_t i = 0; i < changed_.size(); ++i) {
        BodyRecord* r = changed_[i];
        if (!r) continue;
        r->queued = false;
        const bool recheck = r->recheckMover;
        r->recheckMover = false;
        if (r->object->IsAlive()) SyncRecord(r, recheck);
    }
    changed_.clear();
    if (withShapes) SyncShapes();
}

void PhysicsWorld::SyncShapes() {
    // Shapes and the kinematic flag are plain fields that code writes directly, so they are
    // compared here: one tight pass over the registered colliders and bodies, no transforms.
    for (BodyRecord* r : rigid_) {
        UpdateBodyType(r);
        if (!r->dynamic) HoldFrozen(r->rigidbody->constraints, r->rigidbody->velocity);  // integrated ones: in the step
    }
    for (ShapeWatch& w : shapes_)
        if (!ShapeUnchanged(w.collider, w.shape) && w.collider->IsAlive()) RebuildShape(w.proxy);
}

void PhysicsWorld::SyncTransforms() { SyncChanged(true); }

void PhysicsWorld::RemoveDead() {
    if (dying_.empty()) return;
    // In the order of the records' slots and each record's colliders, its body last.
    dead_.clear();
    for (const DyingEntry& d : dying_) {
        uint64_t key = 0;
        if (d.collider) {
            const ColliderProxy* p = d.collider->proxy_;
            const auto& list = p->record->colliders;
            key = uint64_t(uint32_t(p->record->slot)) << 32 |
                  uint64_t(std::find(list.begin(), list.end(), p) - list.begin());
        } else if (auto* r = dynamic_cast<BodyRecord*>(d.body->gameObject().transform().watcher())) {
            key = uint64_t(uint32_t(r->slot)) << 32 | 0xFFFFFFFFu;
        }
        dead_.push_back({key, d});
    }
    std::sort(dead_.begin(), dead_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Components are freed only at the end of the frame, after they left the world, so every
    // pointer here is valid; an exit handler of an earlier removal may have removed one already.
    for (const auto& [key, d] : dead_) {
        if (d.collider) {
            if (d.collider->proxy_) RemoveCollider(d.collider);
        } else if (d.body->registered_) {
            RemoveRigidbody(d.body);
        }
    }
}

void PhysicsWorld::SetVelocities(float dt) {
    for (BodyRecord* r : dynamic_) {
        if (CharacterController* cc = r->controller) {
            const Vec3 m = cc->pendingMove_;
            r->body->SetLinearDamping(0.f);
            if (std::isfinite(m.x) && std::isfinite(m.z))
                r->body->SetLinearVelocity(b2Vec2(m.x / dt, m.z / dt));
            else
                r->body->SetLinearVelocity(b2Vec2(0, 0));
        } else if (Rigidbody* rb = r->rigidbody) {
            rb->velocity += rb->pendingAcceleration_ * dt;
            rb->pendingAcceleration_ = Vec3(0.f);
            if (rb->useGravity) rb->velocity.y += Physics::kGravity * dt;
            if (!std::isfinite(rb->velocity.x) || !std::isfinite(rb->velocity.y) || !std::isfinite(rb->velocity.z))
                rb->velocity = Vec3(0.f);
            HoldFrozen(rb->constraints, rb->velocity);
            const float wantMass = std::max(rb->mass, 1e-4f);
            if (std::isfinite(wantMass) && r->body->GetMass() != wantMass) ApplyMass(r);
            r->body->SetLinearDamping(std::isfinite(rb->drag) ? std::max(rb->drag, 0.f) : 0.f);
            r->body->SetLinearVelocity(b2Vec2(rb->velocity.x, rb->velocity.z));
        }
    }
}

void PhysicsWorld::WriteBack(float dt) {
    for (BodyRecord* r : dynamic_) {
        if (!r->object->IsAlive()) continue;
        Transform& t = r->object->transform();
        const Vec3 p = t.position();
        b2Vec2 b = r->body->GetPosition();
        Vec3 np(b.x, p.y, b.y);
        if (CharacterController* cc = r->controller) {
            if (std::isfinite(cc->pendingMove_.y)) np.y = p.y + cc->pendingMove_.y;
            cc->velocity_ = (np - p) / dt;
            cc->pendingMove_ = Vec3(0.f);
            r->body->SetLinearVelocity(b2Vec2(0, 0));  // it moves only when told
        } else if (Rigidbody* rb = r->rigidbody) {
            const b2Vec2 bv = r->body->GetLinearVelocity();
            rb->velocity.x = bv.x;
            rb->velocity.z = bv.y;
            const float drag = std::isfinite(rb->drag) ? std::max(rb->drag, 0.f) : 0.f;
            rb->velocity.y *= 1.f / (1.f + dt * drag);
            np.y = p.y + rb->velocity.y * dt;
            const RigidbodyConstraints frozen = rb->constraints;
            const bool holdX = Has(frozen, RigidbodyConstraints::FreezePositionX);
            const bool holdZ = Has(frozen, RigidbodyConstraints::FreezePositionZ);
            if (holdX || holdZ) {
                // A push from a collision is undone on the held axes, in the body too.
                if (holdX) np.x = p.x;
                if (holdZ) np.z = p.z;
                const b2Vec2 held(np.x, np.z);
                if (held != b) {
                    r->body->SetTransform(held, r->body->GetAngle());
                    b = held;
                }
            }
            HoldFrozen(frozen, rb->velocity);
            if (Has(frozen, RigidbodyConstraints::FreezePositionY)) {
                np.y = p.y;
            } else if (rb->useGravity) {
                float lowest = 0.f;  // the bottom of the lowest collider, relative to the origin
                bool any = false;
                for (const ColliderProxy* cp : r->colliders) {
                    lowest = any ? std::min(lowest, cp->yMin) : cp->yMin;
                    any = true;
                }
                const float floorY = Physics::kFloorHeight - lowest;
                if (np.y <= floorY) {
                    np.y = floorY;
                    if (rb->velocity.y < 0) rb->velocity.y = 0;
                    const float speed = std::sqrt(rb->velocity.x * rb->velocity.x + rb->velocity.z * rb->velocity.z);
                    const float slow = kFloorFriction * -Physics::kGravity * dt;
                    const float k = speed > slow ? (speed - slow) / speed : 0.f;
                    rb->velocity.x *= k;
                    rb->velocity.z *= k;
                }
            }
        }
        if (np != p) t.SetPosition(np);
        r->synced = b;
        r->version = t.version();
    }
}

// ---------------------------------------------------------------------------------------------
// Trigger pairs and reports

void PhysicsWorld::GatherNear(ColliderProxy* p, const b2AABB& own) {
    const b2Vec2 margin(kNearMargin, kNearMargin);
    p->nearBox.lowerBound = own.lowerBound - margin;
    p->nearBox.upperBound = own.upperBound + margin;
    p->nearEpoch = stillEpoch_;
    p->nearCount = 0;
    p->nearOverflow = false;
    query_.clear();
    Collect collect(query_);
    world_.QueryAABB(&collect, p->nearBox);
    for (b2Fixture* f : query_) {
        const ColliderProxy* o = ProxyOf(f);
        if (!o || HasMover(o->record) || !o->reports || !(p->trigger || o->trigger)) continue;
        if (p->nearCount == ColliderProxy::kNearMax) {
            p->nearOverflow = true;
            return;
        }
        p->near[p->nearCount++] = f;
    }
}

void PhysicsWorld::ConsiderPair(BodyRecord* r, ColliderProxy* p, const b2Shape* shape, const b2Transform& xf,
                                b2Fixture* f) {
    ColliderProxy* o = ProxyOf(f);
    if (!o || o == p || !o->reports || !(p->trigger || o->trigger)) return;
    if (o->record == r || SameMover(o->record, r)) return;
    const uint32_t pid = p->collider->creationId_;
    const uint32_t oid = o->collider->creationId_;
    if (HasMover(o->record) && oid < pid) return;  // the other side's pass finds it
    if (!o->collider->IsAlive()) return;
    if (!ShapesOverlap(shape, xf, f->GetShape(), f->GetBody()->GetTransform())) return;
    TriggerPair tp;
    const bool pLow = pid < oid;
    tp.lo = pLow ? p->collider : o->collider;
    tp.hi = pLow ? o->collider : p->collider;
    tp.loId = pLow ? pid : oid;
    tp.hiId = pLow ? oid : pid;
    tp.loMover = pLow ? r->mover : o->record->mover;
    tp.hiMover = pLow ? o->record->mover : r->mover;
    found_.push_back(tp);
}

void PhysicsWorld::FindPairsByQuery() {
    Collect collect(query_);
    for (BodyRecord* r : moving_) {
        if (!r->object->IsAlive()) continue;
        const b2Transform& xf = r->body->GetTransform();
        for (ColliderProxy* p : r->colliders) {
            if (!p->reports || !p->collider->IsAlive()) continue;
            for (int i = 0; i < p->fixtureCount; ++i) {
                const b2Shape* shape = p->fixtures[i]->GetShape();
                b2AABB box;
                shape->ComputeAABB(&box, xf, 0);
                query_.clear();
                world_.QueryAABB(&collect, box);
                for (b2Fixture* f : query_) ConsiderPair(r, p, shape, xf, f);
            }
        }
    }
}

void PhysicsWorld::FindPairsDirect() {
    // The boxes of every moving fixture that reports, each a little larger than its shape.
    movers_.clear();
    const b2Vec2 slack(kCullSlack, kCullSlack);
    for (BodyRecord* r : moving_) {
        if (!r->object->IsAlive()) continue;
        const b2Transform& xf = r->body->GetTransform();
        for (ColliderProxy* p : r->colliders) {
            if (!p->reports || !p->collider->IsAlive()) continue;
            for (int i = 0; i < p->fixtureCount; ++i) {
                MoverBox m{p, r, i, p->collider->creationId_, {}};
                p->fixtures[i]->GetShape()->ComputeAABB(&m.box, xf, 0);
                m.box.lowerBound -= slack;
                m.box.upperBound += slack;
                movers_.push_back(m);
            }
        }
    }
    Collect collect(query_);
    for (size_t a = 0; a < movers_.size();) {
        ColliderProxy* p = movers_[a].proxy;
        BodyRecord* r = movers_[a].record;
        size_t end = a + 1;
        b2AABB own = movers_[a].box;
        for (; end < movers_.size() && movers_[end].proxy == p; ++end) own.Combine(movers_[end].box);
        if (p->nearEpoch != stillEpoch_ || !p->nearBox.Contains(own)) GatherNear(p, own);
        const b2Transform& xf = r->body->GetTransform();
        const uint32_t pid = movers_[a].id;
        for (size_t e = a; e < end; ++e) {
            const b2Shape* shape = p->fixtures[movers_[e].fixture]->GetShape();
            const b2AABB& box = movers_[e].box;
            if (p->nearOverflow) {
                query_.clear();
                world_.QueryAABB(&collect, box);
                for (b2Fixture* f : query_) ConsiderPair(r, p, shape, xf, f);
            } else {
                for (int k = 0; k < p->nearCount; ++k)
                    if (b2TestOverlap(p->near[k]->GetAABB(0), box)) ConsiderPair(r, p, shape, xf, p->near[k]);
            }
            for (const MoverBox& q : movers_)
                if (q.id > pid && q.record != r && b2TestOverlap(q.box, box))
                    ConsiderPair(r, p, shape, xf, q.proxy->fixtures[q.fixture]);
        }
        a = end;
    }
}

void PhysicsWorld::FindPairs() {
    // Each moving collider pairs with the still fixtures near it (gathered once, then reused
    // while it stays near) and, when there are few movers, with the other movers directly; with
    // many it asks the broad phase each step. Either way the exact overlap test decides, and the
    // culling boxes are a little larger than the shapes, so the pairs found are the same.
    found_.clear();
    if (moving_.size() <= kDirectMovers)
        FindPairsDirect();
    else
        FindPairsByQuery();
    std::sort(found_.begin(), found_.end(), PairLess);
    found_.erase(
        std::unique(found_.begin(), found_.end(),
                    [](const TriggerPair& a, const TriggerPair& b) { return a.loId == b.loId && a.hiId == b.hiId; }),
        found_.end());

    // Compare with the overlaps of the last step: exits first, then enters, then stays.
    events_.clear();
    for (int pass = 0; pass < 3; ++pass) {
        size_t i = 0, j = 0;
        while (i < pairs_.size() || j < found_.size()) {
            const bool takeOld = j == found_.size() || (i < pairs_.size() && PairLess(pairs_[i], found_[j]));
            const bool takeNew = i == pairs_.size() || (j < found_.size() && PairLess(found_[j], pairs_[i]));
            if (takeOld) {
                if (pass == 0 && pairs_[i].entered) events_.push_back({EventKind::Exit, pairs_[i]});
                ++i;
            } else if (takeNew) {
                if (pass == 1) events_.push_back({EventKind::Enter, found_[j]});
                ++j;
            } else {
                found_[j].entered = pairs_[i].entered;
                if (pass == 1 && !pairs_[i].entered) events_.push_back({EventKind::Enter, found_[j]});
                if (pass == 2 && pairs_[i].entered) events_.push_back({EventKind::Stay, found_[j]});
                ++i;
                ++j;
            }
        }
    }
    pairs_.swap(found_);
    ++pairsRevision_;
}

TriggerPair* PhysicsWorld::FindPair(uint32_t loId, uint32_t hiId) {
    TriggerPair key;
    key.loId = loId;
    key.hiId = hiId;
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, PairLess);
    if (it == pairs_.end() || it->loId != loId || it->hiId != hiId) return nullptr;
    return &*it;
}

bool PhysicsWorld::PairLive(const TriggerPair& pair) const {
    return const_cast<PhysicsWorld*>(this)->FindPair(pair.loId, pair.hiId) != nullptr;
}

void PhysicsWorld::Deliver() {
    for (size_t k = 0; k < events_.size(); ++k) {
        const Event e = events_[k];
        if (e.kind == EventKind::Exit) {
            DeliverTo(EventKind::Exit, e.pair);
            continue;
        }
        // A side destroyed by an earlier handler hears nothing more; the pair's exit comes when
        // the collider leaves the world (the next step or the end of the frame).
        if (!e.pair.lo->IsAlive() || !e.pair.hi->IsAlive()) continue;
        TriggerPair* tp = FindPair(e.pair.loId, e.pair.hiId);
        if (!tp) continue;  // one side left during this delivery
        if (e.kind == EventKind::Enter)
            tp->entered = true;
        else if (!tp->entered)
            continue;
        DeliverTo(e.kind, e.pair);
    }
}

void PhysicsWorld::DeliverTo(EventKind kind, const TriggerPair& pair) {
    const TriggerPair* check = kind == EventKind::Exit ? nullptr : &pair;
    auto side = [&](Collider* self, const Ref<SceneObject>& mover, Collider* other) {
        SceneObject* own = &self->gameObject();
        if (!CallHandlers(own, kind, *other, check)) return false;
        SceneObject* m = mover.Get();
        if (m && m != own && !CallHandlers(m, kind, *other, check)) return false;
        return true;
    };
    if (!side(pair.lo, pair.loMover, pair.hi)) return;
    side(pair.hi, pair.hiMover, pair.lo);
}

bool PhysicsWorld::CallHandlers(SceneObject* o, EventKind kind, Collider& other, const TriggerPair* check) {
    if (!o->IsAlive() || !o->activeInHierarchy()) return true;
    // A pair can only end inside a handler by a removal, which bumps pairsRevision_: the pair
    // is looked up again only then.
    uint64_t seen = pairsRevision_;
    const auto& comps = o->components();
    for (size_t i = 0; i < comps.size(); ++i) {  // handlers may add components: re-read the size
        Component* c = comps[i].get();
        if (!c->isActiveAndEnabled()) continue;
        switch (kind) {
            case EventKind::Enter:
                c->OnTriggerEnter(other);
                break;
            case EventKind::Stay:
                c->OnTriggerStay(other);
                break;
            case EventKind::Exit:
                c->OnTriggerExit(other);
                break;
        }
        if (check && pairsRevision_ != seen) {
            if (!PairLive(*check)) return false;  // the pair ended inside the handler
            seen = pairsRevision_;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsWorld::FixedStep(float dt) {
    if (!(dt > 0)) return;
    RemoveDead();
    SyncChanged(true);
    SetVelocities(dt);
    world_.Step(dt, kVelocityIterations, kPositionIterations);
    WriteBack(dt);
    SyncChanged(false);  // colliders on children of the bodies that just moved
    FindPairs();
    Deliver();
}

// ---------------------------------------------------------------------------------------------
// Queries

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t layerMask, RaycastHit* hit,
                           TriggerQuery triggers) {
    const float len = glm::length(direction);
    if (!(len > 1e-12f) || !std::isfinite(len) || !(maxDistance > 0) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return false;
    const Vec3 d = direction / len;
    const float L = std::min(maxDistance, kMaxRayLength);
    SyncChanged(true);

    const b2Vec2 a(origin.x, origin.z);
    const b2Vec2 planar(d.x, d.z);
    const bool vertical = planar.Length() * L < 1e-6f;
    const b2Vec2 b = vertical ? a : a + L * planar;
    b2AABB box;
    box.lowerBound = b2Min(a, b) - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = b2Max(a, b) + b2Vec2(1e-4f, 1e-4f);
    query_.clear();
    Collect collect(query_);
    world_.QueryAABB(&collect, box);

    constexpr float kInf = std::numeric_limits<float>::infinity();
    float best = kInf;
    uint32_t bestId = 0;
    RaycastHit result;
    for (b2Fixture* f : query_) {
        const ColliderProxy* p = ProxyOf(f);
        if (!p || !p->collider->IsAlive() || !LayerIn(p->collider, layerMask)) continue;
        if (p->trigger && triggers == TriggerQuery::Ignore) continue;
        // The interval of the ray inside the footprint on the plane...
        float t0 = -kInf, t1 = kInf;
        b2Vec2 n(0, 0);
        if (vertical) {
            if (!f->TestPoint(a)) continue;
        } else {
            if (!f->TestPoint(a)) {
                b2RayCastInput in{a, b, 1.f};
                b2RayCastOutput out;
                if (!f->RayCast(&out, in, 0)) continue;
                t0 = out.fraction * L;
                n = out.normal;
            }
            if (!f->TestPoint(b)) {
                b2RayCastInput in{b, a, 1.f};
                b2RayCastOutput out;
                if (f->RayCast(&out, in, 0)) t1 = (1.f - out.fraction) * L;
            }
        }
        // ...and inside the height range.
        const float y = p->record->object->transform().position().y;
        const float yMin = y + p->yMin, yMax = y + p->yMax;
        float ty0 = -kInf, ty1 = kInf;
        if (std::abs(d.y) < 1e-9f) {
            if (origin.y < yMin || origin.y > yMax) continue;
        } else {
            ty0 = (yMin - origin.y) / d.y;
            ty1 = (yMax - origin.y) / d.y;
            if (ty0 > ty1) std::swap(ty0, ty1);
        }
        const float tin = std::max(t0, ty0), tout = std::min(t1, ty1);
        if (tin > tout || tin < 0.f || tin > L) continue;  // missed, started inside, or too far
        const uint32_t id = p->collider->creationId();
        if (tin > best || (tin == best && id > bestId)) continue;
        best = tin;
        bestId = id;
        result.collider = p->collider;
        result.distance = tin;
        result.point = origin + d * tin;
        result.normal = t0 >= ty0 ? Vec3(n.x, 0.f, n.y) : Vec3(0.f, d.y > 0 ? -1.f : 1.f, 0.f);
    }
    if (!result.collider) return false;
    if (hit) *hit = result;
    return true;
}

int PhysicsWorld::Overlap(const b2Shape& shape, const b2Transform& xf, std::vector<Collider*>& out, int32_t layerMask,
                          TriggerQuery triggers) {
    out.clear();
    SyncChanged(true);
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    query_.clear();
    Collect collect(query_);
    world_.QueryAABB(&collect, box);
    for (b2Fixture* f : query_) {
        const ColliderProxy* p = ProxyOf(f);
        if (!p || !p->collider->IsAlive() || !LayerIn(p->collider, layerMask)) continue;
        if (p->trigger && triggers == TriggerQuery::Ignore) continue;
        if (!b2TestOverlap(&shape, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform())) continue;
        out.push_back(p->collider);
    }
    std::sort(out.begin(), out.end(), [](Collider* x, Collider* y) { return x->creationId() < y->creationId(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return int(out.size());
}

}  // namespace pw::detail
