// Bounds and the view frustum (platform/Render.h).
#include "platform/Render.h"

#include <cmath>

namespace pw {

// ============================================================================================
// Bounds, frustum
void Bounds::Encapsulate(Vec3 p) { *this = FromMinMax(glm::min(min(), p), glm::max(max(), p)); }

void Bounds::Encapsulate(const Bounds& b) { *this = FromMinMax(glm::min(min(), b.min()), glm::max(max(), b.max())); }

bool Bounds::Contains(Vec3 p) const {
    const Vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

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
    for (int i = 0; i < 3; ++i)
        out.extents[i] = std::abs(m[0][i]) * extents.x + std::abs(m[1][i]) * extents.y + std::abs(m[2][i]) * extents.z;
    return out;
}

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
    for (Vec4& p : f.planes) {
        const float len = glm::length(Vec3(p));
        if (len > 0) p /= len;
    }
    return f;
}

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

}  // namespace pw
