// The Wavefront OBJ reader behind Meshes::ParseObj (platform/Render.h).
#include "platform/Render.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>

namespace pw {

// Works in one pass over the lines, building vertices as faces mention them, then fills in missing
// normals and leaves the final checks to Mesh::Create. Any malformed statement it handles stops
// the parse with nullptr.
std::shared_ptr<const Mesh> Meshes::ParseObj(std::string_view text, std::string name, std::string* error) {
    // OBJ files come from right-handed tools; the engine's space is left-handed (+Z forward), so
    // positions and normals are mirrored on X and the triangle order reversed to keep faces
    // facing out.
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> submeshes;
    // Maps a (position, uv, normal) index triple to its vertex, with -1 for an absent part.
    // Corners 1/1/1 and 1/2/1 share a position but become two vertices, while a repeated 1/1/1
    // reuses the first.
    std::map<std::tuple<int, int, int>, uint32_t> unique;
    // Runs parallel to vertices: true where the file gave no normal.
    std::vector<bool> needsNormal;
    int lineNo = 0;
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Mesh> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return nullptr;
    };
    // OBJ counts from 1, and negative numbers count back from the latest entry. With five
    // positions read so far, both 5 and -1 give 4. A 0 means "not given" and becomes -1.
    auto resolve = [](int i, size_t count) -> int { return i > 0 ? i - 1 : i < 0 ? int(count) + i : -1; };
    size_t pos = 0;
    std::vector<uint32_t> face;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline ends at the end of the text; pos then passes the size and
        // the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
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
            // A group that has no faces yet is reused, so consecutive usemtl lines do not leave
            // empty ranges. The material name itself is not kept; only the order of the groups is.
            if (submeshes.empty() || submeshes.back().indexCount > 0)
                submeshes.push_back({uint32_t(indices.size()), 0});
        } else if (tag == "f") {
            face.clear();
            std::string corner;
            while (ls >> corner) {
                int vi = 0, ti = 0, ni = 0;
                // The fullest form is tried first, because a plain "%d" would also accept 3/4/5
                // and drop the rest. Parts that are absent end up as 0.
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
                // Only parts that were given are checked. The counts are those read so far, so a
                // face cannot refer to data further down the file.
                if ((ti != 0 && (t < 0 || size_t(t) >= uvs.size())) ||
                    (ni != 0 && (n < 0 || size_t(n) >= normals.size())))
                    return fail("texture or normal index out of range");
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
            // Faces before the first usemtl go into a group of their own.
            if (submeshes.empty()) submeshes.push_back({0, 0});
            // Cuts the polygon into a fan around its first corner, which suits convex faces.
            // Corners 0 1 2 3 become (0, 2, 1) and (0, 3, 2).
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
        // The length of the cross product is twice the triangle's area, so adding it unnormalized
        // gives the weighting. The order was already reversed to match the mirrored positions, so
        // it points outward.
        const Vec3 g = glm::cross(b - a, c - a);
        for (int j = 0; j < 3; ++j) acc[indices[k + size_t(j)]] += g;
    }
    // If the sum is zero, as when a vertex has only zero-area faces, the normal falls back to
    // straight up instead of dividing by zero.
    for (size_t k = 0; k < vertices.size(); ++k)
        if (needsNormal[k]) vertices[k].normal = glm::length(acc[k]) > 0 ? glm::normalize(acc[k]) : Vec3(0, 1, 0);
    while (!submeshes.empty() && submeshes.back().indexCount == 0) submeshes.pop_back();
    // Here at least one group with faces remains, and the groups cover the index list without
    // gaps.
    return Mesh::Create(std::move(name), std::move(vertices), std::move(indices), std::move(submeshes), error);
}

}  // namespace pw
