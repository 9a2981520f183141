// The built-in meshes (box, sphere, cylinder, ...), the mesh cache and Mesh::Create (platform/Render.h).
#include "platform/Render.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace pw {

// ============================================================================================
// Meshes
namespace {
constexpr float kPi = 3.14159265358979f;

// The increment comes before the return, so the first mesh gets id 1 and a fresh counter does not
// hand out 0.
uint32_t NextMeshId() {
    static uint32_t next = 0;
    return ++next;
}

// Collects vertices and triangle indices for one mesh. Several Grid and Cap calls can append to
// the same builder, because each one offsets its indices by the vertices already present; Finish
// ends the sequence.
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
        // The sum of the three normals is enough for a sign test, so it is not normalized. A
        // triangle of zero area gives a dot product of 0 and keeps the order it was listed in.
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
        // The vertex count before this grid, so that its indices stay right when the builder
        // already holds another surface.
        const uint32_t base = uint32_t(v.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                // Both ends are included, so a closed surface has two columns at the seam: the
                // same position, but u = 0 on one and u = 1 on the other. Both cols and rows must
                // be at least 1, or this divides by zero.
                const float u = float(c) / float(cols), w = float(r) / float(rows);
                Vec3 p, n;
                f(u, w, p, n);
                Add(p, n, {u, w});
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // The corners of one cell: a and b on this row, d and e above them on the next.
                // With base 4 and a 1 × 1 grid they are 4, 5, 6 and 7, giving triangles (4, 5, 7)
                // and (4, 7, 6) before any flip.
                const uint32_t a = base + uint32_t(r * (cols + 1) + c), b = a + 1, d = a + uint32_t(cols + 1),
                               e = d + 1;
                TriOriented(a, b, e);
                TriOriented(a, e, d);
            }
    }
    std::shared_ptr<const Mesh> Finish(std::string name) {
        // Makes a single submesh covering every index. Both arrays are moved out here, so the
        // builder is spent afterwards.
        const uint32_t count = uint32_t(i.size());
        return Mesh::Create(std::move(name), std::move(v), std::move(i), {{0, count}});
    }
};

// Box faces: outward normal, and two in-face axes u, w.
struct Face {
    Vec3 n, u, w;
};
// In each entry cross(u, w) equals n, so the cells Grid makes from these axes already wind
// outward.
constexpr Face kBoxFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

// Each face gets its own four vertices, 24 in all, so that normals are not shared across an edge
// and the edges stay sharp.
std::shared_ptr<const Mesh> BuildBox() {
    MeshBuilder b;
    for (const Face& f : kBoxFaces)
        b.Grid(1, 1, [&](float u, float w, Vec3& p, Vec3& n) {
            p = f.n * 0.5f + f.u * (u - 0.5f) + f.w * (w - 0.5f);
            n = f.n;
        });
    return b.Finish("box");
}

// The radius must be above 0: with 0 the clamped point would equal the cube point and there would
// be no direction to normalize. For 0.1, inner is 0.4 and the grid lines lie at -0.5, -0.45, -0.4,
// 0.4, 0.45 and 0.5.
std::shared_ptr<const Mesh> BuildRoundedBox(float radius) {
    // A subdivided cube whose points are pulled onto a box of half size 0.5 - radius grown by
    // `radius`: flat faces stay flat, edges and corners become quarter cylinders and spheres.
    const float inner = 0.5f - radius;
    constexpr int kBand = 2;  // rows per rounded edge: smooth normals hide the facets
    std::vector<float> coords;
    for (int k = kBand; k >= 1; --k) coords.push_back(-inner - radius * float(k) / kBand);
    coords.push_back(-inner);
    coords.push_back(inner);
    for (int k = 1; k <= kBand; ++k) coords.push_back(inner + radius * float(k) / kBand);
    const int n = int(coords.size()) - 1;
    MeshBuilder b;
    for (const Face& f : kBoxFaces)
        b.Grid(n, n, [&](float u, float w, Vec3& p, Vec3& nrm) {
            // Grid hands over evenly spaced fractions, while the coordinates are uneven, so the
            // fraction is turned back into a column number. Rounding matters because u * n can
            // land just below the whole number. Texture coordinates stay even per column, so the
            // wide flat part takes one fifth of the texture.
            const float cu = coords[size_t(std::lround(u * float(n)))], cw = coords[size_t(std::lround(w * float(n)))];
            const Vec3 onCube = f.n * 0.5f + f.u * cu + f.w * cw;
            // The nearest point of the inner box; the offset from it gives the normal. In the
            // middle of the +X face the offset is (0.1, 0, 0), so the point stays at x = 0.5. On
            // an edge it is (0.1, 0.1, 0), so both coordinates become 0.4 + 0.0707. Neighbouring
            // faces compute the same edge points and normals, which hides the join.
            const Vec3 c = glm::clamp(onCube, Vec3(-inner), Vec3(inner));
            nrm = glm::normalize(onCube - c);
            p = c + nrm * radius;
        });
    return b.Finish("rounded_box");
}

std::shared_ptr<const Mesh> BuildSphere() {
    MeshBuilder b;
    b.Grid(20, 12, [](float u, float w, Vec3& p, Vec3& n) {
        // Theta runs from the bottom pole (w = 0, y = -0.5) to the top one. The direction has unit
        // length, so it serves as the normal and, halved, as the position.
        const float phi = u * 2.f * kPi, theta = w * kPi;
        n = {std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi)};
        p = n * 0.5f;
    });
    return b.Finish("sphere");
}

// A disc cap at height y facing `up` (+1 or -1).
void Cap(MeshBuilder& b, float y, float up, int segments) {
    // Cap vertices are separate from those of the side, which keeps the rim a hard edge. The first
    // rim index is read after the centre is added.
    const uint32_t centre = b.Add({0, y, 0}, {0, up, 0}, {0.5f, 0.5f});
    const uint32_t first = uint32_t(b.v.size());
    for (int s = 0; s <= segments; ++s) {
        const float a = float(s) / float(segments) * 2.f * kPi;
        b.Add({0.5f * std::cos(a), y, 0.5f * std::sin(a)}, {0, up, 0},
              {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    // The last rim vertex repeats the first, so s + 1 needs no wrap-around. TriOriented picks the
    // winding from the normal, so one loop serves both the top and the bottom.
    for (int s = 0; s < segments; ++s) b.TriOriented(centre, first + uint32_t(s), first + uint32_t(s) + 1);
}

std::shared_ptr<const Mesh> BuildCylinder() {
    constexpr int kSegments = 32;
    MeshBuilder b;
    // Only the side wall, with purely horizontal normals; the two caps close it.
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
// Each profile point becomes one ring, picked by row number, so points may be unevenly spaced in
// height. The profile needs at least two points, since rows is a divisor in Grid. The normals need
// not have unit length.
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
    // Radius of the flat caps and of the circle on which the rim arcs are centred. With a bevel of
    // 0.12 it is 0.38: the bottom arc goes from (0.38, -0.5) to (0.5, -0.38), and the top arc from
    // (0.5, 0.38) to (0.38, 0.5). The row joining the two arcs forms the straight side.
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
        // Cap has a fixed radius of 0.5, so these smaller discs are built here. Their edges meet
        // the ends of the profile, where the normals are vertical too, so no crease shows.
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
    // The side's direction in profile is (-0.5, 1), so its normal is (2, 1) / sqrt(5), about
    // (0.894, 0.447).
    const float slope = 1.f / std::sqrt(5.f);  // normal of a side rising 1 over 0.5
    // The tip keeps a tiny radius; with 0, one of the two triangles in each side cell would have
    // no area.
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
    b.Grid(kSegments, 2 * kHalfRings + 1, [](float u, float w, Vec3& p, Vec3& n) {
        const float phi = u * 2.f * kPi;
        const int ring = int(std::lround(w * float(2 * kHalfRings + 1)));
        // Rings 0..kHalfRings run over the lower hemisphere, the rest over the upper one.
        const bool upper = ring > kHalfRings;
        // Ring 4 and ring 5 both map to k = 4, the equator, once at y = -0.5 and once at y = 0.5;
        // the row between them is the straight band. Ring 0 ends at y = -1 and ring 9 at y = 1.
        const int k = upper ? ring - 1 : ring;
        const float theta = float(k) / float(2 * kHalfRings) * kPi;
        n = {std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi)};
        p = n * 0.5f + Vec3(0, upper ? 0.5f : -0.5f, 0);
    });
    return b.Finish("capsule");
}

std::shared_ptr<const Mesh> BuildQuad() {
    MeshBuilder b;
    b.Grid(1, 1, [](float u, float w, Vec3& p, Vec3& n) {
        p = {u - 0.5f, w - 0.5f, 0};
        // Faces -Z, towards a viewer looking along +Z. The grid's own winding points to +Z here,
        // so TriOriented flips both triangles; BuildPlane relies on the same flip.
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

// Holds finished meshes and the names that could not be loaded. The transparent comparison lets a
// string_view be looked up without building a string.
struct MeshCache {
    std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> meshes;
    std::set<std::string, std::less<>> failed;
};
MeshCache& Cache() {
    static MeshCache c;
    return c;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first, because the unsigned subtraction would wrap for a shorter
    // string. The match is case-sensitive.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::shared_ptr<const Mesh> Mesh::Create(std::string name, std::vector<Vertex> vertices, std::vector<uint32_t> indices,
                                         std::vector<SubMesh> submeshes, std::string* error) {
    // Reads name by reference, so name may be moved from only after the last check.
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Mesh> {
        if (error) *error = "mesh \"" + name + "\": " + why;
        return nullptr;
    };
    if (indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
    for (uint32_t i : indices)
        if (i >= vertices.size()) return fail("index " + std::to_string(i) + " out of range");
    // Without submeshes the whole index list becomes one range, even when it is empty.
    if (submeshes.empty()) submeshes.push_back({0, uint32_t(indices.size())});
    // The sum is taken in 64 bits: in 32 bits, 4294967295 + 3 would wrap to 2 and pass the test.
    for (const SubMesh& s : submeshes)
        if (uint64_t(s.firstIndex) + s.indexCount > indices.size() || s.indexCount % 3 != 0)
            return fail("submesh range out of bounds");
    std::shared_ptr<Mesh> m(new Mesh());
    m->name_ = std::move(name);
    m->vertices_ = std::move(vertices);
    m->indices_ = std::move(indices);
    m->submeshes_ = std::move(submeshes);
    // Taken after validation, so rejected meshes use up no id.
    m->id_ = NextMeshId();
    if (!m->vertices_.empty()) {
        // Starts from a real vertex instead of the origin, which might lie outside the mesh. A
        // mesh without vertices keeps its default bounds.
        Vec3 lo = m->vertices_[0].position, hi = lo;
        for (const Vertex& v : m->vertices_) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        m->bounds_ = Bounds::FromMinMax(lo, hi);
    }
    return m;
}

// Looks in the cache, then among the built-in names, then for a .obj resource. The result is
// remembered either way: a mesh is built once, and a failed name is logged once and returns
// nullptr from then on without touching the file again.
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
        // Each step below runs only if the one before it succeeded, so error describes the first
        // failure and m stays null.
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

}  // namespace pw
