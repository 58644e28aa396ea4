/*
 * Compares points coordinate by coordinate with non-fatal gtest checks, so all three axes report,
 * and evaluates the reference cubic Bezier.
 */
#include "support/pointcheck.h"

#include <gtest/gtest.h>

void expectNearPoint(const Vec3f& actual, const Vec3f& expected, const std::string& where)
{
    constexpr float kTolerance = 1e-4f;
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << where;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << where;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << where;
}

Vec3f bezier(const std::vector<Vec3f>& p, float t)
{
    const float s = 1.0f - t;
    // Reads p[0] to p[3] unchecked; at t = 0.5 the weights come out 1/8, 3/8, 3/8, 1/8.
    return p[0] * (s * s * s) + p[1] * (3 * s * s * t) + p[2] * (3 * s * t * t) + p[3] * (t * t * t);
}
