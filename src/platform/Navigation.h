#pragma once
// Paths over the floor plane around solid colliders, and an agent that walks them.
//
// The floor is a grid of square cells (0.25 units by default). A cell is blocked when a circle of
// the agent's radius at its centre overlaps a solid collider that stands still (not a trigger,
// and not moving with a Rigidbody, CharacterController or NavAgent). A* over the free cells
// (8 neighbours, no cutting of blocked corners) finds the cells; string pulling with exact
// swept-circle tests turns them into the corner points. A straight line that is clear needs no
// grid at all. The grid covers the solid colliders and the endpoints of each request with a
// margin (or the bounds set with SetBounds) and is rebuilt only when a still solid collider is
// added, removed, moved or reshaped.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

enum class NavPathStatus : uint8_t {
    Complete,  // reaches the target
    Partial,   // the target cannot be reached: ends at the reachable point nearest to it
    Invalid,   // no path: the start is walled in, outside the bounds or not a number
};

struct NavPath {
    std::vector<Vec3> corners;  // start first, end last; y is the start's height (the end's when complete)
    NavPathStatus status = NavPathStatus::Invalid;

    // Sum of the straight distances between consecutive corners.
    float Length() const;
    void Clear() {
        corners.clear();
        status = NavPathStatus::Invalid;
    }
};

class Navigation {
public:
    static constexpr float kDefaultCellSize = 0.25f;

    // Fills `out`; true when a complete or partial path was found. `radius` is the clearance the
    // walker keeps from solid colliders.
    static bool CalculatePath(Vec3 from, Vec3 to, float radius, NavPath& out);
    // Whether a circle of `radius` at `point` is clear of still solid colliders.
    static bool IsClear(Vec3 point, float radius);

    // Keeps every path inside this rectangle of the plane (y ignored): a start outside is
    // invalid, a target outside gives a partial path.
    static void SetBounds(Vec3 min, Vec3 max);
    static void ClearBounds();
    // Cell edge in scene units (clamped to 0.05..4); large floors get coarser cells on their own.
    static void SetCellSize(float size);
};

// Walks its object along a path to a destination in Update, at `speed`, turning towards where it
// walks. The path is computed on the agent's next Update after SetDestination (pathPending()
// until then). On arrival (within stoppingDistance of the path's end) it stops and keeps the path.
class NavAgent final : public Component {
public:
    float speed = 3.5f;            // units/s
    float angularSpeed = 120.f;    // degrees/s of turning; 0 leaves the facing alone
    float stoppingDistance = 0.f;  // units before the end where it stops
    float radius = 0.5f;           // clearance from solid colliders
    bool isStopped = false;        // keeps the path but stands still
    bool updatePosition = true;    // false: computes paths only, the game moves the object
    bool updateRotation = true;

    void Visit(Fields& f) override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // False (nothing changes) for a target that is not a finite point.
    bool SetDestination(Vec3 target);
    void ResetPath();
    // Puts the agent at `position` at once, dropping its path.
    void Warp(Vec3 position);

    Vec3 destination() const { return destination_; }
    bool pathPending() const { return pending_; }
    bool hasPath() const { return !pending_ && path_.status != NavPathStatus::Invalid && !path_.corners.empty(); }
    NavPathStatus pathStatus() const { return path_.status; }
    bool pathValid() const { return path_.status != NavPathStatus::Invalid; }
    const std::vector<Vec3>& corners() const { return path_.corners; }
    const NavPath& path() const { return path_; }
    // Along the path from the agent's position to its end; infinity while pending or without a path.
    float remainingDistance() const;
    Vec3 velocity() const { return velocity_; }

private:
    void ComputePath();
    void Turn(float dt);

    // Room for a path of kPathRoom corners from the agent's making on, a copy's too (pooled
    // walkers are copies), so that a walker's first paths in play allocate nothing. Copied first,
    // then given the room: copies are made at load and reload, not in play.
    static constexpr size_t kPathRoom = 16;
    struct RoomyPath : NavPath {
        RoomyPath() { corners.reserve(kPathRoom); }
        RoomyPath(const RoomyPath& o) : NavPath(o) { corners.reserve(std::max(kPathRoom, o.corners.capacity())); }
        RoomyPath& operator=(const RoomyPath&) = default;
    };
    struct RoomyLegs : std::vector<float> {
        RoomyLegs() { reserve(kPathRoom); }
        RoomyLegs(const RoomyLegs& o) : std::vector<float>(o) { reserve(std::max(kPathRoom, o.capacity())); }
        RoomyLegs& operator=(const RoomyLegs&) = default;
    };
    RoomyPath path_;
    RoomyLegs legs_;  // legs_[k]: plane length from corner k to corner k + 1 of path_
    Vec3 destination_{0.f};
    Vec3 velocity_{0.f};
    size_t nextCorner_ = 0;  // index of the corner it walks towards
    bool pending_ = false;
};

}  // namespace pw
