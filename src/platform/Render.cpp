/*
 * Builds the scene-side data for drawing: boxes and frustums for culling, meshes made in code or
 * read from OBJ text, materials read from JSON, and the components that use them. A MeshRenderer
 * turns its mesh and material names into a shared mesh and its own material copies on first need.
 * Enabled renderers and cameras list themselves in the RenderWorld and leave it when disabled or
 * destroyed. A ProceduralCharacter builds its body from such renderers in Awake, then poses it
 * from an Animator's parameters. The mesh cache, material library and name tables are process-wide
 * and take no locks.
 */
#include "platform/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/Animator.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Time.h"

namespace pw {

// ============================================================================================
// Bounds, frustum
void Bounds::Encapsulate(Vec3 p) { *this = FromMinMax(glm::min(min(), p), glm::max(max(), p)); }

// The union is taken on the corners, so the centre moves as well as the extents. On one axis,
// centre 0 and extent 1 joined with centre 4 and extent 1 spans -1 to 5, which becomes centre 2
// and extent 3.
void Bounds::Encapsulate(const Bounds& b) { *this = FromMinMax(glm::min(min(), b.min()), glm::max(max(), b.max())); }

// A point exactly on a face counts as inside.
bool Bounds::Contains(Vec3 p) const {
    const Vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

// Two boxes overlap when, on all three axes, their centres are no further apart than the sum of
// their half sizes. Boxes that merely touch count as intersecting.
bool Bounds::Intersects(const Bounds& b) const {
    const Vec3 d = glm::abs(b.center - center);
    const Vec3 e = extents + b.extents;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

Bounds Bounds::Transformed(const Mat4& m) const {
    // Arvo: the new half extent on each axis is the sum of the absolute matrix entries times the
    // old extents, which is exact for the box's eight corners under any affine map.
    Bounds out;
    out.center = Vec3(m * Vec4(center, 1.f));
    // In m[column][row], i is the output axis. A unit box (extents 0.5) turned 45 degrees about Y
    // gets 0.707 * 0.5 + 0.707 * 0.5 = 0.707 on x and z and keeps 0.5 on y. The absolute values
    // stop a negative entry from shrinking the box.
    for (int i = 0; i < 3; ++i)
        out.extents[i] = std::abs(m[0][i]) * extents.x + std::abs(m[1][i]) * extents.y + std::abs(m[2][i]) * extents.z;
    return out;
}

// The planes come out as left, right, bottom, top, near, far, with their normals pointing into the
// view. The near plane, row 3 plus row 2, assumes clip depth from -w to w, the same range
// ScreenPointToRay unprojects from.
Frustum Frustum::FromMatrix(const Mat4& m) {
    // Gribb and Hartmann: each clip plane is row 3 plus or minus row 0, 1 or 2 (glm is column-major).
    auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    f.planes[0] = r3 + r0;
    f.planes[1] = r3 - r0;
    f.planes[2] = r3 + r1;
    f.planes[3] = r3 - r1;
    f.planes[4] = r3 + r2;
    f.planes[5] = r3 - r2;
    // Dividing by the normal's length makes dot(n, p) + w a distance in world units. The division
    // does not change its sign, so Intersects gives the same answer either way; a zero normal is
    // left alone to avoid dividing by zero.
    for (Vec4& p : f.planes) {
        const float len = glm::length(Vec3(p));
        if (len > 0) p /= len;
    }
    return f;
}

// Rejects a box when even its most inward corner lies behind one of the planes. The test is
// conservative: a box outside the view near an edge of the frustum can straddle two planes and
// still pass, but a box that reaches into the view is not rejected.
bool Frustum::Intersects(const Bounds& b) const {
    for (const Vec4& p : planes) {
        const Vec3 n(p);
        // The corner furthest along the plane's inward normal.
        const Vec3 corner =
            b.center + Vec3(n.x >= 0 ? b.extents.x : -b.extents.x, n.y >= 0 ? b.extents.y : -b.extents.y,
                            n.z >= 0 ? b.extents.z : -b.extents.z);
        if (glm::dot(n, corner) + p.w < 0) return false;
    }
    return true;
}

// ============================================================================================
// Meshes
namespace {
constexpr float kPi = 3.14159265358979f;

// Ids start at 1 and are not reused, so 0 can stand for no mesh.
uint32_t NextMeshId() {
    static uint32_t next = 0;
    return ++next;
}

// Collects vertices and triangle indices for the built-in shapes. Several grids and caps can go
// into one builder, because their indices are offset by the vertices already present; Finish then
// hands the whole set over as one submesh.
struct MeshBuilder {
    std::vector<Vertex> v;
    std::vector<uint32_t> i;

    uint32_t Add(Vec3 p, Vec3 n, Vec2 uv) {
        v.push_back({p, n, uv});
        return uint32_t(v.size() - 1);
    }
    // Triangle (a, b, c) with cross(b - a, c - a) along the outward normal.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        i.push_back(a);
        i.push_back(b);
        i.push_back(c);
    }
    // Keeps the winding rule whichever way the caller listed the corners: flips a triangle whose
    // geometric normal disagrees with its vertices' normals.
    void TriOriented(uint32_t a, uint32_t b, uint32_t c) {
        // The cross product follows the corner order, so swapping b and c reverses it. A triangle
        // without area, such as those at a sphere's poles, gives a zero dot product and keeps the
        // caller's order.
        const Vec3 g = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
        const Vec3 n = v[a].normal + v[b].normal + v[c].normal;
        if (glm::dot(g, n) < 0)
            Tri(a, c, b);
        else
            Tri(a, b, c);
    }
    // A grid of (cols + 1) × (rows + 1) vertices from f(u, v) → (position, normal), u, v in 0..1.
    template <class F>
    void Grid(int cols, int rows, F f) {
        const uint32_t base = uint32_t(v.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                const float u = float(c) / float(cols), w = float(r) / float(rows);
                Vec3 p, n;
                f(u, w, p, n);
                Add(p, n, {u, w});
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // a and b are neighbours in one row, d and e the same columns in the next. In a
                // grid of 1 by 1 they are 0, 1, 2 and 3, giving the triangles (0, 1, 3) and (0, 3,
                // 2), which share the diagonal from a to e.
                const uint32_t a = base + uint32_t(r * (cols + 1) + c), b = a + 1, d = a + uint32_t(cols + 1),
                               e = d + 1;
                TriOriented(a, b, e);
                TriOriented(a, e, d);
            }
    }
    std::shared_ptr<const Mesh> Finish(std::string name) {
        // Take the count before the index list is moved into Create. The builder is spent after
        // this call.
        const uint32_t count = uint32_t(i.size());
        return Mesh::Create(std::move(name), std::move(v), std::move(i), {{0, count}});
    }
};

// Box faces: outward normal, and two in-face axes u, w.
struct Face {
    Vec3 n, u, w;
};
// In each row cross(u, w) equals n, so a grid laid along u and w is already wound outward. The
// faces keep separate vertices, which is what gives a box its hard edges.
constexpr Face kBoxFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

std::shared_ptr<const Mesh> BuildBox() {
    MeshBuilder b;
    for (const Face& f : kBoxFaces)
        b.Grid(1, 1, [&](float u, float w, Vec3& p, Vec3& n) {
            p = f.n * 0.5f + f.u * (u - 0.5f) + f.w * (w - 0.5f);
            n = f.n;
        });
    return b.Finish("box");
}

// The radius must be above 0 and at most 0.5. At 0 a point on the cube would equal its clamped
// copy, leaving no direction for the normal; above 0.5 the inner box would turn inside out.
std::shared_ptr<const Mesh> BuildRoundedBox(float radius) {
    // A subdivided cube whose points are pulled onto a box of half size 0.5 - radius grown by
    // `radius`: flat faces stay flat, edges and corners become quarter cylinders and spheres.
    const float inner = 0.5f - radius;
    constexpr int kBand = 2;  // rows per rounded edge: smooth normals hide the facets
    // Grid lines along one face axis, crowded into the rounded bands. For radius 0.1 they are
    // -0.5, -0.45, -0.4, 0.4, 0.45 and 0.5, so the flat middle is a single wide cell and n is 5.
    std::vector<float> coords;
    for (int k = kBand; k >= 1; --k) coords.push_back(-inner - radius * float(k) / kBand);
    coords.push_back(-inner);
    coords.push_back(inner);
    for (int k = 1; k <= kBand; ++k) coords.push_back(inner + radius * float(k) / kBand);
    const int n = int(coords.size()) - 1;
    MeshBuilder b;
    for (const Face& f : kBoxFaces)
        b.Grid(n, n, [&](float u, float w, Vec3& p, Vec3& nrm) {
            // Grid passes u as column / n, so multiplying by n and rounding recovers the column
            // exactly despite float error: u = 0.4 with n = 5 gives column 2, which is -0.4 here.
            const float cu = coords[size_t(std::lround(u * float(n)))], cw = coords[size_t(std::lround(w * float(n)))];
            const Vec3 onCube = f.n * 0.5f + f.u * cu + f.w * cw;
            // The clamped point is the nearest one on the inner box, and the normal runs from it
            // to the cube's surface. For radius 0.1 the cube corner (0.5, 0.5, 0.5) clamps to 0.4
            // on each axis, gets the normal 0.577 on each axis and ends at about 0.458. In the
            // flat middle just one axis differs, so the point stays on the face.
            const Vec3 c = glm::clamp(onCube, Vec3(-inner), Vec3(inner));
            nrm = glm::normalize(onCube - c);
            p = c + nrm * radius;
        });
    return b.Finish("rounded_box");
}

std::shared_ptr<const Mesh> BuildSphere() {
    MeshBuilder b;
    // theta runs from the bottom pole to the top one and phi around Y. The first and last columns
    // lie at the same place but are separate vertices, because their u is 0 and 1; sharing them
    // would squeeze the whole texture into the last column of cells.
    b.Grid(20, 12, [](float u, float w, Vec3& p, Vec3& n) {
        const float phi = u * 2.f * kPi, theta = w * kPi;
        n = {std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi)};
        p = n * 0.5f;
    });
    return b.Finish("sphere");
}

// A disc cap at height y facing `up` (+1 or -1).
void Cap(MeshBuilder& b, float y, float up, int segments) {
    // The cap has its own rim vertices instead of reusing the side's, since its normals point up
    // or down while the side's point outwards. TriOriented winds both caps correctly from the same
    // corner order.
    const uint32_t centre = b.Add({0, y, 0}, {0, up, 0}, {0.5f, 0.5f});
    const uint32_t first = uint32_t(b.v.size());
    for (int s = 0; s <= segments; ++s) {
        const float a = float(s) / float(segments) * 2.f * kPi;
        b.Add({0.5f * std::cos(a), y, 0.5f * std::sin(a)}, {0, up, 0},
              {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int s = 0; s < segments; ++s) b.TriOriented(centre, first + uint32_t(s), first + uint32_t(s) + 1);
}

std::shared_ptr<const Mesh> BuildCylinder() {
    constexpr int kSegments = 32;
    MeshBuilder b;
    b.Grid(kSegments, 1, [](float u, float w, Vec3& p, Vec3& n) {
        const float a = u * 2.f * kPi;
        n = {std::cos(a), 0, std::sin(a)};
        p = {0.5f * n.x, w - 0.5f, 0.5f * n.z};
    });
    Cap(b, 0.5f, 1.f, kSegments);
    Cap(b, -0.5f, -1.f, kSegments);
    return b.Finish("cylinder");
}

// A surface of revolution around Y from a profile of (radius, height) points with their 2D
// outward normals (radial, vertical), listed from the bottom up.
struct ProfilePoint {
    float r, y, nr, ny;
};
// Each profile point becomes one row of the grid, so the profile needs at least two points. Points
// are picked by rounding the row back from w, not interpolated, which keeps uneven spacing in the
// profile intact. The 2D normals need not be unit length, because they are normalized after the
// turn about Y.
void Lathe(MeshBuilder& b, const std::vector<ProfilePoint>& profile, int segments) {
    const int rows = int(profile.size()) - 1;
    b.Grid(segments, rows, [&](float u, float w, Vec3& p, Vec3& n) {
        const float a = u * 2.f * kPi;
        const ProfilePoint& q = profile[size_t(std::lround(w * float(rows)))];
        p = {q.r * std::cos(a), q.y, q.r * std::sin(a)};
        n = glm::normalize(Vec3(q.nr * std::cos(a), q.ny, q.nr * std::sin(a)));
    });
}

std::shared_ptr<const Mesh> BuildRoundedCylinder(float bevel) {
    // Diameter 1, height 1, with both rims rounded by `bevel` (quarter circles).
    constexpr int kSegments = 24, kArc = 3;
    std::vector<ProfilePoint> prof;
    // Radius at which the flat caps meet the rims. With bevel 0.12 it is 0.38: the bottom arc goes
    // from (0.38, -0.5) to (0.5, -0.38), the top arc from (0.5, 0.38) back to (0.38, 0.5), and the
    // grid row between the two arcs forms the straight side.
    const float r = 0.5f - bevel;
    for (int k = 0; k <= kArc; ++k) {  // bottom rim, from the underside round to the side
        const float t = float(k) / kArc * kPi * 0.5f;
        prof.push_back({r + bevel * std::sin(t), -0.5f + bevel * (1.f - std::cos(t)), std::sin(t), -std::cos(t)});
    }
    for (int k = 0; k <= kArc; ++k) {  // top rim, from the side round to the top
        const float t = float(k) / kArc * kPi * 0.5f;
        prof.push_back({r + bevel * std::cos(t), 0.5f - bevel * (1.f - std::sin(t)), std::cos(t), std::sin(t)});
    }
    MeshBuilder b;
    Lathe(b, prof, kSegments);
    // Flat caps inside the rims.
    for (float up : {1.f, -1.f}) {
        const uint32_t centre = b.Add({0, 0.5f * up, 0}, {0, up, 0}, {0.5f, 0.5f});
        const uint32_t first = uint32_t(b.v.size());
        for (int sgm = 0; sgm <= kSegments; ++sgm) {
            const float a = float(sgm) / float(kSegments) * 2.f * kPi;
            b.Add({r * std::cos(a), 0.5f * up, r * std::sin(a)}, {0, up, 0},
                  {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (int sgm = 0; sgm < kSegments; ++sgm)
            b.TriOriented(centre, first + uint32_t(sgm), first + uint32_t(sgm) + 1);
    }
    return b.Finish("rounded_cylinder");
}

std::shared_ptr<const Mesh> BuildCone() {
    // Base diameter 1 at y = -0.5, apex at y = 0.5, with a flat base.
    constexpr int kSegments = 32;
    // The side runs from (0.5, -0.5) to (0, 0.5), a direction of (-0.5, 1). The vector (2, 1) is
    // at right angles to it, and 1 / sqrt(5) brings it to unit length.
    const float slope = 1.f / std::sqrt(5.f);  // normal of a side rising 1 over 0.5
    // The tip's radius is tiny instead of 0, so both triangles of each cell there keep some area,
    // and each column keeps its own outward normal instead of sharing one at a single point.
    std::vector<ProfilePoint> prof{{0.5f, -0.5f, 2.f * slope, slope}, {0.001f, 0.5f, 2.f * slope, slope}};
    MeshBuilder b;
    Lathe(b, prof, kSegments);
    Cap(b, -0.5f, -1.f, kSegments);
    return b.Finish("cone");
}

std::shared_ptr<const Mesh> BuildCapsule() {
    // Two hemispheres of radius 0.5 joined by a straight band: total height 2.
    constexpr int kSegments = 16, kHalfRings = 4;
    MeshBuilder b;
    // There are nine rows for eight steps of angle, because the equator appears twice. Ring 4 is
    // the lower hemisphere's edge at y = -0.5; ring 5 uses k = 4 again, the same angle, but sits
    // at y = 0.5. The cells between them are the straight band, and ring 9 reaches the top at y =
    // 1.
    b.Grid(kSegments, 2 * kHalfRings + 1, [](float u, float w, Vec3& p, Vec3& n) {
        const float phi = u * 2.f * kPi;
        const int ring = int(std::lround(w * float(2 * kHalfRings + 1)));
        // Rings 0..kHalfRings run over the lower hemisphere, the rest over the upper one.
        const bool upper = ring > kHalfRings;
        const int k = upper ? ring - 1 : ring;
        const float theta = float(k) / float(2 * kHalfRings) * kPi;
        n = {std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi)};
        p = n * 0.5f + Vec3(0, upper ? 0.5f : -0.5f, 0);
    });
    return b.Finish("capsule");
}

std::shared_ptr<const Mesh> BuildQuad() {
    MeshBuilder b;
    // Faces -Z, towards a camera that looks along +Z. The grid's own order would face +Z, so
    // TriOriented flips both triangles to match the normal.
    b.Grid(1, 1, [](float u, float w, Vec3& p, Vec3& n) {
        p = {u - 0.5f, w - 0.5f, 0};
        n = {0, 0, -1};
    });
    return b.Finish("quad");
}

std::shared_ptr<const Mesh> BuildPlane() {
    MeshBuilder b;
    b.Grid(1, 1, [](float u, float w, Vec3& p, Vec3& n) {
        p = {u - 0.5f, 0, w - 0.5f};
        n = {0, 1, 0};
    });
    return b.Finish("plane");
}

// Meshes by the name they were asked for, and the names that could not be made. Nothing removes an
// entry from either, so a name is built or reported once per run and a corrected file is not
// picked up until the next run.
struct MeshCache {
    std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> meshes;
    std::set<std::string, std::less<>> failed;
};
MeshCache& Cache() {
    static MeshCache c;
    return c;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// The gate that all meshes in this code pass: it returns null, with the reason in `error` when
// that is given, unless the indices form whole triangles, point at existing vertices and are
// covered by valid submesh ranges. The result is handed out as const, since renderers share it.
std::shared_ptr<const Mesh> Mesh::Create(std::string name, std::vector<Vertex> vertices, std::vector<uint32_t> indices,
                                         std::vector<SubMesh> submeshes, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Mesh> {
        if (error) *error = "mesh \"" + name + "\": " + why;
        return nullptr;
    };
    if (indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
    for (uint32_t i : indices)
        if (i >= vertices.size()) return fail("index " + std::to_string(i) + " out of range");
    // With no submeshes given, one covers the whole index list.
    if (submeshes.empty()) submeshes.push_back({0, uint32_t(indices.size())});
    // The end of the range is computed in 64 bits, so a large start plus a count cannot wrap
    // around and look valid.
    for (const SubMesh& s : submeshes)
        if (uint64_t(s.firstIndex) + s.indexCount > indices.size() || s.indexCount % 3 != 0)
            return fail("submesh range out of bounds");
    std::shared_ptr<Mesh> m(new Mesh());
    m->name_ = std::move(name);
    m->vertices_ = std::move(vertices);
    m->indices_ = std::move(indices);
    m->submeshes_ = std::move(submeshes);
    m->id_ = NextMeshId();
    // A mesh without vertices keeps the default bounds. Otherwise the box is grown from the first
    // vertex, not from zero, so that a mesh lying far from the origin does not get a box stretched
    // back to it.
    if (!m->vertices_.empty()) {
        Vec3 lo = m->vertices_[0].position, hi = lo;
        for (const Vertex& v : m->vertices_) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        m->bounds_ = Bounds::FromMinMax(lo, hi);
    }
    return m;
}

// Returns the shared mesh for a built-in name or an ".obj" resource, building it on the first
// request. On failure it logs once, remembers the name and returns null, so asking again each
// frame neither reads the disk nor repeats the message.
std::shared_ptr<const Mesh> Meshes::Get(std::string_view name) {
    MeshCache& c = Cache();
    if (auto it = c.meshes.find(name); it != c.meshes.end()) return it->second;
    if (c.failed.count(name)) return nullptr;
    std::shared_ptr<const Mesh> m;
    std::string error;
    if (name == "box")
        m = BuildBox();
    else if (name == "rounded_box")
        m = BuildRoundedBox(0.1f);
    else if (name == "sphere")
        m = BuildSphere();
    else if (name == "cylinder")
        m = BuildCylinder();
    else if (name == "capsule")
        m = BuildCapsule();
    else if (name == "rounded_cylinder")
        m = BuildRoundedCylinder(0.12f);
    else if (name == "cone")
        m = BuildCone();
    else if (name == "quad")
        m = BuildQuad();
    else if (name == "plane")
        m = BuildPlane();
    else if (EndsWith(name, ".obj")) {
        const std::optional<std::string> path = Resources::PathOf(name);
        std::optional<std::string> text;
        if (!path)
            error = "mesh \"" + std::string(name) + "\": not a valid resource name";
        else if (!(text = ReadFile(*path, &error)))
            error = "mesh \"" + std::string(name) + "\": " + error;
        else if (!(m = ParseObj(*text, std::string(name), &error)))
            error = *path + ": " + error;
    } else {
        error = "unknown mesh \"" + std::string(name) +
                "\" (built-in: box, rounded_box, sphere, cylinder, capsule, "
                "rounded_cylinder, cone, quad, plane; or a .obj file under assets)";
    }
    if (!m) {
        Log::Error(error);
        c.failed.emplace(name);
        return nullptr;
    }
    c.meshes.emplace(std::string(name), m);
    return m;
}

// Reads the v, vn, vt, usemtl and f statements line by line, merging equal corners into one vertex
// and splitting polygons into triangles. The first malformed line ends the parse with null and its
// line number in `error`.
std::shared_ptr<const Mesh> Meshes::ParseObj(std::string_view text, std::string name, std::string* error) {
    // OBJ files come from right-handed tools; the engine's space is left-handed (+Z forward), so
    // positions and normals are mirrored on X and the triangle order reversed to keep faces
    // facing out.
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> submeshes;
    std::map<std::tuple<int, int, int>, uint32_t> unique;
    std::vector<bool> needsNormal;
    int lineNo = 0;
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Mesh> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return nullptr;
    };
    // OBJ indices count from 1, and negative ones count back from the latest entry: with 8
    // positions read so far, 1 gives 0 and -1 gives 7. Zero, which here also means an absent
    // index, gives -1. The count is the one at this line, so a face can name only entries listed
    // above it.
    auto resolve = [](int i, size_t count) -> int { return i > 0 ? i - 1 : i < 0 ? int(count) + i : -1; };
    size_t pos = 0;
    std::vector<uint32_t> face;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        // Files with Windows line ends leave a carriage return before the newline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "v" || tag == "vn") {
            Vec3 p;
            if (!(ls >> p.x >> p.y >> p.z)) return fail("expected three numbers");
            p.x = -p.x;
            (tag == "v" ? positions : normals).push_back(p);
        } else if (tag == "vt") {
            Vec2 t;
            if (!(ls >> t.x >> t.y)) return fail("expected two numbers");
            uvs.push_back(t);
        } else if (tag == "usemtl") {
            // Starts a submesh only when the last one already has faces, so several usemtl lines
            // in a row make one range, not empty ones. Submeshes follow the order of use, not the
            // material names; an empty one at the end is dropped after parsing.
            if (submeshes.empty() || submeshes.back().indexCount > 0)
                submeshes.push_back({uint32_t(indices.size()), 0});
        } else if (tag == "f") {
            face.clear();
            std::string corner;
            while (ls >> corner) {
                int vi = 0, ti = 0, ni = 0;
                // The forms are tried from the fullest down: "1/2/3", "1//3", "1/2", "1". The
                // order matters, because "%d" alone would also match the longer forms and lose
                // their texture and normal indices.
                if (std::sscanf(corner.c_str(), "%d/%d/%d", &vi, &ti, &ni) == 3) {
                } else if (std::sscanf(corner.c_str(), "%d//%d", &vi, &ni) == 2) {
                    ti = 0;
                } else if (std::sscanf(corner.c_str(), "%d/%d", &vi, &ti) == 2) {
                    ni = 0;
                } else if (std::sscanf(corner.c_str(), "%d", &vi) != 1) {
                    return fail("bad face corner \"" + corner + "\"");
                }
                const int p = resolve(vi, positions.size()), t = resolve(ti, uvs.size()),
                          n = resolve(ni, normals.size());
                if (p < 0 || size_t(p) >= positions.size()) return fail("vertex index out of range");
                if ((ti != 0 && (t < 0 || size_t(t) >= uvs.size())) ||
                    (ni != 0 && (n < 0 || size_t(n) >= normals.size())))
                    return fail("texture or normal index out of range");
                // A corner is the same vertex only when its position, texture and normal indices
                // all agree, with -1 for an absent one. Corners that share a position but differ
                // in texture coordinates become two vertices, as an indexed mesh has one index for
                // everything.
                const auto key = std::make_tuple(p, ti ? t : -1, ni ? n : -1);
                auto it = unique.find(key);
                if (it == unique.end()) {
                    Vertex v;
                    v.position = positions[size_t(p)];
                    if (ti) v.uv = uvs[size_t(t)];
                    if (ni) v.normal = glm::normalize(normals[size_t(n)]);
                    vertices.push_back(v);
                    needsNormal.push_back(ni == 0);
                    it = unique.emplace(key, uint32_t(vertices.size() - 1)).first;
                }
                face.push_back(it->second);
            }
            if (face.size() < 3) return fail("a face needs at least three corners");
            // Faces before the first usemtl still need a submesh to be counted in.
            if (submeshes.empty()) submeshes.push_back({0, 0});
            // Splits the polygon into a fan around its first corner, with the last two corners
            // swapped to undo the mirroring on X. The quad 0, 1, 2, 3 becomes (0, 2, 1) and (0, 3,
            // 2). A fan suits convex faces.
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                indices.push_back(face[0]);
                indices.push_back(face[k + 1]);
                indices.push_back(face[k]);
                submeshes.back().indexCount += 3;
            }
        }
        // Other statements (o, g, s, mtllib) do not change the geometry.
    }
    if (indices.empty()) return fail("no faces");
    // Corners without a normal get the area-weighted normal of the faces that use them.
    std::vector<Vec3> acc(vertices.size(), Vec3(0.f));
    for (size_t k = 0; k < indices.size(); k += 3) {
        const Vec3 a = vertices[indices[k]].position, b = vertices[indices[k + 1]].position,
                   c = vertices[indices[k + 2]].position;
        // The cross product's length is twice the triangle's area, so adding it without
        // normalizing lets large faces weigh more.
        const Vec3 g = glm::cross(b - a, c - a);
        for (int j = 0; j < 3; ++j) acc[indices[k + size_t(j)]] += g;
    }
    // Corners that came with a normal keep it. If the faces around a vertex have no area or cancel
    // out, it gets straight up, because normalizing a zero vector would give NaN.
    for (size_t k = 0; k < vertices.size(); ++k)
        if (needsNormal[k]) vertices[k].normal = glm::length(acc[k]) > 0 ? glm::normalize(acc[k]) : Vec3(0, 1, 0);
    while (!submeshes.empty() && submeshes.back().indexCount == 0) submeshes.pop_back();
    return Mesh::Create(std::move(name), std::move(vertices), std::move(indices), std::move(submeshes), error);
}

// ============================================================================================
// Materials
namespace {
std::vector<std::string>& PropertyNames() {
    static std::vector<std::string> names;
    return names;
}
// Returns the index of the name, appending it when it is new. Entries are not removed or
// reordered, so an id stays valid for the whole run; it depends on the order of first use, though,
// so it must not be stored between runs.
int Intern(std::vector<std::string>& table, std::string_view name) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == name) return int(i);
    table.emplace_back(name);
    return int(table.size()) - 1;
}
// "Lit" is in the table from the start, so its id is 0 whichever shader is asked for first.
std::vector<std::string>& ShaderNames() {
    static std::vector<std::string> names{"Lit"};
    return names;
}
}  // namespace

int Material::PropertyId(std::string_view name) { return Intern(PropertyNames(), name); }

Material::Material() { SetColor("_Color", Color::White()); }

Material::Material(std::string_view shader) {
    SetShader(shader);
    SetColor("_Color", Color::White());
}

// The version moves only when the shader really changes, so whoever compares versions sees no
// false change.
void Material::SetShader(std::string_view shader) {
    if (shader == shader_) return;
    shader_.assign(shader);
    shaderId_ = Intern(ShaderNames(), shader);
    ++version_;
}

void Material::SetRenderQueue(int queue) {
    if (queue == renderQueue_) return;
    renderQueue_ = queue;
    ++version_;
}

Material::Property* Material::FindMutable(std::string_view name) {
    for (Property& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

const Material::Property* Material::FindConst(std::string_view name) const {
    for (const Property& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

// Looks a property up by its interned id, which compares integers instead of strings. It relies on
// propertyIds_ and properties_ having the same length and order.
const Material::Property* Material::Find(int propertyId) const {
    for (size_t i = 0; i < propertyIds_.size(); ++i)
        if (propertyIds_[i] == propertyId) return &properties_[i];
    return nullptr;
}

// Overwrites the property or adds it. Writing under another kind changes the kind too, so SetFloat
// on a former colour makes it a float. Unlike SetShader, this raises the version even when the
// value is the same.
void Material::Set(std::string_view name, PropertyKind kind, Vec4 v) {
    ++version_;
    if (Property* p = FindMutable(name)) {
        p->kind = kind;
        p->value = v;
        return;
    }
    // Both lists must grow together: Find reads properties_ at the position it found in
    // propertyIds_.
    properties_.push_back({std::string(name), kind, v});
    propertyIds_.push_back(PropertyId(name));
}

bool Material::HasProperty(std::string_view name) const { return FindConst(name) != nullptr; }

// A missing property reads as black. A float or int read as a colour becomes an opaque grey, so
// 0.5 gives (0.5, 0.5, 0.5, 1).
Color Material::GetColor(std::string_view name) const {
    const Property* p = FindConst(name);
    if (!p) return Color::Black();
    if (p->kind == PropertyKind::Color || p->kind == PropertyKind::Vector) return Color::FromVec4(p->value);
    return {p->value.x, p->value.x, p->value.x, 1.f};
}
void Material::SetColor(std::string_view name, Color c) { Set(name, PropertyKind::Color, c.ToVec4()); }

float Material::GetFloat(std::string_view name) const {
    const Property* p = FindConst(name);
    return p ? p->value.x : 0.f;
}
void Material::SetFloat(std::string_view name, float v) { Set(name, PropertyKind::Float, {v, 0, 0, 0}); }

// Integers are stored as floats, exact up to 16777216 in size. Reading rounds to the nearest, so a
// float property of 2.6 reads as 3.
int Material::GetInt(std::string_view name) const {
    const Property* p = FindConst(name);
    return p ? int(std::lround(p->value.x)) : 0;
}
void Material::SetInt(std::string_view name, int v) { Set(name, PropertyKind::Int, {float(v), 0, 0, 0}); }

Vec4 Material::GetVector(std::string_view name) const {
    const Property* p = FindConst(name);
    return p ? p->value : Vec4(0.f);
}
void Material::SetVector(std::string_view name, Vec4 v) { Set(name, PropertyKind::Vector, v); }

void Material::EnableKeyword(std::string_view keyword) {
    if (IsKeywordEnabled(keyword)) return;
    keywords_.emplace_back(keyword);
    ++version_;
}

// EnableKeyword adds no duplicates, so removing the first match is enough.
void Material::DisableKeyword(std::string_view keyword) {
    for (size_t i = 0; i < keywords_.size(); ++i)
        if (keywords_[i] == keyword) {
            keywords_.erase(keywords_.begin() + std::ptrdiff_t(i));
            ++version_;
            return;
        }
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    for (const std::string& k : keywords_)
        if (k == keyword) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
namespace {
using Json = nlohmann::ordered_json;

// The material assets by name. The transparent comparator lets the maps be searched with a
// string_view without building a string.
struct Library {
    std::map<std::string, Material, std::less<>> assets;
    bool loaded = false;
    std::set<std::string, std::less<>> reportedMissing;
};
Library& Lib() {
    static Library l;
    return l;
}
// Loads the default folder on first use. The flag is set before loading, so a missing folder or a
// bad file is logged once and not on each lookup.
void EnsureLoaded() {
    Library& l = Lib();
    if (l.loaded) return;
    l.loaded = true;
    for (const std::string& e : MaterialLibrary::LoadFolder(Resources::AssetsDir() + "/materials")) Log::Error(e);
}

bool ReadColor(const Json& j, Color& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        // The length is checked first, because sscanf would also accept shorter numbers or ignore
        // trailing text. "#FF8000" gives (1, 0.502, 0) with alpha 1; the nine-character form
        // carries its own alpha.
        const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) ||
                        (s.size() == 9 && std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4);
        if (!ok) return false;
        out = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
        return true;
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    // In an array the numbers are used as they stand, with no division by 255 and no clamping, and
    // a missing fourth one means alpha 1.
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        f[i] = j[i].get<float>();
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
}  // namespace

// Fills a local material and moves it to `out` only at the end, so a failed parse leaves `out` as
// it was. Unknown fields and shader names are errors, which catches misspellings. A file that sets
// no "_Color" keeps the white one from the default constructor.
bool MaterialLibrary::Parse(std::string_view text, const std::string& source, Material& out, std::string& error) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    auto fail = [&](const std::string& field, const std::string& what) {
        error = source + ": " + field + ": " + what;
        return false;
    };
    if (j.is_discarded()) return fail("(file)", "not valid JSON");
    if (!j.is_object()) return fail("(file)", "expected an object");
    Material m;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "shader") {
            if (!v.is_string()) return fail(key, "expected a shader name");
            const std::string s = v.get<std::string>();
            if (s != "Lit" && s != "LitClip" && s != "Transparent" && s != "Unlit")
                return fail(key, "unknown shader \"" + s + "\" (Lit, LitClip, Transparent, Unlit)");
            m.SetShader(s);
        } else if (key == "renderQueue") {
            if (!v.is_number_integer()) return fail(key, "expected an integer");
            m.SetRenderQueue(v.get<int>());
        } else if (key == "colors") {
            if (!v.is_object()) return fail(key, "expected an object of colours");
            for (auto c = v.begin(); c != v.end(); ++c) {
                Color col;
                if (!ReadColor(c.value(), col))
                    return fail(key + "." + c.key(), "expected \"#RRGGBB\" or [r, g, b, a]");
                m.SetColor(c.key(), col);
            }
        } else if (key == "floats" || key == "ints") {
            if (!v.is_object()) return fail(key, "expected an object of numbers");
            for (auto c = v.begin(); c != v.end(); ++c) {
                if (key == "ints") {
                    if (!c.value().is_number_integer()) return fail(key + "." + c.key(), "expected an integer");
                    m.SetInt(c.key(), c.value().get<int>());
                } else {
                    if (!c.value().is_number()) return fail(key + "." + c.key(), "expected a number");
                    m.SetFloat(c.key(), c.value().get<float>());
                }
            }
        } else if (key == "vectors") {
            if (!v.is_object()) return fail(key, "expected an object of vectors");
            for (auto c = v.begin(); c != v.end(); ++c) {
                const Json& a = c.value();
                // Two to four numbers are accepted and the rest stay 0, so [1, 2] becomes (1, 2,
                // 0, 0).
                bool ok = a.is_array() && a.size() >= 2 && a.size() <= 4;
                Vec4 vec(0.f);
                for (size_t i = 0; ok && i < a.size(); ++i) {
                    ok = a[i].is_number();
                    if (ok) vec[int(i)] = a[i].get<float>();
                }
                if (!ok) return fail(key + "." + c.key(), "expected [x, y, z, w]");
                m.SetVector(c.key(), vec);
            }
        } else if (key == "keywords") {
            if (!v.is_array()) return fail(key, "expected a list of names");
            for (const Json& k : v) {
                if (!k.is_string()) return fail(key, "expected a list of names");
                m.EnableKeyword(k.get<std::string>());
            }
        } else {
            return fail(key, "unknown field");
        }
    }
    out = std::move(m);
    return true;
}

// Adds each ".json" file of the folder under its file name without the extension, so "Cloth.json"
// becomes "Cloth" and replaces an asset already held under that name. A file that fails adds its
// message to the result and the others still load.
std::vector<std::string> MaterialLibrary::LoadFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> errors;
    Library& l = Lib();
    // An explicit load also counts as the first load, so a later lookup does not read the default
    // folder on top of it.
    l.loaded = true;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        errors.push_back(dir + ": material folder not found");
        return errors;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified; sorting gives the same order of loading and of messages on
    // each machine.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::string error;
        const std::optional<std::string> text = ReadFile(p.string(), &error);
        if (!text) {
            errors.push_back(error);
            continue;
        }
        Material m;
        if (!Parse(*text, p.string(), m, error)) {
            errors.push_back(error);
            continue;
        }
        m.SetName(p.stem().string());
        l.assets[p.stem().string()] = std::move(m);
    }
    return errors;
}

void MaterialLibrary::Add(std::string_view name, Material m) {
    // The folder must be loaded first. Otherwise the first lookup after this call would load it
    // then, and a file of the same name would replace the material added here.
    EnsureLoaded();
    m.SetName(name);
    Lib().assets[std::string(name)] = std::move(m);
}

// The pointer refers to the entry inside the map. Adding other assets does not move it, but adding
// one under the same name changes the material it points at.
const Material* MaterialLibrary::Find(std::string_view name) {
    EnsureLoaded();
    auto& a = Lib().assets;
    auto it = a.find(name);
    return it == a.end() ? nullptr : &it->second;
}

// Returns a copy, so the caller can change it without touching the asset. An unknown name is
// logged once and gives a copy of "Default", or a plain material when that is missing too; both
// carry the requested name.
Material MaterialLibrary::Instantiate(std::string_view name) {
    if (const Material* m = Find(name)) return *m;
    Library& l = Lib();
    if (!l.reportedMissing.count(name)) {
        l.reportedMissing.emplace(name);
        Log::Error("material asset \"" + std::string(name) + "\" not found in " + Resources::AssetsDir() +
                   "/materials; using \"Default\"");
    }
    if (const Material* d = Find("Default")) {
        Material m = *d;
        m.SetName(name);
        return m;
    }
    Material m;
    m.SetName(name);
    return m;
}

std::vector<std::string> MaterialLibrary::Names() {
    EnsureLoaded();
    std::vector<std::string> out;
    for (auto& [k, v] : Lib().assets) out.push_back(k);
    return out;
}

// ============================================================================================
// MeshRenderer
MeshRenderer::MeshRenderer(const MeshRenderer& o)
    : Component(o),
      mesh(o.mesh),
      materialNames(o.materialNames),
      colorOverride(o.colorOverride),
      emissionOverride(o.emissionOverride),
      castShadows(o.castShadows),
      mesh_(o.mesh_),
      meshResolved_(o.meshResolved_),
      materials_(o.materials_),
      materialsMade_(o.materialsMade_) {}

// The world holds raw pointers, so a renderer must leave its list before its memory goes.
// OnDisable, OnDestroy and this destructor may all run, and Remove ignores a renderer that is no
// longer listed.
MeshRenderer::~MeshRenderer() { OnDisable(); }

void MeshRenderer::Visit(Fields& f) {
    f("mesh", mesh);
    f("materials", materialNames);
    f("color", colorOverride);
    f("emission", emissionOverride);
    f("castShadows", castShadows);
    if (f.IsReading()) {
        // Re-read authored data replaces whatever was resolved from the old values.
        meshResolved_ = false;
        mesh_.reset();
        materialsMade_ = false;
        materials_.clear();
    }
}

// Resolves the mesh and the materials now, so missing assets are reported at this point and the
// first draw does not wait for a file.
void MeshRenderer::Awake() {
    sharedMesh();
    EnsureMaterials();
}

void MeshRenderer::OnEnable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Add(this);
}

void MeshRenderer::OnDisable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Remove(this);
}

void MeshRenderer::OnDestroy() { OnDisable(); }

// Looks the mesh up on first use and remembers the outcome, even when it is null. The members
// change inside a const method because they are only a cache of `mesh`.
const Mesh* MeshRenderer::sharedMesh() const {
    if (!meshResolved_) {
        meshResolved_ = true;
        mesh_ = Meshes::Get(mesh);
    }
    return mesh_.get();
}

void MeshRenderer::SetMesh(std::string_view name) {
    mesh.assign(name);
    meshResolved_ = true;
    mesh_ = Meshes::Get(name);
}

// Takes a mesh that need not be in the Meshes cache. Its name goes into `mesh`, so Visit writes
// that name, and reading it back looks it up through Meshes::Get.
void MeshRenderer::SetMesh(std::shared_ptr<const Mesh> m) {
    mesh = m ? m->name() : std::string();
    meshResolved_ = true;
    mesh_ = std::move(m);
}

// Makes this renderer's own copies of the named assets, so a colour set on one renderer does not
// show on others. The overrides go to the first material only, and a negative red component means
// that an override is not set.
void MeshRenderer::EnsureMaterials() const {
    if (materialsMade_) return;
    materialsMade_ = true;
    materials_.clear();
    materials_.reserve(materialNames.empty() ? 1 : materialNames.size());
    for (const std::string& n : materialNames) materials_.push_back(MaterialLibrary::Instantiate(n));
    // A renderer always has at least one material, so material() is always valid.
    if (materials_.empty()) materials_.push_back(MaterialLibrary::Instantiate("Default"));
    if (colorOverride.r >= 0) materials_.front().SetColor("_Color", colorOverride);
    if (emissionOverride.r >= 0) {
        materials_.front().SetColor("_EmissionColor", emissionOverride);
        materials_.front().EnableKeyword("_EMISSION");
    }
}

std::vector<Material>& MeshRenderer::materials() {
    EnsureMaterials();
    return materials_;
}

const std::vector<Material>& MeshRenderer::materials() const {
    EnsureMaterials();
    return materials_;
}

// Replaces the copies with fresh ones and applies the overrides again. Changes made to the old
// copies are lost, and references taken from materials() are no longer valid.
void MeshRenderer::SetMaterials(const std::vector<std::string>& assetNames) {
    materialNames = assetNames;
    materialsMade_ = false;
    EnsureMaterials();
}

// The first asset name as authored. It is empty when no name is given, even though the renderer
// then draws with a copy of "Default".
const std::string& MeshRenderer::sharedMaterial() const {
    static const std::string kNone;
    return materialNames.empty() ? kNone : materialNames.front();
}

Bounds MeshRenderer::localBounds() const {
    const Mesh* m = sharedMesh();
    return m ? m->bounds() : Bounds{};
}

Bounds MeshRenderer::bounds() const {
    const Transform& t = gameObject().transform();
    // Without a mesh the box is a single point at the object's position. The call to sharedMesh()
    // also fills mesh_, which the next line uses directly.
    if (!sharedMesh()) return {t.position(), Vec3(0.f)};
    return mesh_->bounds().Transformed(t.localToWorld());
}

// ============================================================================================
// Camera
// The copy is a new camera: it is listed when it is enabled, not because the original was.
Camera::Camera(const Camera& o)
    : Component(o),
      fieldOfView(o.fieldOfView),
      nearClipPlane(o.nearClipPlane),
      farClipPlane(o.farClipPlane),
      backgroundColor(o.backgroundColor),
      depth(o.depth),
      aspectOverride_(o.aspectOverride_) {}

Camera::~Camera() { OnDisable(); }

void Camera::Visit(Fields& f) {
    f("fieldOfView", fieldOfView);
    f("nearClipPlane", nearClipPlane);
    f("farClipPlane", farClipPlane);
    f("backgroundColor", backgroundColor);
    f("depth", depth);
}

void Camera::OnEnable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Add(this);
}

void Camera::OnDisable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Remove(this);
}

void Camera::OnDestroy() { OnDisable(); }

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

// An override above 0 wins. Otherwise the screen's ratio is used, or 1 while the height is 0.
float Camera::aspect() const {
    if (aspectOverride_ > 0) return aspectOverride_;
    const int h = pixelHeight();
    return h > 0 ? float(pixelWidth()) / float(h) : 1.f;
}

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = gameObject().transform();
    // Rigid part only: a scaled camera does not distort the view. The Z flip turns the camera's
    // +Z forward into OpenGL's -Z.
    const Mat4 rigid = glm::translate(Mat4(1.f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::scale(Mat4(1.f), Vec3(1, 1, -1)) * glm::inverse(rigid);
}

Mat4 Camera::projectionMatrix() const {
    const float n = std::max(nearClipPlane, 1e-4f);
    const float f = std::max(farClipPlane, n * 1.001f);
    const float fov = std::clamp(fieldOfView, 0.01f, 179.f);
    return glm::perspective(fov * kDeg2Rad, aspect(), n, f);
}

// Recomputes the product only when something it depends on has changed. A new setting that affects
// either matrix must also join the key, or the camera would keep returning the old product.
Mat4 Camera::viewProjectionMatrix() const {
    const ViewKey key{gameObject().transform().version(), aspect(), fieldOfView, nearClipPlane, farClipPlane};
    if (!viewValid_ || !(key == viewKey_)) {
        viewProjection_ = projectionMatrix() * worldToCameraMatrix();
        viewKey_ = key;
        viewValid_ = true;
    }
    return viewProjection_;
}

// x and y run from 0 to 1 across the view from the bottom left, and z is the distance along the
// camera's forward axis, negative behind it. A point straight ahead at 5 units gives (0.5, 0.5,
// 5).
Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Vec4 clip = viewProjectionMatrix() * Vec4(world, 1.f);
    const Transform& t = gameObject().transform();
    const float z = glm::dot(world - t.position(), t.forward());
    // In the plane through the camera itself w is 0 and the projection has no result, so the
    // centre of the view is returned instead of dividing by it.
    if (std::abs(clip.w) < 1e-12f) return {0.5f, 0.5f, z};
    return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Vec3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

// Unprojects the pixel at the near and the far depth and joins the two points. The ray therefore
// starts on the near plane, not at the camera. The screen size is raised to at least 1 so a window
// of no size does not divide by zero.
Ray Camera::ScreenPointToRay(Vec2 screen) const {
    const float w = float(std::max(1, pixelWidth())), h = float(std::max(1, pixelHeight()));
    const Vec2 ndc(screen.x / w * 2.f - 1.f, screen.y / h * 2.f - 1.f);
    const Mat4 inv = glm::inverse(viewProjectionMatrix());
    Vec4 a = inv * Vec4(ndc, -1.f, 1.f), b = inv * Vec4(ndc, 1.f, 1.f);
    a /= a.w;
    b /= b.w;
    return {Vec3(a), glm::normalize(Vec3(b) - Vec3(a))};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Ray r = ScreenPointToRay({screen.x, screen.y});
    const Transform& t = gameObject().transform();
    const float along = glm::dot(r.direction, t.forward());
    // Screen z is a distance along the forward axis, so off the centre the ray must go further to
    // reach it: 60 degrees off, `along` is 0.5 and z = 10 needs 20 units. Starting from the
    // camera's position makes this the inverse of WorldToScreenPoint.
    return t.position() + r.direction * (along > 1e-6f ? screen.z / along : screen.z);
}

// Picks the first listed camera tagged "MainCamera", else the first listed one, else null. Listing
// follows the order of enabling, and `depth` plays no part here.
Camera* Camera::main() {
    const RenderWorld* w = RenderWorld::Current();
    if (!w) return nullptr;
    for (Camera* c : w->cameras())
        if (c->gameObject().CompareTag("MainCamera")) return c;
    return w->cameras().empty() ? nullptr : w->cameras().front();
}

bool IsVisible(const MeshRenderer& renderer, const Camera& camera) {
    return camera.frustum().Intersects(renderer.bounds());
}

// ============================================================================================
// ProceduralCharacter
namespace {
constexpr const char* kRigName = "CharacterRig";
// Entry p is the path of part p below the rig, so the order must match the Part values. The names
// must match those Build gives its nodes, or a copied rig is found without its limbs.
constexpr const char* kPartPaths[] = {"Body", "Body/Torso", "Body/ArmL", "Body/ArmR", "LegL", "LegR"};
// Fraction of the height at which the hips sit (legs are this long).
constexpr float kHip = 0.45f;
// The slowest cadence, as a share of the full one: a fading walk still finishes its step.
constexpr float kMinCadence = 0.25f;

// Moves `v` towards `target` by at most rate × dt.
float Approach(float v, float target, float rate, float dt) {
    // The step is capped at the target, so a long frame cannot overshoot: from 0.9 towards 1 with
    // a step of 0.2 the result is 1.
    const float step = rate * dt;
    return v < target ? std::min(target, v + step) : std::max(target, v - step);
}

Color Darker(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
}  // namespace

// A copy's parts are the copied rig's, found again by name in Awake.
ProceduralCharacter::ProceduralCharacter(const ProceduralCharacter& o)
    : Component(o),
      bodyColor(o.bodyColor),
      skinColor(o.skinColor),
      legColor(o.legColor),
      hairColor(o.hairColor),
      hairStyle(o.hairStyle),
      build(o.build),
      carryInFront(o.carryInFront),
      height(o.height),
      strideDegrees(o.strideDegrees),
      stepsPerSecond(o.stepsPerSecond),
      breathsPerSecond(o.breathsPerSecond),
      carryPivot(o.carryPivot) {}

void ProceduralCharacter::Visit(Fields& f) {
    f("bodyColor", bodyColor);
    f("skinColor", skinColor);
    f("legColor", legColor);
    f("hairColor", hairColor);
    f("hairStyle", hairStyle);
    f("build", build);
    f("carryInFront", carryInFront);
    f("height", height);
    f("strideDegrees", strideDegrees);
    f("stepsPerSecond", stepsPerSecond);
    f("breathsPerSecond", breathsPerSecond);
    f("carryPivot", carryPivot);
}

// Null when the part is missing, for example when a copied rig lacks its path; Pose checks for
// this and skips the part.
Transform* ProceduralCharacter::pivot(Part p) const {
    SceneObject* o = parts_[p].Get();
    return o ? &o->transform() : nullptr;
}

// The rig must exist before it is posed. A pose with no time passed puts the limbs in place at
// once, before the first LateUpdate.
void ProceduralCharacter::Awake() {
    Build();
    animator_ = FindAnimator();
    Pose(0.f);
}

// Searches the object itself, then its parents, then its children. Pose calls it again while there
// is none, so an Animator added later is still found.
Animator* ProceduralCharacter::FindAnimator() const {
    if (Animator* a = GetComponent<Animator>()) return a;
    if (Animator* a = gameObject().GetComponentInParent<Animator>()) return a;
    return gameObject().GetComponentInChildren<Animator>(true);
}

// Creates the body out of simple meshes under one rig node, or adopts the rig that came along with
// a copied object. Body, arms and legs are empty nodes at the joints, with the visible meshes hung
// below them, so turning a node swings the limb from its joint.
void ProceduralCharacter::Build() {
    Transform& root = transform();
    // An existing rig is reused; building again would give a copy two bodies.
    if (Transform* rig = root.Find(kRigName)) {
        for (int p = 0; p < kPartCount; ++p) {
            Transform* t = rig->Find(kPartPaths[p]);
            parts_[p] = t ? &t->gameObject() : nullptr;
        }
        // Pose writes the torso's scale from torsoScale_, so this path must set it just as
        // building does.
        if (Transform* t = pivot(kTorso)) torsoScale_ = t->localScale();
        return;
    }
    Scene& sc = scene();
    const float h = std::max(height, 0.05f);
    const float w = std::clamp(build, 0.5f, 2.f);
    auto node = [&](const char* name, Transform* parent, Vec3 pos) {
        return sc.Create({.name = name, .parent = parent, .localPosition = pos, .layer = gameObject().layer});
    };
    auto mesh = [&](const char* name, Transform* parent, const char* meshName, const char* material, Color c, Vec3 pos,
                    Vec3 scale) {
        SceneObject* o = sc.Create(
            {.name = name, .parent = parent, .localPosition = pos, .localScale = scale, .layer = gameObject().layer});
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(meshName);
        r->SetMaterials({material});
        // Set the colour after SetMaterials, which throws away the previous material copies.
        r->material().SetColor(c);
        return o;
    };
    SceneObject* rig = node(kRigName, &root, {0, 0, 0});
    Transform* rt = &rig->transform();
    // Body sits at the hips, and the heights below are relative to it. For h = 1 the torso covers
    // 0.45 to 0.78 and the head, centred at 0.88 with radius 0.1, ends at 0.98.
    SceneObject* body = node("Body", rt, {0, kHip * h, 0});
    Transform* bt = &body->transform();
    // Chunky toy proportions: a rounded torso with a belt, a big head with eyes facing +Z.
    torsoScale_ = {0.32f * h * w, 0.33f * h, 0.2f * h * std::sqrt(w)};
    SceneObject* torso = mesh("Torso", bt, "rounded_box", "Cloth", bodyColor, {0, 0.165f * h, 0}, torsoScale_);
    mesh("Belt", bt, "rounded_box", "Cloth", Darker(legColor, 0.8f), {0, 0.025f * h, 0},
         {torsoScale_.x + 0.01f * h, 0.05f * h, torsoScale_.z + 0.01f * h})
        ->GetComponent<MeshRenderer>()
        ->castShadows = false;
    mesh("Head", bt, "sphere", "Skin", skinColor, {0, 0.43f * h, 0}, Vec3(0.2f * h));
    for (float ex : {-0.038f, 0.038f})
        mesh(ex < 0 ? "EyeL" : "EyeR", bt, "box", "Unlit", Color{0.12f, 0.1f, 0.16f, 1.f},
             {ex * h, 0.445f * h, 0.09f * h}, {0.026f * h, 0.036f * h, 0.02f * h})
            ->GetComponent<MeshRenderer>()
            ->castShadows = false;
    BuildHair(bt, h);
    // The shoulder lies half a torso width plus about half a sleeve from the middle. For h = 1 and
    // w = 1 that is 0.205, so the sleeve's inner edge at 0.1575 just meets the torso's side at
    // 0.16 and no gap shows.
    const float shoulderX = 0.16f * h * w + 0.045f * h, shoulderY = 0.3f * h, arm = 0.34f * h;
    SceneObject* armL = node("ArmL", bt, {-shoulderX, shoulderY, 0});
    SceneObject* armR = node("ArmR", bt, {shoulderX, shoulderY, 0});
    for (SceneObject* a : {armL, armR}) {
        // The capsule mesh is 2 units tall, so its y scale is half the wanted length. Centred at
        // -0.44 of the arm, the sleeve reaches from the shoulder down to 0.88 of it, and the hand
        // sits at the end.
        mesh("Sleeve", &a->transform(), "capsule", "Cloth", bodyColor, {0, -arm * 0.44f, 0},
             {0.095f * h, arm * 0.44f, 0.095f * h});
        mesh("Hand", &a->transform(), "sphere", "Skin", skinColor, {0, -arm, 0}, Vec3(0.08f * h));
    }
    const float leg = kHip * h;
    SceneObject* legL = node("LegL", rt, {-0.08f * h * w, kHip * h, 0});
    SceneObject* legR = node("LegR", rt, {0.08f * h * w, kHip * h, 0});
    for (SceneObject* l : {legL, legR}) {
        mesh("Leg", &l->transform(), "capsule", "Cloth", legColor, {0, -leg * 0.5f, 0},
             {0.12f * h, leg * 0.47f, 0.12f * h});
        // The shoe is 0.06 h high and centred 0.03 h above the leg's end, so its sole rests at the
        // root's height 0, and it is shifted forward for the toes.
        mesh("Shoe", &l->transform(), "rounded_box", "Rubber", Darker(legColor, 0.55f),
             {0, -leg + 0.03f * h, 0.03f * h}, {0.12f * h, 0.06f * h, 0.17f * h})
            ->GetComponent<MeshRenderer>()
            ->castShadows = false;
    }
    parts_[kBody] = body;
    parts_[kTorso] = torso;
    parts_[kArmL] = armL;
    parts_[kArmR] = armR;
    parts_[kLegL] = legL;
    parts_[kLegR] = legR;
}

// Hangs the hair on the Body node, so it bobs and leans with the head. A style of 0 or less means
// no hair, and a value above 3 gives the cap.
void ProceduralCharacter::BuildHair(Transform* bt, float h) {
    if (hairStyle <= 0) return;
    Scene& sc = scene();
    auto mesh = [&](const char* name, const char* meshName, Vec3 pos, Vec3 scale) {
        SceneObject* o = sc.Create(
            {.name = name, .parent = bt, .localPosition = pos, .localScale = scale, .layer = gameObject().layer});
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(meshName);
        r->SetMaterials({"Cloth"});
        r->material().SetColor(hairColor);
        r->castShadows = false;  // inside the head's own shadow
    };
    // The head is a sphere of diameter 0.2 h centred at 0.43 h; hair stays within the height.
    switch (hairStyle) {
        case 1:  // short: a cap of hair over the crown and the back of the head
            mesh("Hair", "sphere", {0, 0.468f * h, -0.03f * h}, {0.214f * h, 0.13f * h, 0.214f * h});
            break;
        case 2:  // bun
            mesh("Hair", "sphere", {0, 0.468f * h, -0.03f * h}, {0.214f * h, 0.13f * h, 0.214f * h});
            // For h = 1 the bun's top is at 0.45 + 0.5 + 0.0425 = 0.9925, still below the full
            // height.
            mesh("Bun", "sphere", {0, 0.5f * h, -0.075f * h}, Vec3(0.085f * h));
            break;
        case 3:  // long, down the back
            mesh("Hair", "sphere", {0, 0.468f * h, -0.03f * h}, {0.216f * h, 0.13f * h, 0.216f * h});
            mesh("Long", "rounded_box", {0, 0.39f * h, -0.075f * h}, {0.2f * h, 0.17f * h, 0.07f * h});
            break;
        default:  // a cap with a brim to the front
            mesh("Cap", "rounded_cylinder", {0, 0.485f * h, 0}, {0.205f * h, 0.06f * h, 0.205f * h});
            mesh("Brim", "rounded_box", {0, 0.462f * h, 0.1f * h}, {0.16f * h, 0.018f * h, 0.1f * h});
            break;
    }
}

void ProceduralCharacter::LateUpdate() { Pose(Time::deltaTime()); }

// Computes the whole pose from two blends, walking and carrying, and two running angles, the step
// phase and the breath. Swings are scaled by the blends, so starting, stopping and picking up fade
// in and out without separate animations. Angles are set from scratch each frame and do not
// accumulate.
void ProceduralCharacter::Pose(float dt) {
    if (!animator_) animator_ = FindAnimator();
    const Animator* a = animator_.Get();
    float targetMove = 0;
    int carry = 0;
    if (a) {
        // The speed scales the walk when the Animator has a "MoveSpeed" parameter; without one,
        // "Move" means a full walk. With no Animator both targets stay 0 and the character just
        // breathes.
        if (a->GetBool("Move")) targetMove = a->HasParameter("MoveSpeed") ? Clamp01(a->GetFloat("MoveSpeed")) : 1.f;
        carry = std::clamp(int(a->GetInteger("CarrySize")), 0, 3);
    }
    // At 6 per second a full fade between standing and walking takes 1/6 of a second; the carry
    // blend, at 8, takes 1/8.
    moveBlend_ = Approach(moveBlend_, targetMove, 6.f, dt);
    carryBlend_ = Approach(carryBlend_, carry > 0 ? 1.f : 0.f, 8.f, dt);
    // The cycle runs while walking and settles back to the rest pose when the walk fades out.
    constexpr float kTurn = kPi * 2.f;
    if (moveBlend_ > 0)
        phase_ = std::fmod(phase_ + dt * stepsPerSecond * kTurn * std::max(moveBlend_, kMinCadence), kTurn);
    // fmod keeps the angle within one turn. Left to grow, a float would lose precision and the
    // motion would become jerky after a long time.
    breath_ = std::fmod(breath_ + dt * breathsPerSecond * kTurn, kTurn);
    const float s = std::sin(phase_);
    // The left leg takes this angle and the right leg its opposite. With strideDegrees 30 at a
    // full walk they peak at 30 and -30 degrees, and the arms at 0.8 of that.
    const float swing = s * strideDegrees * moveBlend_;
    const float h = std::max(height, 0.05f);
    const float idle = 1.f - moveBlend_;
    // The absolute value gives two rises per cycle, highest when the legs are furthest apart.
    // Multiplying by the height keeps the motion in proportion for small and tall characters.
    const float bob = std::abs(s) * 0.03f * h * moveBlend_;
    if (Transform* t = pivot(kLegL)) t->SetLocalEulerAngles({swing, 0, 0});
    if (Transform* t = pivot(kLegR)) t->SetLocalEulerAngles({-swing, 0, 0});
    // The body bobs twice per cycle, leans into the walk and rolls a little over the stepping leg.
    if (Transform* t = pivot(kBody)) {
        t->SetLocalPosition({0, kHip * h + bob, 0});
        t->SetLocalEulerAngles(
            {7.f * moveBlend_, std::sin(phase_) * 4.f * moveBlend_, std::cos(phase_) * 2.5f * moveBlend_});
    }
    // Standing, the chest rises and falls.
    const float breath = std::sin(breath_) * idle;
    if (Transform* t = pivot(kTorso))
        t->SetLocalScale({torsoScale_.x * (1.f + 0.012f * breath), torsoScale_.y * (1.f + 0.025f * breath),
                          torsoScale_.z * (1.f + 0.02f * breath)});
    // Carrying: a load on the back has the arms reach back to steady it (positive X turns a
    // hanging arm towards -Z); one held in front has them reach forward, higher for bigger loads.
    // Either way a little wider for bigger loads, with a trace of the walk left in them.
    const float reach = carryInFront ? -(62.f + 8.f * float(carry)) : 38.f + 14.f * float(carry);
    const float spread = (4.f + 5.f * float(carry)) * carryBlend_;
    const float walkArm = swing * 0.8f;
    // Not carrying, each arm swings against the leg on its side and stirs a little with the
    // breath. Carrying moves it to the reach angle and leaves a tenth of the swing. When the load
    // goes, the blend leads back over several frames, so the arms do not snap down.
    const float armL = LerpF(-walkArm + 3.f * breath, reach + walkArm * 0.1f, carryBlend_);
    const float armR = LerpF(walkArm + 3.f * breath, reach - walkArm * 0.1f, carryBlend_);
    // The two arms take opposite signs, so both open away from the body. The extra 4 degrees apply
    // when standing with empty hands.
    if (Transform* t = pivot(kArmL)) t->SetLocalEulerAngles({armL, 0, -spread - 4.f * idle * (1.f - carryBlend_)});
    if (Transform* t = pivot(kArmR)) t->SetLocalEulerAngles({armR, 0, spread + 4.f * idle * (1.f - carryBlend_)});
    // The load bobs with the body and tips a little from side to side and back and forth.
    if (SceneObject* p = carryPivot.Get()) {
        Transform& t = p->transform();
        // The pivot's own placement is stored once, at the first pose that has a pivot. The
        // offsets below are added to that stored rest; adding them to the current values would
        // make the load wander off.
        if (!pivotRestKnown_) {
            pivotRest_ = t.localPosition();
            pivotRestEuler_ = t.localEulerAngles();
            pivotRestKnown_ = true;
        }
        t.SetLocalPosition(pivotRest_ + Vec3(0, bob, 0));
        // Pitch runs at twice the step phase, matching the two bobs per cycle, while roll follows
        // the step itself. Both vanish when the walk has faded out.
        t.SetLocalEulerAngles(pivotRestEuler_ + Vec3(std::sin(phase_ * 2.f) * 2.5f, 0, s * 4.f) * moveBlend_);
    }
}

// ============================================================================================
// RenderWorld
PW_COMPONENT(MeshRenderer);
PW_COMPONENT(Camera);
PW_COMPONENT(ProceduralCharacter);
PW_ENGINE_SYSTEM(RenderWorld, 900);

// Null when there is no engine, which the components check before they list or remove themselves;
// one destroyed after the engine then has nothing to leave.
RenderWorld* RenderWorld::Current() {
    Engine* e = Engine::TryGet();
    return e ? &e->System<RenderWorld>() : nullptr;
}

// The slot stored in the renderer is its index in the list, and a negative slot means not listed.
// That makes a second Add harmless and lets Remove work without a search.
void RenderWorld::Add(MeshRenderer* r) {
    if (r->worldSlot_ >= 0) return;
    r->worldSlot_ = int(renderers_.size());
    renderers_.push_back(r);
}

// Removes in constant time by moving the last renderer into the gap, so the list has no fixed
// order. Removing A from A, B, C leaves C, B, and C's slot becomes 0. The check that the slot
// really holds this renderer protects the others from a stale index.
void RenderWorld::Remove(MeshRenderer* r) {
    const int slot = r->worldSlot_;
    if (slot < 0 || size_t(slot) >= renderers_.size() || renderers_[size_t(slot)] != r) return;
    renderers_[size_t(slot)] = renderers_.back();
    renderers_[size_t(slot)]->worldSlot_ = slot;
    renderers_.pop_back();
    // This must come last: when r is itself the last entry, the lines above have just written its
    // old slot back.
    r->worldSlot_ = -1;
}

void RenderWorld::Add(Camera* c) {
    if (c->listed_) return;
    c->listed_ = true;
    cameras_.push_back(c);
}

// Unlike renderers, cameras are erased in place, because Camera::main depends on their order.
void RenderWorld::Remove(Camera* c) {
    if (!c->listed_) return;
    c->listed_ = false;
    cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), c), cameras_.end());
}

}  // namespace pw
