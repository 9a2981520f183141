#pragma once
// Physics on the floor plane: colliders (solid or trigger), a character controller that slides
// along solid colliders, simple rigid bodies, trigger reports, raycasts and overlap queries.
//
// The floor plane x–z is the simulation plane; height does not collide. A collider is a shape on
// the plane (box, circle, capsule) extruded into a vertical prism over its height range; only
// raycasts look at the height range.
//
// Each fixed step, after every FixedUpdate: the world takes the transforms that changed since the
// last step (a changed Transform::version(), no scene scan), moves character controllers by their
// Move displacement and rigid bodies by their velocity, writes the resolved positions back into
// the transforms, then reports trigger overlaps.
//
// Trigger reports (the rules the game's zone logic relies on):
//  - A pair of colliders on different objects reports when at least one of them is a trigger and
//    their footprints overlap. Character controllers move and block but never report: an object
//    that should see zones carries a trigger collider (its "trigger volume").
//  - At least one side must move with a mover: a Rigidbody (kinematic too), a CharacterController
//    or a NavAgent on its object or on an ancestor. Two colliders that both stand still in the
//    scene (zones, walls, machines) never report to each other, and neither do two colliders that
//    move with the same mover.
//  - OnTriggerEnter(other) comes on the first step of an overlap, OnTriggerStay(other) on every
//    later step while it lasts (not on the enter step: an overlap of N steps gives one enter and
//    N - 1 stays), OnTriggerExit(other) on the first step after they separate.
//  - Exit also comes at once when either side is disabled, deactivated or destroyed, before the
//    collider leaves the world, so the surviving side always gets its exit. A destroyed collider
//    leaves the world at the next fixed step or at the end of the frame, whichever comes first.
//  - Reports go to every enabled component of the collider's object and, when the collider moves
//    with a mover on an ancestor, of the mover's object too. Each step delivers exits, then
//    enters, then stays; within each kind pairs come in the order of the colliders' creation ids
//    (the lower one of a pair first), and the side with the lower id hears first.
//  - A handler may disable, destroy, move or add colliders; a pair whose collider leaves during
//    the delivery gets its exit and no later report.
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

namespace detail {
class PhysicsWorld;
struct ColliderProxy;
}  // namespace detail

// Every layer: a mask is a bit set of 1 << SceneObject::layer.
constexpr int32_t kAllLayers = -1;

enum class ColliderKind : uint8_t { Box, Sphere, Capsule, Controller };

// A collider's authored shape in the object's local units, before the object's scale.
struct ColliderShape {
    ColliderKind kind = ColliderKind::Box;
    bool isTrigger = false;
    Vec3 center{0.f};
    Vec3 size{1.f};       // box
    float radius = 0.5f;  // sphere, capsule, controller
    float height = 2.f;   // capsule, controller: full height including the caps
    int direction = 1;    // capsule axis: 0 = x, 1 = y (upright), 2 = z
};

// ---------------------------------------------------------------------------------------------
// The common base of every collider. Colliders scale with the object's lossy scale and turn with
// its yaw (rotation about the vertical axis); pitch and roll are ignored.
class Collider : public Component {
public:
    bool isTrigger = false;  // a trigger reports overlaps and never blocks
    Vec3 center{0.f};        // offset from the object's origin in its local space

    ~Collider() override;
    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnMarkedDead() override;

    virtual ColliderShape shape() const = 0;
    // Order of creation among all colliders; orders trigger reports and query results.
    uint32_t creationId() const { return creationId_; }
    // True while the collider takes part in the world (enabled on an active object).
    bool registered() const { return proxy_ != nullptr; }

protected:
    Collider();
    Collider(const Collider& o);

private:
    friend class detail::PhysicsWorld;
    uint32_t creationId_;
    detail::ColliderProxy* proxy_ = nullptr;
};

// A box; size.x and size.z make its footprint, size.y its height.
class BoxCollider final : public Collider {
public:
    Vec3 size{1.f};
    void Visit(Fields& f) override;
    ColliderShape shape() const override;
};

// A sphere: a circle on the plane, center.y ± radius in height. Scales with the largest axis.
class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    void Visit(Fields& f) override;
    ColliderShape shape() const override;
};

// A capsule: upright (direction 1) it is a circle on the plane; lying along x or z it is a
// stadium (two half circles joined by a box).
class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.f;  // full length along the axis, caps included
    int direction = 1;   // 0 = x, 1 = y, 2 = z
    void Visit(Fields& f) override;
    ColliderShape shape() const override;
};

// ---------------------------------------------------------------------------------------------
// Walks its object by displacements, sliding along solid colliders. It is itself a solid upright
// capsule (a circle of `radius` on the plane) that raycasts and overlap queries see, but it takes
// no part in trigger reports (see the top of this file).
class CharacterController final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.f;

    void Visit(Fields& f) override;
    ColliderShape shape() const override;

    // Adds a displacement (scene units) that the next fixed step applies: x and z with collision,
    // y freely. Calls from FixedUpdate act in the same step; calls from Update in the next one.
    // One step moves at most 2 units on the plane; teleport through the transform instead.
    void Move(Vec3 displacement) { pendingMove_ += displacement; }
    // No floor collision: the controller stands wherever the game puts its height.
    bool isGrounded() const { return true; }
    // Displacement actually made in the last step, divided by the step's duration.
    Vec3 velocity() const { return velocity_; }

private:
    friend class detail::PhysicsWorld;
    Vec3 pendingMove_{0.f};
    Vec3 velocity_{0.f};
};

// ---------------------------------------------------------------------------------------------
enum class ForceMode : uint8_t {
    Force,           // mass × units/s², applied over the next fixed step
    Acceleration,    // units/s², applied over the next fixed step
    Impulse,         // mass × units/s, at once
    VelocityChange,  // units/s, at once
};

// Motions of a Rigidbody held still, as bits (scene files write a name, or the integer of another combination). A
// frozen position axis keeps the body where its transform is on that axis: no velocity, no gravity, no push from a
// collision. Bodies never turn on this floor, so the rotation bits only record the request.
enum class RigidbodyConstraints : uint8_t {
    None = 0,
    FreezePositionX = 1 << 0,
    FreezePositionY = 1 << 1,
    FreezePositionZ = 1 << 2,
    FreezeRotationX = 1 << 3,
    FreezeRotationY = 1 << 4,
    FreezeRotationZ = 1 << 5,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};
PW_ENUM_NAMES(RigidbodyConstraints, None, FreezePositionX, FreezePositionY, FreezePositionZ, FreezeRotationX,
              FreezeRotationY, FreezeRotationZ, FreezePosition, FreezeRotation, FreezeAll)
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint8_t(a) | uint8_t(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint8_t(a) & uint8_t(b));
}
// Whether every bit of `bits` is set in `c`.
constexpr bool Has(RigidbodyConstraints c, RigidbodyConstraints bits) { return (c & bits) == bits; }

// A simple body for thrown objects. Its solid colliders collide on the plane with everything
// solid; height is integrated on its own with gravity (Physics::kGravity) and a floor at
// y = Physics::kFloorHeight under the lowest collider, where it stops falling and slides to a
// halt. It does not rotate. A kinematic body does not move by itself; it follows its transform
// and counts as a mover for trigger reports. An object with a CharacterController treats its
// Rigidbody as kinematic.
class Rigidbody final : public Component {
public:
    float mass = 1.f;  // > 0
    float drag = 0.f;  // linear damping, 1/s
    bool useGravity = true;
    bool isKinematic = false;
    Vec3 velocity{0.f};  // units/s; x and z are updated by collisions
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    Rigidbody() = default;
    // A copy (a cloned template) is a new body: not yet in the world, no pending force.
    Rigidbody(const Rigidbody& o);
    Rigidbody& operator=(const Rigidbody&) = delete;

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnMarkedDead() override;

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);

    // Shorthands for `constraints`, each replacing the whole set: LockRotation freezes all
    // rotation and LockPosition all position, whatever the flags (which select no axes yet), so
    // Lock, which calls LockRotation and then LockPosition, leaves only the position frozen.
    void LockRotation(bool lock);
    void LockRotation(bool x, bool y, bool z);
    void LockPosition(bool lock);
    void Lock(bool lock);

private:
    friend class detail::PhysicsWorld;
    Vec3 pendingAcceleration_{0.f};  // units/s², cleared by each step
    bool registered_ = false;
    int dyingAt_ = -1;  // marked dead: its place in the world's list of those waiting to leave
};

// ---------------------------------------------------------------------------------------------
struct RaycastHit {
    Collider* collider = nullptr;  // valid for the current frame; keep a Ref to hold on to it
    Vec3 point{0.f};
    Vec3 normal{0.f};
    float distance = 0.f;
};

enum class TriggerQuery : uint8_t { Collide, Ignore };

class Physics {
public:
    static constexpr float kGravity = -9.81f;   // units/s² along y
    static constexpr float kFloorHeight = 0.f;  // where rigid bodies land
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest collider of `layerMask` hit by the ray within maxDistance. Colliders are vertical
    // prisms over their height range; a collider that contains the origin is not hit. `direction`
    // need not be unit length. Triggers are hit unless told otherwise.
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, int32_t layerMask = kAllLayers,
                        RaycastHit* hit = nullptr, TriggerQuery triggers = TriggerQuery::Collide);

    // Colliders whose footprint overlaps a circle or a box on the plane (height ignored). `out` is
    // cleared and filled in creation order; returns its size.
    static int OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, int32_t layerMask = kAllLayers,
                             TriggerQuery triggers = TriggerQuery::Collide);
    static int OverlapBox(Vec3 center, Vec3 halfExtents, std::vector<Collider*>& out,
                          Quat orientation = Quat(1, 0, 0, 0), int32_t layerMask = kAllLayers,
                          TriggerQuery triggers = TriggerQuery::Collide);

    // Brings every collider to its transform now (queries do this themselves).
    static void SyncTransforms();
};

}  // namespace pw
