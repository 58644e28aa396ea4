/*
 * Tests the vector and 4 x 4 matrix helpers. A matrix is filled row by row from sixteen floats in
 * GL order, so a GL translation lands in row 3. Products are checked against the identity, a
 * matrix times a column vector is traced by hand, and invertAffine must undo a rotated, scaled or
 * moved matrix and must throw Mat4x4fSingular when no inverse exists.
 */
#include <gtest/gtest.h>

#include "kit/vec.h"

namespace {

// A GL modelview read back: rotation of 90 degrees about y, then a translation.
const float kTurnedAndMoved[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 3, -2, 5, 1};

// Compares elementwise within 1e-5, since inverses carry rounding error.
void expectNear(const Mat4x4f& a, const Mat4x4f& b)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.element(i), b.element(i), 1e-5f) << "element " << i;
    }
}

TEST(Vec3f, CrossFollowsTheRightHandRule)
{
    EXPECT_EQ(cross(Vec3f(1, 0, 0), Vec3f(0, 1, 0)), Vec3f(0, 0, 1));
    EXPECT_EQ(cross(Vec3f(0, 1, 0), Vec3f(1, 0, 0)), Vec3f(0, 0, -1));
}

TEST(Vec3f, LengthDotAndNormalise)
{
    const Vec3f v(3, 0, 4);
    EXPECT_FLOAT_EQ(length(v), 5.0f);
    EXPECT_FLOAT_EQ(dot(v, Vec3f(1, 2, 3)), 15.0f);
    EXPECT_FLOAT_EQ(length(normalize(v)), 1.0f);
    EXPECT_EQ(v * 2.0f - Vec3f(1, 1, 1), Vec3f(5, -1, 7));
    EXPECT_EQ(v * Vec3f(2, 3, 4), Vec3f(6, 0, 16));
}

TEST(Mat4x4f, IsFilledRowByRowAndKeepsGLTranslationInTheBottomRow)
{
    const Mat4x4f m(kTurnedAndMoved);
    EXPECT_EQ(m[3], Vec4f(3, -2, 5, 1));
    EXPECT_EQ(m[0], Vec4f(0, 0, -1, 0));
    float back[16];
    m.toArray(back);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(back[i], kTurnedAndMoved[i]);
    }
}

TEST(Mat4x4f, ProductAndColumnVector)
{
    const Mat4x4f m(kTurnedAndMoved);
    expectNear(m * Mat4x4f::identity(), m);
    expectNear(Mat4x4f::identity() * m, m);
    // Each result is a row dotted with (1, 2, 3, 1). For example, row 3 gives 3 - 4 + 15 + 1 = 15.
    const Vec4f column = m * Vec4f(1, 2, 3, 1);
    EXPECT_EQ(column, Vec4f(-3, 2, 1, 15));
}

TEST(Mat4x4f, AffineInverseUndoesTheMatrix)
{
    const Mat4x4f m(kTurnedAndMoved);
    const Mat4x4f inverse = invertAffine(m);
    expectNear(m * inverse, Mat4x4f::identity());
    expectNear(inverse * m, Mat4x4f::identity());
}

// Scales of 2, 4 and 0.5 invert to 0.5, 0.25 and 2. The translation (2, 4, 1) becomes -(2*0.5,
// 4*0.25, 1*2) = (-1, -1, -2).
TEST(Mat4x4f, AffineInverseOfAScaledMatrix)
{
    const float scaled[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 2, 4, 1, 1};
    const Mat4x4f inverse = invertAffine(Mat4x4f(scaled));
    EXPECT_FLOAT_EQ(inverse[0][0], 0.5f);
    EXPECT_FLOAT_EQ(inverse[1][1], 0.25f);
    EXPECT_FLOAT_EQ(inverse[2][2], 2.0f);
    EXPECT_EQ(inverse[3], Vec4f(-1, -1, -2, 1));
}

TEST(Mat4x4f, SingularMatricesThrow)
{
    struct Case {
        const char* name;
        Mat4x4f matrix;
    };
    // Row 1 is all zeros, so the y axis collapses. NaN in the corner makes the matrix undefined.
    const float flat[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float undefined[16] = {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Case cases[] = {
        {"all zeros", Mat4x4f()},
        {"a collapsed axis", Mat4x4f(flat)},
        {"not a number", Mat4x4f(undefined)},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(invertAffine(c.matrix), Mat4x4fSingular) << c.name;
    }
}

}  // namespace
