/*
 * Converts between Euler angles in degrees and unit quaternions, both ways through a rotation
 * matrix in Y-X-Z order.
 */
#include "platform/Math.h"

#include <glm/gtx/euler_angles.hpp>

namespace pw {

Quat QuatFromEuler(Vec3 e) {
    const Mat4 m = glm::eulerAngleYXZ(e.y * kDeg2Rad, e.x * kDeg2Rad, e.z * kDeg2Rad);
    return glm::normalize(glm::quat_cast(m));
}

Vec3 EulerFromQuat(Quat q) {
    float y = 0, x = 0, z = 0;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
    auto wrap = [](float deg) {
        deg = std::fmod(deg, 360.f);
        if (deg < 0) deg += 360.f;
        // Rounding can turn a zero angle into 359.9999, which is reported as 0.
        if (deg >= 359.9995f) deg = 0;
        return deg;
    };
    return {wrap(x * kRad2Deg), wrap(y * kRad2Deg), wrap(z * kRad2Deg)};
}

}  // namespace pw
