/*
 * Checks Quaternion and slerp against worked rotations. makeRotation takes degrees and keeps the
 * axis length it is given, and toAxisAngle reads a rotation back as an equivalent angle and axis.
 * rotate, inverse, the product and toMatrix must agree with one another. The slerp cases cover
 * both ends, a negative dot, equal inputs and sweeps near the identity, where rounding could push
 * the angle's acos out of range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/quaternion.h"

namespace {

Quaternion rotation(float angle, float x, float y, float z)
{
    Quaternion q;
    q.makeRotation(angle, x, y, z);
    return q;
}

// Compares part by part, so q and -q, though the same rotation, do not match here.
void expectQuaternionNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.v.x, b.v.x, tolerance);
    EXPECT_NEAR(a.v.y, b.v.y, tolerance);
    EXPECT_NEAR(a.v.z, b.v.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST(Quaternion, DefaultIsTheIdentity)
{
    const Quaternion q;
    EXPECT_EQ(q.v, Vec3f(0, 0, 0));
    EXPECT_EQ(q.w, 1.0f);
}

TEST(Quaternion, ZeroAngleIsTheIdentityAndReadsBackAboutY)
{
    const Quaternion q = rotation(0, 0, 1, 0);
    expectQuaternionNear(q, Quaternion(0, 0, 0, 1), 0.0f);
    float angle = -1, x = 0, y = 0, z = 0;
    q.toAxisAngle(angle, x, y, z);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(Vec3f(x, y, z), Vec3f(0, 1, 0));
}

TEST(Quaternion, KeepsTheAxisLengthAsWritten)
{
    const Quaternion q = rotation(90, 0, 0, 2);
    const float s45 = float(std::sin(3.141592653589793 / 4));
    // Degrees: 90 gives a half-angle of 45, so v.z is 2 * sin 45 ≈ 1.414 and w is cos 45 ≈ 0.707;
    // norm() comes out as the sum of squares, 2 + 0.5 = 2.5, not its root.
    EXPECT_NEAR(q.v.z, 2 * s45, 1e-6f);
    EXPECT_NEAR(q.norm(), 2.5f, 1e-5f);
}

TEST(Quaternion, AxisAngleRoundTrips)
{
    struct Case {
        const char* name;
        float angle, axisY;
        float expectedAngle, expectedAxisY;
    };
    // Readback gives an equivalent rotation, not the written one: 400 about +y is a turn of 40 and
    // reads back as 320 about -y, and -90 about +y reads back as 90 about -y.
    const Case cases[] = {
        {"270 about +y", 270, 1, 270, 1},
        {"-90 about +y", -90, 1, 90, -1},
        {"400 about +y", 400, 1, 320, -1},
        {"180 about +y", 180, 1, 180, -1},
        {"360 about +y", 360, 1, 360, 1},
        {"45 about +y", 45, 1, 45, 1},
    };
    for (const Case& c : cases) {
        float angle = 0, x = 0, y = 0, z = 0;
        rotation(c.angle, 0, c.axisY, 0).toAxisAngle(angle, x, y, z);
        EXPECT_NEAR(angle, c.expectedAngle, 1e-3f) << c.name;
        EXPECT_NEAR(y, c.expectedAxisY, 1e-5f) << c.name;
        EXPECT_NEAR(x, 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR(z, 0.0f, 1e-5f) << c.name;
    }
}

TEST(Quaternion, AZeroVectorPartReadsBackAboutY)
{
    struct Case {
        const char* name;
        Quaternion q;
    };
    Quaternion zeroAxis;
    // An axis of zero length leaves a zero vector part, which toAxisAngle cannot divide by; the
    // readback must still be finite, about +y.
    zeroAxis.makeRotation(90, 0, 0, 0);
    const Case cases[] = {
        {"a rotation written with axis 0 0 0", zeroAxis},
        {"rounding just short of the identity", Quaternion(0, 0, 0, 0.99999988f)},
    };
    for (const Case& c : cases) {
        float angle = 0, x = 0, y = 0, z = 0;
        c.q.toAxisAngle(angle, x, y, z);
        EXPECT_TRUE(std::isfinite(angle)) << c.name;
        EXPECT_EQ(Vec3f(x, y, z), Vec3f(0, 1, 0)) << c.name;
    }
}

TEST(Quaternion, RotateTurnsWhateverTheLength)
{
    const Quaternion q = rotation(90, 0, 1, 0);
    // q * 3.0f scales all four parts, so rotate must not rely on unit length to turn +z onto +x.
    for (const Quaternion& turn : {q, q * 3.0f}) {
        Vec3f out;
        turn.rotate(Vec3f(0, 0, 1), out);
        EXPECT_NEAR(out.x, 1.0f, 1e-5f);
        EXPECT_NEAR(out.y, 0.0f, 1e-5f);
        EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    }
}

TEST(Quaternion, UnitRotationInverseIsItsConjugate)
{
    const Quaternion q = rotation(73, 0.6f, 0, 0.8f);
    EXPECT_NEAR(q.norm(), 1.0f, 1e-6f);
    expectQuaternionNear(q.inverse(), q.conjugate());
    expectQuaternionNear(q * q.inverse(), Quaternion(0, 0, 0, 1));
}

TEST(Quaternion, ProductComposesRotations)
{
    // Two quarter turns about +y make a half turn.
    expectQuaternionNear(rotation(90, 0, 1, 0) * rotation(90, 0, 1, 0), rotation(180, 0, 1, 0));
    // Order matters: x then y differs from y then x.
    const Quaternion xy = rotation(90, 1, 0, 0) * rotation(90, 0, 1, 0);
    const Quaternion yx = rotation(90, 0, 1, 0) * rotation(90, 1, 0, 0);
    // With both w parts cos 45, the cross term of the product flips sign with the order, giving z
    // parts of +0.5 and -0.5, a gap of 1.
    EXPECT_GT(std::fabs(xy.v.z - yx.v.z), 0.5f);
    expectQuaternionNear(2.0f * xy, xy + xy);
}

TEST(Quaternion, MatrixMatchesRotate)
{
    const Mat4x4f identity = Quaternion(0, 0, 0, 1).toMatrix();
    EXPECT_EQ(identity, Mat4x4f::identity());
    const Quaternion q = rotation(90, 0, 1, 0);
    const Vec4f turned = q.toMatrix() * Vec4f(0, 0, 1, 1);
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
}

TEST(Slerp, EndsAtBothRotations)
{
    const Quaternion a = rotation(20, 0, 1, 0);
    const Quaternion b = rotation(110, 0, 0, 1);
    expectQuaternionNear(slerp(a, b, 0.0f), a);
    expectQuaternionNear(slerp(a, b, 1.0f), b);
}

TEST(Slerp, TakesTheLongerArcWhenTheDotIsNegative)
{
    float angle = 0, x = 0, y = 0, z = 0;
    // Half-angles 5 and 175 give a dot of cos 170, below zero; with no sign flip the halfway point
    // is a turn of 180 rather than the short way's 0.
    slerp(rotation(10, 0, 1, 0), rotation(350, 0, 1, 0), 0.5f).toAxisAngle(angle, x, y, z);
    EXPECT_NEAR(angle, 180.0f, 1e-3f);
}

TEST(Slerp, EqualRotationsGiveThatRotation)
{
    for (const Quaternion& q : {rotation(30, 0, 1, 0), Quaternion(0, 0, 0, 1), rotation(-60, 1, 0, 0)}) {
        // The angle between equal inputs is zero, so a weight divided by its sine would be NaN.
        const Quaternion mid = slerp(q, q, 0.5f);
        EXPECT_FALSE(std::isnan(mid.w));
        expectQuaternionNear(mid, q);
    }
}

// A swing through the identity (or the full turn) must never come out with a scalar
// part rounded past 1: its angle would be acos of more than 1, not a number.
TEST(Slerp, SwingThroughTheIdentityKeepsAFiniteAngle)
{
    struct Swing {
        float from;
        float to;
    };
    const Swing swings[] = {{0.0f, 0.05f}, {-10.0f, 12.5f}, {-18.1329f, 0.0171f}, {-1.69678f, 4.08356f},
                            {-12.6144f, 14.2692f}, {350.0f, 370.0f}};
    for (const Swing& swing : swings) {
        const Quaternion a = rotation(swing.from, 0, 1, 0);
        const Quaternion b = rotation(swing.to, 0, 1, 0);
        // 2001 samples, both ends included, one every 1/2000 of the swing; ASSERT ends the test at
        // the first bad sample rather than reporting every one.
        for (int step = 0; step <= 2000; ++step) {
            const float t = float(step) / 2000.0f;
            const Quaternion q = slerp(a, b, t);
            float angle = 0, x = 0, y = 0, z = 0;
            q.toAxisAngle(angle, x, y, z);
            ASSERT_TRUE(std::isfinite(angle) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
                << "from " << swing.from << " to " << swing.to << " at t " << t << ", w " << q.w;
        }
    }
}

}  // namespace
