/*
 * Connects the collider and body components, and the static queries, to detail::PhysicsWorld,
 * which does the simulating. Components join the world in OnEnable, leave it in OnDisable and
 * report through OnMarkedDead when they are about to go. Each collider's shape() packs its fields
 * into the one ColliderShape form. Queries check their input and lay the scene's x and z on
 * Box2D's x and y.
 */
#include "platform/Physics.h"

#include <cmath>

#include "platform/detail/PhysicsWorld.h"

namespace pw {
namespace {
uint32_t gNextColliderId = 0;

// Null when no engine runs, which can be so while components are torn down, so each caller tests
// the result.
detail::PhysicsWorld* World() {
    Engine* e = Engine::TryGet();
    return e ? &e->System<detail::PhysicsWorld>() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Colliders

Collider::Collider() : creationId_(++gNextColliderId) {}

// A copy (a cloned template) is a new collider: its own id, not yet in the world.
Collider::Collider(const Collider& o)
    : Component(o), isTrigger(o.isTrigger), center(o.center), creationId_(++gNextColliderId) {}

Collider::~Collider() {
    // The derived part is already gone here, so nothing reached from this call may use shape(),
    // which is pure virtual in this class.
    if (proxy_)
        if (auto* w = World()) w->RemoveCollider(this, false);
}

void Collider::Visit(Fields& f) {
    f("isTrigger", isTrigger);
    f("center", center);
}

void Collider::OnEnable() {
    if (auto* w = World()) w->AddCollider(this);
}

void Collider::OnDisable() {
    if (proxy_)
        if (auto* w = World()) w->RemoveCollider(this);
}

void Collider::OnDestroy() { OnDisable(); }

void Collider::OnMarkedDead() {
    // The collider keeps its proxy for now; the world only learns that it is dying and takes it
    // out later.
    if (proxy_)
        if (auto* w = World()) w->Dying(this);
}

void BoxCollider::Visit(Fields& f) {
    Collider::Visit(f);
    f("size", size);
}

ColliderShape BoxCollider::shape() const {
    // Fields that the kind does not use keep their defaults, so a reader must look at `kind`
    // before the dimensions.
    ColliderShape s;
    s.kind = ColliderKind::Box;
    s.isTrigger = isTrigger;
    s.center = center;
    s.size = size;
    return s;
}

void SphereCollider::Visit(Fields& f) {
    Collider::Visit(f);
    f("radius", radius);
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderKind::Sphere;
    s.isTrigger = isTrigger;
    s.center = center;
    s.radius = radius;
    return s;
}

void CapsuleCollider::Visit(Fields& f) {
    Collider::Visit(f);
    f("radius", radius);
    f("height", height);
    f("direction", direction);
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderKind::Capsule;
    s.isTrigger = isTrigger;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

void CharacterController::Visit(Fields& f) {
    // Collider::Visit is not called, so isTrigger is no field of a controller. shape() leaves it
    // out as well, and a controller is therefore always solid.
    f("center", center);
    f("radius", radius);
    f("height", height);
}

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.kind = ColliderKind::Controller;
    s.center = center;
    s.radius = radius;
    s.height = height;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Rigidbody

Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass(o.mass),
      drag(o.drag),
      useGravity(o.useGravity),
      isKinematic(o.isKinematic),
      velocity(o.velocity),
      constraints(o.constraints) {}

// The velocity is not visited, though the copy constructor does carry it over to a clone.
void Rigidbody::Visit(Fields& f) {
    f("mass", mass);
    f("drag", drag);
    f("useGravity", useGravity);
    f("isKinematic", isKinematic);
    f("constraints", constraints);
}

void Rigidbody::LockRotation(bool) { constraints = RigidbodyConstraints::FreezeRotation; }
void Rigidbody::LockRotation(bool, bool, bool) { constraints = RigidbodyConstraints::FreezeRotation; }
void Rigidbody::LockPosition(bool) { constraints = RigidbodyConstraints::FreezePosition; }
void Rigidbody::Lock(bool lock) {
    LockRotation(lock);
    LockPosition(lock);
}

void Rigidbody::OnEnable() {
    if (auto* w = World()) w->AddRigidbody(this);
}

void Rigidbody::OnDisable() {
    if (registered_)
        if (auto* w = World()) w->RemoveRigidbody(this);
}

void Rigidbody::OnDestroy() { OnDisable(); }

void Rigidbody::OnMarkedDead() {
    if (registered_)
        if (auto* w = World()) w->Dying(this);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    // One NaN or infinity would stay in the sums below and spoil every later position, so the
    // whole force is dropped.
    if (!std::isfinite(force.x) || !std::isfinite(force.y) || !std::isfinite(force.z)) return;
    // Keeps the divisions below finite when the mass is zero or negative.
    const float m = mass > 1e-4f && std::isfinite(mass) ? mass : 1e-4f;
    switch (mode) {
        case ForceMode::Force:
            // Adds up over several calls until a step consumes it: force 10 on mass 2 adds 5
            // units/s². The same number as an Impulse changes the velocity by 5 units/s
            // immediately.
            pendingAcceleration_ += force / m;
            break;
        case ForceMode::Acceleration:
            pendingAcceleration_ += force;
            break;
        case ForceMode::Impulse:
            velocity += force / m;
            break;
        case ForceMode::VelocityChange:
            velocity += force;
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t layerMask, RaycastHit* hit,
                      TriggerQuery triggers) {
    auto* w = World();
    return w && w->Raycast(origin, direction, maxDistance, layerMask, hit, triggers);
}

int Physics::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, int32_t layerMask,
                           TriggerQuery triggers) {
    // Cleared before any early return, so a refused query leaves no results from an earlier one.
    out.clear();
    auto* w = World();
    // Written as !(radius >= 0) so that NaN is refused along with negative values. The height of
    // `center` is not checked because it is not used.
    if (!w || !(radius >= 0) || !std::isfinite(radius) || !std::isfinite(center.x) || !std::isfinite(center.z))
        return 0;
    b2CircleShape circle;
    circle.m_p.SetZero();
    // A radius of 0 is allowed and becomes a tiny circle, in effect a point query.
    circle.m_radius = std::max(radius, 1e-4f);
    b2Transform xf;
    xf.Set(b2Vec2(center.x, center.z), 0.f);
    return w->Overlap(circle, xf, out, layerMask, triggers);
}

int Physics::OverlapBox(Vec3 center, Vec3 halfExtents, std::vector<Collider*>& out, Quat orientation, int32_t layerMask,
                        TriggerQuery triggers) {
    out.clear();
    auto* w = World();
    const float hx = std::abs(halfExtents.x), hz = std::abs(halfExtents.z);
    if (!w || !std::isfinite(hx) || !std::isfinite(hz) || !std::isfinite(center.x) || !std::isfinite(center.z))
        return 0;
    b2PolygonShape box;
    box.SetAsBox(std::max(hx, 1e-4f), std::max(hz, 1e-4f));
    // Box2D gives polygons a thin skin by default; without it, only the box's real edges count.
    box.m_radius = 0.f;
    const Vec3 r = orientation * Vec3(1, 0, 0);  // yaw only, as for colliders
    const Vec3 f = orientation * Vec3(0, 0, 1);
    // Both rotated axes give the same yaw, and the one with the longer shadow on the plane is
    // used, since a nearly vertical axis has no reliable heading. A quarter turn about y sends x
    // to (0, 0, -1) and gives -90 degrees, as the angle runs from x towards z.
    const float angle = r.x * r.x + r.z * r.z >= f.x * f.x + f.z * f.z ? std::atan2(r.z, r.x) : std::atan2(-f.x, f.z);
    b2Transform xf;
    // A broken quaternion yields NaN, and the box is then tested unrotated.
    xf.Set(b2Vec2(center.x, center.z), std::isfinite(angle) ? angle : 0.f);
    return w->Overlap(box, xf, out, layerMask, triggers);
}

void Physics::SyncTransforms() {
    if (auto* w = World()) w->SyncTransforms();
}

PW_COMPONENT(Collider);
PW_COMPONENT(BoxCollider);
PW_COMPONENT(SphereCollider);
PW_COMPONENT(CapsuleCollider);
PW_COMPONENT(CharacterController);
PW_COMPONENT(Rigidbody);

}  // namespace pw
