#include "platform/Navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Engine.h"
#include "platform/Time.h"
#include "platform/detail/PhysicsWorld.h"

// Sections: the search grid and its still solids (NavigationSystem: clearance tests, a grid per
// agent radius built from the still colliders); the path search (weighted A* over the grid, then
// string pulling); the Navigation facade; NavAgent (walking a path, turning to face the way).

namespace pw {
namespace detail {
namespace {

constexpr int kMaxGridSide = 1024;  // cells; a larger floor gets coarser cells
constexpr size_t kMaxGrids = 4;     // cached grids (one per agent radius in use)
constexpr float kMargin = 1.f;      // units of free floor kept around what the grid covers
constexpr float kMinProbe = 1e-3f;  // a radius of 0 still needs a probe with some size
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMinStep = 1e-5f;  // units; an agent's move shorter than this is standing still
// An agent faces where it walks when the sine of the angle between the two is below this (about
// 0.0006 degrees: float noise in the direction of a straight leg), and stands upright when the
// tilt parts of its rotation are below kUprightSlack.
constexpr float kFacingSlack = 1e-5f;
constexpr float kUprightSlack = 1e-6f;
// The octile distance is weighted: on a floor of evenly spaced machines plain A* expands most of
// the grid among paths of equal cost; weighted by 1.2 it expands about a tenth of that, and the
// string pulling straightens what the grid path gives away (at most 20% before pulling).
constexpr float kHeuristicWeight = 1.2f;

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A heap entry. f is the cost so far plus h at the time of the push; keeping h lets the search
// spot outdated entries without working out the heuristic again.
struct OpenEntry {
    float f, h;
    int32_t cell;
};

// The blocked cells for one agent radius, together with the working memory of a search. Cells are
// stored row by row, index = y * w + x, and the plane's y is the world's z. lo and hi hold the
// requested rectangle, which the whole cells may slightly overshoot.
struct Grid {
    float radius = -1;
    float cell = Navigation::kDefaultCellSize;
    uint64_t revision = 0;
    bool explicitBounds = false;
    b2Vec2 lo{0, 0}, hi{0, 0};  // the rectangle asked for
    b2Vec2 origin{0, 0};
    int w = 0, h = 0;
    uint64_t lastUse = 0;
    std::vector<uint8_t> blocked;
    // A* scratch, sized with the grid so a search allocates nothing.
    std::vector<float> g;
    std::vector<int32_t> parent;
    std::vector<uint32_t> stamp;
    // Number of the current search. A cell's g and parent count only while its stamp equals this
    // number, so a new search need not clear the arrays.
    uint32_t search = 0;
    std::vector<OpenEntry> open;
    std::vector<int32_t> cells;
    std::vector<Vec3> points;

    bool Covers(b2Vec2 p) const {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + float(w) * cell &&
               p.y < origin.y + float(h) * cell;
    }
    int Index(b2Vec2 p) const {
        // Points off the grid give -1, which callers must check before indexing.
        if (!Covers(p)) return -1;
        // Rounding in the division could give w for a point just inside the upper edge, hence the
        // min.
        const int x = std::min(int((p.x - origin.x) / cell), w - 1);
        const int y = std::min(int((p.y - origin.y) / cell), h - 1);
        return y * w + x;
    }
    b2Vec2 Center(int idx) const {
        return b2Vec2(origin.x + (float(idx % w) + 0.5f) * cell, origin.y + (float(idx / w) + 0.5f) * cell);
    }
};

}  // namespace

class NavigationSystem final : public EngineSystem {
public:
    explicit NavigationSystem(Engine&) { query_.reserve(64); }
    static NavigationSystem& Get() { return Engine::Get().System<NavigationSystem>(); }

    bool CalculatePath(Vec3 from, Vec3 to, float radius, NavPath& out);
    bool IsClear(b2Vec2 p, float radius);
    bool SegmentClear(b2Vec2 a, b2Vec2 b, float radius);
    bool ShapeClear(const b2Shape& probe, const b2AABB& box);

    bool hasBounds = false;
    b2Vec2 boundsLo{0, 0}, boundsHi{0, 0};
    float cellSize = Navigation::kDefaultCellSize;

private:
    bool InBounds(b2Vec2 p) const {
        return !hasBounds || (p.x >= boundsLo.x && p.y >= boundsLo.y && p.x <= boundsHi.x && p.y <= boundsHi.y);
    }
    Grid& GridFor(float radius, b2Vec2 a, b2Vec2 b);
    void Build(Grid& grid);
    bool StaticSolidsBounds(b2AABB& out);

    std::vector<Grid> grids_;
    std::vector<b2Fixture*> query_;
    // Counts GridFor calls, not time; it orders the grids by last use.
    uint64_t clock_ = 0;
};

PW_ENGINE_SYSTEM(NavigationSystem, 11);

namespace {
// Gathers candidates by bounding box only; ShapeClear then does the exact shape test. Returning
// true tells Box2D to go on with the query.
class Collect final : public b2QueryCallback {
public:
    explicit Collect(std::vector<b2Fixture*>& out) : out_(out) {}
    bool ReportFixture(b2Fixture* f) override {
        if (PhysicsWorld::IsStaticSolid(f)) out_.push_back(f);
        return true;
    }

private:
    std::vector<b2Fixture*>& out_;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// The search grid and its still solids

// Whether `probe` (inside `box`) touches no still solid collider.
bool NavigationSystem::ShapeClear(const b2Shape& probe, const b2AABB& box) {
    // The list is a member so that its memory is reused between tests. The box must enclose the
    // probe including its radius, or colliders near its rim would not be looked at.
    query_.clear();
    Collect collect(query_);
    PhysicsWorld::Get().world().QueryAABB(&collect, box);
    b2Transform id;
    // The probe's points are already in world coordinates, so its transform is the identity.
    id.SetIdentity();
    for (b2Fixture* f : query_)
        if (b2TestOverlap(&probe, 0, f->GetShape(), 0, id, f->GetBody()->GetTransform())) return false;
    return true;
}

bool NavigationSystem::IsClear(b2Vec2 p, float radius) {
    const float r = std::max(radius, kMinProbe);
    b2CircleShape probe;
    probe.m_p = p;
    probe.m_radius = r;
    b2AABB box;
    box.lowerBound = p - b2Vec2(r, r);
    box.upperBound = p + b2Vec2(r, r);
    return ShapeClear(probe, box);
}

// Whether a circle of `radius` can slide from a to b without touching a still solid collider.
bool NavigationSystem::SegmentClear(b2Vec2 a, b2Vec2 b, float radius) {
    // An edge whose ends coincide has no direction, so below a millionth of a unit the circle test
    // answers instead.
    if ((b - a).LengthSquared() < 1e-12f) return IsClear(a, radius);
    const float r = std::max(radius, kMinProbe);
    b2EdgeShape edge;
    edge.SetTwoSided(a, b);
    // The radius turns the edge into a capsule, exactly the area the circle sweeps, so one overlap
    // test covers the whole slide.
    edge.m_radius = r;
    b2AABB box;
    box.lowerBound = b2Min(a, b) - b2Vec2(r, r);
    box.upperBound = b2Max(a, b) + b2Vec2(r, r);
    return ShapeClear(edge, box);
}

// Returns false and leaves out untouched when there are no still solids. The first box is copied
// rather than combined because out arrives uninitialised.
bool NavigationSystem::StaticSolidsBounds(b2AABB& out) {
    bool any = false;
    PhysicsWorld::Get().ForEachStaticSolid([&](const b2Fixture& f) {
        const b2AABB& box = f.GetAABB(0);
        if (!any)
            out = box;
        else
            out.Combine(box);
        any = true;
    });
    return any;
}

// Returns a grid that fits this radius and the current static colliders, building one if needed.
// The reference points into grids_, so don't keep it past the next call, which may move the vector
// or refill the slot.
Grid& NavigationSystem::GridFor(float radius, b2Vec2 a, b2Vec2 b) {
    const uint64_t revision = PhysicsWorld::Get().staticRevision();
    ++clock_;
    Grid* grid = nullptr;
    for (Grid& g : grids_)
        if (g.radius == radius && g.explicitBounds == hasBounds) grid = &g;
    // A changed revision rules the grid out at once, since its cells were marked from the earlier
    // colliders.
    if (grid && grid->revision == revision) {
        const bool fits = hasBounds ? (grid->lo == boundsLo && grid->hi == boundsHi && grid->cell == cellSize)
                                    : (grid->Covers(a) && grid->Covers(b));
        if (fits) {
            grid->lastUse = clock_;
            return *grid;
        }
    }
    // What the new grid must cover.
    b2Vec2 lo, hi;
    if (hasBounds) {
        lo = boundsLo;
        hi = boundsHi;
    } else {
        b2AABB box;
        box.lowerBound = b2Min(a, b);
        box.upperBound = b2Max(a, b);
        b2AABB solids;
        if (StaticSolidsBounds(solids)) box.Combine(solids);
        // Only a grid of the same revision is grown; after a collider change the extent is worked
        // out afresh from the solids and the two ends.
        if (grid && grid->revision == revision) {  // grow the old grid rather than flip between two
            b2AABB old;
            old.lowerBound = grid->lo;
            old.upperBound = grid->hi;
            box.Combine(old);
        }
        // Walls block cells up to a radius away, so the radius is added to the margin to leave a
        // free ring around the outermost wall. A radius of 0.5 gives 1.5 units on each side.
        const float m = kMargin + radius;
        lo = box.lowerBound - b2Vec2(m, m);
        hi = box.upperBound + b2Vec2(m, m);
    }
    if (!grid) {
        if (grids_.size() < kMaxGrids) {
            grids_.emplace_back();
            grid = &grids_.back();
        } else {
            // With all slots taken, the grid unused for longest is overwritten; its vectors keep
            // their memory.
            grid = &*std::min_element(grids_.begin(), grids_.end(),
                                      [](const Grid& x, const Grid& y) { return x.lastUse < y.lastUse; });
        }
    }
    grid->radius = radius;
    grid->explicitBounds = hasBounds;
    grid->revision = revision;
    grid->lo = lo;
    grid->hi = hi;
    grid->lastUse = clock_;
    Build(*grid);
    return *grid;
}

// Sizes the arrays and marks the blocked cells. It relies on radius, lo and hi having been set by
// GridFor. It goes through the colliders rather than the cells, so open floor costs no overlap
// tests.
void NavigationSystem::Build(Grid& grid) {
    const float ex = std::max(grid.hi.x - grid.lo.x, 0.f), ey = std::max(grid.hi.y - grid.lo.y, 0.f);
    // At the default 0.25 a side of up to 256 units fits in 1024 cells; a side of 512 units gets
    // cells of 0.5.
    grid.cell = std::max(cellSize, std::max(ex, ey) / float(kMaxGridSide));
    grid.origin = grid.lo;
    // A rectangle without width still gets one column, so the grid is never empty.
    grid.w = std::max(1, int(std::ceil(ex / grid.cell)));
    grid.h = std::max(1, int(std::ceil(ey / grid.cell)));
    const size_t n = size_t(grid.w) * size_t(grid.h);
    grid.blocked.assign(n, 0);
    grid.g.assign(n, kInf);
    grid.parent.assign(n, -1);
    grid.stamp.assign(n, 0);
    grid.search = 0;
    grid.open.reserve(1024);
    grid.cells.reserve(256);
    grid.points.reserve(256);

    const float r = std::max(grid.radius, kMinProbe);
    b2CircleShape probe;
    probe.m_radius = r;
    b2Transform id;
    id.SetIdentity();
    PhysicsWorld::Get().ForEachStaticSolid([&](const b2Fixture& f) {
        const b2AABB& box = f.GetAABB(0);
        // Cells whose centres lie within the fixture's box grown by the radius.
        const int x0 = std::max(0, int(std::ceil((box.lowerBound.x - r - grid.origin.x) / grid.cell - 0.5f)));
        // Centres sit half a cell in, hence the -0.5. With origin 0, cell 0.25 and r 0.5, a box
        // from 2 to 3 gives ceil(5.5) = 6 and floor(13.5) = 13, whose centres 1.625 and 3.375 are
        // the outermost within 1.5 to 3.5.
        const int y0 = std::max(0, int(std::ceil((box.lowerBound.y - r - grid.origin.y) / grid.cell - 0.5f)));
        const int x1 = std::min(grid.w - 1, int(std::floor((box.upperBound.x + r - grid.origin.x) / grid.cell - 0.5f)));
        const int y1 = std::min(grid.h - 1, int(std::floor((box.upperBound.y + r - grid.origin.y) / grid.cell - 0.5f)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const int idx = y * grid.w + x;
                if (grid.blocked[size_t(idx)]) continue;
                probe.m_p = grid.Center(idx);
                // The box only picks candidates; testing the real shape keeps the corners around
                // round or rotated colliders walkable.
                if (b2TestOverlap(&probe, 0, f.GetShape(), 0, id, f.GetBody()->GetTransform()))
                    grid.blocked[size_t(idx)] = 1;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The path search

bool NavigationSystem::CalculatePath(Vec3 from, Vec3 to, float radius, NavPath& out) {
    out.Clear();
    if (!Finite(from) || !Finite(to) || !std::isfinite(radius)) return false;
    radius = std::abs(radius);
    PhysicsWorld::Get().SyncTransforms();
    const b2Vec2 a(from.x, from.z), b(to.x, to.z);
    if (!InBounds(a)) return false;

    // A clear straight line (the swept circle includes both ends) is the whole path.
    if (InBounds(b) && SegmentClear(a, b, radius)) {
        out.corners.push_back(from);
        out.corners.push_back(to);
        out.status = NavPathStatus::Complete;
        return true;
    }

    Grid& grid = GridFor(radius, a, b);
    const size_t n = grid.blocked.size();
    auto isFree = [&](int idx) { return idx >= 0 && !grid.blocked[size_t(idx)]; };

    // The start: its own cell, or the nearest free cell close by when it stands too near a wall.
    int start = grid.Index(a);
    bool relocated = false;
    if (!isFree(start)) {
        relocated = true;
        const int reach = int(std::ceil((radius + kMargin) / grid.cell));
        const int cx = int(std::floor((a.x - grid.origin.x) / grid.cell));
        const int cy = int(std::floor((a.y - grid.origin.y) / grid.cell));
        float best = kInf;
        start = -1;
        for (int y = std::max(0, cy - reach); y <= std::min(grid.h - 1, cy + reach); ++y)
            for (int x = std::max(0, cx - reach); x <= std::min(grid.w - 1, cx + reach); ++x) {
                const int idx = y * grid.w + x;
                if (grid.blocked[size_t(idx)]) continue;
                const float d = (grid.Center(idx) - a).LengthSquared();
                if (d < best) {
                    best = d;
                    start = idx;
                }
            }
        if (start < 0) return false;  // walled in
    }
    int goal = InBounds(b) ? grid.Index(b) : -1;
    if (!isFree(goal) || !IsClear(b, radius)) goal = -1;

    // A* (Dijkstra when the goal cannot be reached, to find the nearest reachable cell).
    if (++grid.search == 0) {
        std::fill(grid.stamp.begin(), grid.stamp.end(), 0u);
        grid.search = 1;
    }
    const int gx = goal >= 0 ? goal % grid.w : 0, gy = goal >= 0 ? goal / grid.w : 0;
    auto heuristic = [&](int idx) {
        if (goal < 0) return 0.f;
        const int dx = std::abs(idx % grid.w - gx), dy = std::abs(idx / grid.w - gy);
        return kHeuristicWeight * grid.cell * (float(std::max(dx, dy)) + 0.41421356f * float(std::min(dx, dy)));
    };
    // A min-heap on f; among equal f the entry nearer the goal (smaller h) first, so open floor
    // is crossed straight instead of filling every cell of equal cost.
    auto heapLess = [](const OpenEntry& x, const OpenEntry& y) {
        if (x.f != y.f) return x.f > y.f;
        if (x.h != y.h) return x.h > y.h;
        return x.cell > y.cell;
    };
    grid.open.clear();
    grid.stamp[size_t(start)] = grid.search;
    grid.g[size_t(start)] = 0;
    grid.parent[size_t(start)] = -1;
    grid.open.push_back({heuristic(start), heuristic(start), start});
    int reached = -1;
    int closest = start;
    float closestDist = (grid.Center(start) - b).LengthSquared();
    while (!grid.open.empty()) {
        std::pop_heap(grid.open.begin(), grid.open.end(), heapLess);
        const OpenEntry top = grid.open.back();
        grid.open.pop_back();
        const int idx = top.cell;
        const float gi = grid.g[size_t(idx)];
        if (top.f > gi + top.h + 1e-5f) continue;  // a stale entry
        if (idx == goal) {
            reached = idx;
            break;
        }
        const float d = (grid.Center(idx) - b).LengthSquared();
        if (d < closestDist) {
            closestDist = d;
            closest = idx;
        }
        const int x = idx % grid.w, y = idx / grid.w;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= grid.w || ny >= grid.h) continue;
                const int ni = ny * grid.w + nx;
                if (grid.blocked[size_t(ni)]) continue;
                const int besideX = y * grid.w + nx, besideY = ny * grid.w + x;
                if (dx != 0 && dy != 0 && (grid.blocked[size_t(besideX)] || grid.blocked[size_t(besideY)]))
                    continue;  // no squeezing past a blocked corner
                const float ng = gi + grid.cell * (dx != 0 && dy != 0 ? 1.41421356f : 1.f);
                if (grid.stamp[size_t(ni)] == grid.search && ng >= grid.g[size_t(ni)]) continue;
                grid.stamp[size_t(ni)] = grid.search;
                grid.g[size_t(ni)] = ng;
                grid.parent[size_t(ni)] = idx;
                const float nh = heuristic(ni);
                grid.open.push_back({ng + nh, nh, ni});
                std::push_heap(grid.open.begin(), grid.open.end(), heapLess);
            }
        }
    }
    (void)n;

    const bool complete = reached >= 0;
    const int end = complete ? reached : closest;
    grid.cells.clear();
    for (int c = end; c >= 0; c = grid.parent[size_t(c)]) grid.cells.push_back(c);
    std::reverse(grid.cells.begin(), grid.cells.end());

    // The points to pull tight: the real start, the cell centres, the real end.
    auto at = [&](b2Vec2 p) { return Vec3(p.x, from.y, p.y); };
    auto& pts = grid.points;
    pts.clear();
    pts.push_back(from);
    if (relocated) pts.push_back(at(grid.Center(grid.cells.front())));
    for (size_t k = 1; k + 1 < grid.cells.size(); ++k) pts.push_back(at(grid.Center(grid.cells[k])));
    if (complete)
        pts.push_back(to);
    else if (grid.cells.size() > 1)
        pts.push_back(at(grid.Center(grid.cells.back())));

    // String pulling: from each corner, go on to the farthest point still in clear sight.
    out.corners.push_back(pts[0]);
    size_t i = 0;
    while (i + 1 < pts.size()) {
        size_t j = i + 1;
        while (j + 1 < pts.size() &&
               SegmentClear(b2Vec2(pts[i].x, pts[i].z), b2Vec2(pts[j + 1].x, pts[j + 1].z), radius))
            ++j;
        out.corners.push_back(pts[j]);
        i = j;
    }
    out.status = complete ? NavPathStatus::Complete : NavPathStatus::Partial;
    return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// The Navigation facade

float NavPath::Length() const {
    // Height counts here, unlike in NavAgent::remainingDistance, which measures on the plane.
    // Fewer than two corners give 0.
    float sum = 0;
    for (size_t i = 1; i < corners.size(); ++i) sum += glm::length(corners[i] - corners[i - 1]);
    return sum;
}

bool Navigation::CalculatePath(Vec3 from, Vec3 to, float radius, NavPath& out) {
    return detail::NavigationSystem::Get().CalculatePath(from, to, radius, out);
}

bool Navigation::IsClear(Vec3 point, float radius) {
    if (!detail::Finite(point) || !std::isfinite(radius)) return false;
    detail::PhysicsWorld::Get().SyncTransforms();
    return detail::NavigationSystem::Get().IsClear(b2Vec2(point.x, point.z), std::abs(radius));
}

// The two points may be any opposite corners, as each axis is sorted. No grid is rebuilt here:
// GridFor compares the rectangle on the next request. A point that is not finite leaves the
// earlier bounds in force.
void Navigation::SetBounds(Vec3 min, Vec3 max) {
    auto& s = detail::NavigationSystem::Get();
    if (!detail::Finite(min) || !detail::Finite(max)) return;
    s.hasBounds = true;
    s.boundsLo.Set(std::min(min.x, max.x), std::min(min.z, max.z));
    s.boundsHi.Set(std::max(min.x, max.x), std::max(min.z, max.z));
}

// Only the flag changes; grids made with bounds stay cached, and GridFor keeps them apart from the
// others by explicitBounds.
void Navigation::ClearBounds() { detail::NavigationSystem::Get().hasBounds = false; }

void Navigation::SetCellSize(float size) {
    // std::clamp would let a NaN through.
    if (!std::isfinite(size)) return;
    detail::NavigationSystem::Get().cellSize = std::clamp(size, 0.05f, 4.f);
}

// ---------------------------------------------------------------------------------------------
// NavAgent

void NavAgent::Visit(Fields& f) {
    // Only the settings are listed; the destination, the path and the progress along it are not.
    f("speed", speed);
    f("angularSpeed", angularSpeed);
    f("stoppingDistance", stoppingDistance);
    f("radius", radius);
    f("isStopped", isStopped);
    f("updatePosition", updatePosition);
    f("updateRotation", updateRotation);
}

// Agents count as movers for the physics world: their colliders are not walls for the grid.
void NavAgent::OnEnable() { detail::PhysicsWorld::Get().MoversChanged(gameObject()); }
void NavAgent::OnDisable() { detail::PhysicsWorld::Get().MoversChanged(gameObject()); }
void NavAgent::OnDestroy() {}

// Only records the request, so several calls before the next Update cost a single search. Until
// then hasPath() is false, even though path_ still holds the previous path.
bool NavAgent::SetDestination(Vec3 target) {
    if (!detail::Finite(target)) return false;
    destination_ = target;
    pending_ = true;
    return true;
}

// Also cancels a destination still waiting for its path; destination_ itself keeps its value.
void NavAgent::ResetPath() {
    path_.Clear();
    legs_.clear();
    pending_ = false;
    nextCorner_ = 0;
    velocity_ = Vec3(0.f);
}

void NavAgent::Warp(Vec3 position) {
    if (!detail::Finite(position)) return;
    transform().SetPosition(position);
    ResetPath();
}

void NavAgent::ComputePath() {
    pending_ = false;
    // The return value is not needed, since path_.status carries the outcome.
    Navigation::CalculatePath(transform().position(), destination_, radius, path_);
    // Corner 0 is where the agent stands, so it heads for corner 1. A failed path has no corners
    // and gives 0.
    nextCorner_ = std::min<size_t>(1, path_.corners.size());
    legs_.clear();
    for (size_t k = 1; k < path_.corners.size(); ++k) {
        const Vec2 a(path_.corners[k - 1].x, path_.corners[k - 1].z), b(path_.corners[k].x, path_.corners[k].z);
        legs_.push_back(glm::length(b - a));
    }
}

// For corners (0,0), (3,0), (3,4) and an agent at (1,0) heading for corner 1, this is 2 + 4 = 6.
float NavAgent::remainingDistance() const {
    if (!hasPath()) return detail::kInf;
    const Vec3 pos = transform().position();
    const size_t n = path_.corners.size();
    if (nextCorner_ >= n) return 0.f;
    // To the next corner, then the legs between corners (kept from when the path was made), added
    // in walking order.
    const Vec2 next(path_.corners[nextCorner_].x, path_.corners[nextCorner_].z);
    float sum = glm::length(next - Vec2(pos.x, pos.z));
    if (legs_.size() + 1 == n) {
        for (size_t k = nextCorner_ + 1; k < n; ++k) sum += legs_[k - 1];
        return sum;
    }
    for (size_t k = nextCorner_ + 1; k < n; ++k) {  // a path that did not come from ComputePath
        const Vec2 a(path_.corners[k - 1].x, path_.corners[k - 1].z), b(path_.corners[k].x, path_.corners[k].z);
        sum += glm::length(b - a);
    }
    return sum;
}

void NavAgent::Update() {
    if (pending_) ComputePath();
    velocity_ = Vec3(0.f);
    if (!hasPath() || isStopped || !updatePosition) return;
    const float dt = Time::deltaTime();
    if (!(dt > 0)) return;
    const Vec3 start = transform().position();
    Vec3 pos = start;
    float budget = std::max(speed, 0.f) * dt;
    budget = std::min(budget, std::max(remainingDistance() - std::max(stoppingDistance, 0.f), 0.f));
    if (budget < detail::kMinStep) return;  // arrived: rounding must not make it creep or turn
    while (budget > 0 && nextCorner_ < path_.corners.size()) {
        const Vec3 c = path_.corners[nextCorner_];
        const Vec2 d(c.x - pos.x, c.z - pos.z);
        const float dist = glm::length(d);
        if (dist <= budget) {
            pos.x = c.x;
            pos.z = c.z;
            budget -= dist;
            ++nextCorner_;
        } else {
            pos.x += d.x / dist * budget;
            pos.z += d.y / dist * budget;
            budget = 0;
        }
    }
    if (glm::length(pos - start) < detail::kMinStep) return;
    transform().SetPosition(pos);
    velocity_ = (pos - start) / dt;
    if (updateRotation && angularSpeed > 0) Turn(dt);
}

// Turns about the vertical towards the walking direction, at most angularSpeed · dt. An agent
// that already stands upright facing where it walks (every step of a straight leg) is left
// alone: its transform does not change, so the physics world has no turn to sync.
void NavAgent::Turn(float dt) {
    const Quat q = transform().rotation();
    const Vec3 fwd = q * Vec3(0, 0, 1);
    const float vx = velocity_.x, vz = velocity_.z;
    const float speedSq = vx * vx + vz * vz;
    const float fwdSq = fwd.x * fwd.x + fwd.z * fwd.z;
    const float cross = fwd.x * vz - fwd.z * vx;
    const bool upright = std::abs(q.x) <= detail::kUprightSlack && std::abs(q.z) <= detail::kUprightSlack;
    const bool facing =
        fwd.x * vx + fwd.z * vz > 0 && cross * cross <= detail::kFacingSlack * detail::kFacingSlack * speedSq * fwdSq;
    if (upright && facing) return;
    const float want = std::atan2(vx, vz) * kRad2Deg;
    const float have = std::atan2(fwd.x, fwd.z) * kRad2Deg;
    const float delta = std::fmod(want - have + 540.f, 360.f) - 180.f;
    const float stepDeg = angularSpeed * dt;
    const float yaw = std::abs(delta) <= stepDeg ? want : have + (delta > 0 ? stepDeg : -stepDeg);
    // A pure yaw, built directly: what QuatFromEuler(0, yaw, 0) gives without its matrix, with
    // the same sign (its larger component positive; a yaw past ±180 would otherwise flip it).
    const float half = yaw * kDeg2Rad * 0.5f;
    float w = std::cos(half), y = std::sin(half);
    if ((std::abs(y) > std::abs(w) ? y : w) < 0) {
        w = -w;
        y = -y;
    }
    transform().SetRotation(Quat(w, 0.f, y, 0.f));
}

PW_COMPONENT(NavAgent);

}  // namespace pw
