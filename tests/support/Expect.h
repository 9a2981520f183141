#pragma once
// Assertions shared by the tests.
#include <gtest/gtest.h>

#include "platform/Math.h"

namespace pw {

// Each component of `a` within `eps` of `b`'s.
inline void ExpectVec3Near(Vec3 a, Vec3 b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace pw
