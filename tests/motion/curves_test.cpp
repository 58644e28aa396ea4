/*
 * Checks the curve functions on their own: buildSpline's clamped uniform cubic knots, point
 * evaluation, knot insertion, mapping a fraction onto the knot range, even sampling, input that
 * forms no curve, and the Hermite easing and basis weights. Expected values are not taken from the
 * code under test: they come from a separate recursive Cox-de Boor sum, from Lagrange continuation
 * of a span, or from closed-form Bezier and Hermite values. Each test builds its spline from
 * copies of kPoints, the same way camera elements pass points through pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "motion/curves.h"
#include "support/pointcheck.h"

namespace {

constexpr float kTolerance = 1e-4f;

// Distinct, non-planar control points so that a wrong weight or index shows.
const std::vector<Vec3f> kPoints = {Vec3f(0, 0, 0),  Vec3f(1, 2, 0),  Vec3f(3, 3, 1),
                                    Vec3f(4, 0, 2),  Vec3f(6, -1, 3), Vec3f(7, 2, -1),
                                    Vec3f(9, 0, 0)};

// The count must be between 0 and 7.
std::vector<Vec3f> firstPoints(int count)
{
    return std::vector<Vec3f>(kPoints.begin(), kPoints.begin() + count);
}

// Cox-de Boor basis function, an evaluation independent of knot insertion; 0/0 counts as 0.
float basis(const std::vector<float>& knots, int i, int degree, float u)
{
    // Degree 0 uses the half-open interval [knot i, knot i+1), so at the last knot every basis
    // function is 0 and the sum there is the origin.
    if (degree == 0) {
        return knots[i] <= u && u < knots[i + 1] ? 1.0f : 0.0f;
    }
    float value = 0.0f;
    // Knots that repeat make this difference zero; that term is dropped, so 0/0 counts as 0.
    const float left = knots[i + degree] - knots[i];
    if (left != 0.0f) {
        value += (u - knots[i]) / left * basis(knots, i, degree - 1, u);
    }
    const float right = knots[i + degree + 1] - knots[i + 1];
    if (right != 0.0f) {
        value += (knots[i + degree + 1] - u) / right * basis(knots, i + 1, degree - 1, u);
    }
    return value;
}

Vec3f coxDeBoor(const std::vector<Vec3f>& points, const std::vector<float>& knots, float u)
{
    // The degree comes from the array sizes: for example, four points with eight knots give 8 - 4
    // - 1 = 3.
    const int degree = int(knots.size() - points.size()) - 1;
    Vec3f sum;
    for (int i = 0; i < int(points.size()); ++i) {
        sum += points[i] * basis(knots, i, degree, u);
    }
    return sum;
}

// The arrays as buildSpline fills them; each test copies one to keep its state before a call.
struct Spline {
    std::vector<Vec3f> points;
    std::vector<float> knots;
};

// The records hold their points through pointers.
std::vector<Vec3f*> pointersTo(std::vector<Vec3f>& values)
{
    std::vector<Vec3f*> pointers;
    for (Vec3f& value : values) {
        pointers.push_back(&value);
    }
    return pointers;
}

Spline builtFrom(const std::vector<Vec3f>& source)
{
    Spline spline;
    // Copies keep the pointers valid while buildSpline runs, and the caller's source is never
    // touched.
    std::vector<Vec3f> copies = source;
    buildSpline(spline.points, spline.knots, pointersTo(copies));
    return spline;
}

TEST(SplineBuild, ClampedUniformCubicKnots)
{
    struct Case {
        const char* name;
        int pointCount;
        std::vector<float> knots;
    };
    // Four knots repeat at each end, with interior knots 1 to n - 4; the range runs from 0 to n -
    // 3. Three or fewer points give no knots.
    const Case cases[] = {
        {"four points: Bezier knots", 4, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"five points: range 0 to 2", 5, {0, 0, 0, 0, 1, 2, 2, 2, 2}},
        {"six points: range 0 to 3", 6, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}},
        {"seven points: range 0 to 4", 7, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}},
        {"three points: no curve", 3, {}},
        {"no points: no curve", 0, {}},
    };
    for (const Case& c : cases) {
        Spline spline;
        // Leftover contents show whether buildSpline clears both arrays before it fills them.
        spline.points = {Vec3f(-5, -5, -5)};
        spline.knots = {42.0f};
        const std::vector<Vec3f> source = firstPoints(c.pointCount);
        std::vector<Vec3f> copies = source;
        buildSpline(spline.points, spline.knots, pointersTo(copies));
        EXPECT_EQ(spline.knots, c.knots) << c.name;
        // The control points are copied unchanged in every case, even when no knots are built.
        EXPECT_EQ(spline.points, source) << c.name;

        Spline fromValues;
        // The overload that takes values must produce exactly what the overload that takes
        // pointers produces.
        buildSpline(fromValues.points, fromValues.knots, source);
        EXPECT_EQ(fromValues.knots, c.knots) << c.name << " (values)";
        EXPECT_EQ(fromValues.points, source) << c.name << " (values)";
    }
}

TEST(SplinePoint, FourPointsFollowTheBezierCurve)
{
    const std::vector<Vec3f> p = firstPoints(4);
    const Spline spline = builtFrom(p);
    struct Case {
        const char* name;
        float u;
        Vec3f expected;
    };
    // The Bernstein weights at 0.5 are 1/8, 3/8, 3/8 and 1/8. Outside 0 to 1 the same cubic
    // continues.
    const Case cases[] = {
        {"start is the first point", 0.0f, p[0]},
        {"end is the last point", 1.0f, p[3]},
        {"midpoint is (P0 + 3 P1 + 3 P2 + P3) / 8", 0.5f, (p[0] + p[1] * 3 + p[2] * 3 + p[3]) / 8},
        {"quarter", 0.25f, bezier(p, 0.25f)},
        {"below the range extrapolates the polynomial", -0.5f, bezier(p, -0.5f)},
        {"beyond the range extrapolates the polynomial", 1.5f, bezier(p, 1.5f)},
    };
    for (const Case& c : cases) {
        expectNearPoint(bsplinePointAt(spline.points, spline.knots, c.u), c.expected, c.name);
    }
}

TEST(SplinePoint, MatchesCoxDeBoorAtAndBetweenKnots)
{
    for (int count = 4; count <= 7; ++count) {
        const Spline spline = builtFrom(firstPoints(count));
        // The last knot value, for example 2 for five points, is left out of the loop because the
        // half-open basis sums to zero there.
        const float last = float(count - 3);
        for (float u = 0.0f; u < last; u += 0.25f) {
            expectNearPoint(bsplinePointAt(spline.points, spline.knots, u),
                            coxDeBoor(spline.points, spline.knots, u),
                            std::to_string(count) + " points, u = " + std::to_string(u));
        }
        // At the last knot the clamped curve ends exactly on its last control point.
        expectNearPoint(bsplinePointAt(spline.points, spline.knots, last), spline.points.back(),
                        std::to_string(count) + " points, last knot");
    }
}

// The cubic through the curve at four parameters of one span, continued to u (Lagrange form).
Vec3f continueSpan(const Spline& spline, float spanStart, float u)
{
    // Within one span the curve is a single cubic, so four samples in it fix that polynomial.
    // Evaluating it at u continues the span past its ends.
    const float nodes[4] = {spanStart, spanStart + 0.25f, spanStart + 0.5f, spanStart + 0.75f};
    Vec3f sum;
    for (int i = 0; i < 4; ++i) {
        float weight = 1.0f;
        for (int j = 0; j < 4; ++j) {
            if (j != i) {
                weight *= (u - nodes[j]) / (nodes[i] - nodes[j]);
            }
        }
        sum += coxDeBoor(spline.points, spline.knots, nodes[i]) * weight;
    }
    return sum;
}

TEST(SplinePoint, OutsideTheRangeContinuesTheEndSpan)
{
    const Spline spline = builtFrom(firstPoints(6));
    struct Case {
        const char* name;
        float u;
        float spanStart;
    };
    // Six points have knots from 0 to 3: a point past 3 continues the span [2, 3], and a point
    // below 0 continues the span [0, 1].
    const Case cases[] = {
        {"just past the last knot", 3.001f, 2.0f},
        {"one past the last knot", 4.0f, 2.0f},
        {"far past the last knot", 10.0f, 2.0f},
        {"below the first knot", -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Vec3f expected = continueSpan(spline, c.spanStart, c.u);
        const Vec3f actual = bsplinePointAt(spline.points, spline.knots, c.u);
        // Far from the range the values grow large, so the tolerance grows with the size of the
        // expected point.
        const float tolerance = 1e-4f * (1.0f + length(expected));
        EXPECT_NEAR(actual.x, expected.x, tolerance) << c.name;
        EXPECT_NEAR(actual.y, expected.y, tolerance) << c.name;
        EXPECT_NEAR(actual.z, expected.z, tolerance) << c.name;
    }
}

TEST(SplinePoint, InsertKnotGrowsBothArraysAndKeepsTheCurve)
{
    struct Case {
        const char* name;
        int pointCount;
        float t;
        std::vector<float> knots;
    };
    // A knot goes in before the first knot greater than t, so t = 2 goes after the existing 2. For
    // t = 7 this puts it ahead of all four end knots, and the knots are then no longer sorted.
    const Case cases[] = {
        {"Bezier middle", 4, 0.5f, {0, 0, 0, 0, 0.5f, 1, 1, 1, 1}},
        {"six points, inside a span", 6, 1.5f, {0, 0, 0, 0, 1, 1.5f, 2, 3, 3, 3, 3}},
        {"six points, on an interior knot", 6, 2.0f, {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}},
        {"beyond the end goes before the end knots", 5, 7.0f, {0, 0, 0, 0, 1, 7, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        Spline spline = builtFrom(firstPoints(c.pointCount));
        const Spline before = spline;
        insertKnot(spline.points, spline.knots, c.t);
        EXPECT_EQ(spline.points.size(), before.points.size() + 1) << c.name;
        EXPECT_EQ(spline.knots, c.knots) << c.name;
        // A knot past the end leaves unsorted knots, so there is no curve to compare.
        if (c.t > before.knots.back()) {
            continue;
        }
        // Inserting a knot must leave the curve unchanged at each sampled u over the old range.
        for (float u = 0.1f; u < before.knots.back(); u += 0.3f) {
            expectNearPoint(coxDeBoor(spline.points, spline.knots, u),
                            coxDeBoor(before.points, before.knots, u),
                            std::string(c.name) + ", u = " + std::to_string(u));
        }
    }
}

TEST(SplineEvaluate, MapsTheFractionOntoTheKnotRange)
{
    struct Case {
        const char* name;
        int pointCount;
        float x;
        float u;
    };
    // The fraction is scaled by the last knot: 0.5 × 2 = 1 for five points, 0.5 × 3 = 1.5 for six,
    // and 0.75 × 4 = 3 for seven.
    const Case cases[] = {
        {"four points, half", 4, 0.5f, 0.5f},
        {"five points, half is the interior knot", 5, 0.5f, 1.0f},
        {"six points, half", 6, 0.5f, 1.5f},
        {"six points, start", 6, 0.0f, 0.0f},
        {"seven points, three quarters", 7, 0.75f, 3.0f},
    };
    for (const Case& c : cases) {
        const Spline spline = builtFrom(firstPoints(c.pointCount));
        Vec3f out(-9, -9, -9);
        evaluateSpline(spline.points, spline.knots, c.x, out);
        expectNearPoint(out, coxDeBoor(spline.points, spline.knots, c.u), c.name);
    }
    // A fraction of 1 lands on the last knot and so on the last control point.
    for (int count = 4; count <= 7; ++count) {
        const Spline spline = builtFrom(firstPoints(count));
        Vec3f out;
        evaluateSpline(spline.points, spline.knots, 1.0f, out);
        expectNearPoint(out, spline.points.back(), std::to_string(count) + " points, x = 1");
    }
}

TEST(SplineSample, EvenlySpacedOverTheKnotRange)
{
    const std::vector<Vec3f> p = firstPoints(4);
    const Spline bezierSpline = builtFrom(p);
    // Four segments give five samples at u = 0, 0.25, 0.5, 0.75 and 1.
    const std::vector<Vec3f> samples = sampleSpline(bezierSpline.points, bezierSpline.knots, 4);
    ASSERT_EQ(samples.size(), 5u);
    const float expectedU[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        expectNearPoint(samples[i], bezier(p, expectedU[i]), "sample " + std::to_string(i));
    }

    const Spline six = builtFrom(firstPoints(6));
    // Three segments over the range 0 to 3 put the samples exactly on the knots 0, 1, 2 and 3.
    const std::vector<Vec3f> atKnots = sampleSpline(six.points, six.knots, 3);
    ASSERT_EQ(atKnots.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        expectNearPoint(atKnots[i], coxDeBoor(six.points, six.knots, float(i)),
                        "six points, knot " + std::to_string(i));
    }
    // The last sample is compared with the last point, since the half-open Cox-de Boor sum is zero
    // at the final knot.
    expectNearPoint(atKnots[3], six.points.back(), "six points, end");
}

TEST(SplineSample, CountEdges)
{
    const Spline spline = builtFrom(firstPoints(4));
    // Zero segments give one sample, at the start of the range.
    const std::vector<Vec3f> one = sampleSpline(spline.points, spline.knots, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], spline.points.front());
    // A negative count gives no samples at all.
    EXPECT_TRUE(sampleSpline(spline.points, spline.knots, -1).empty());
}

TEST(SplineDegenerate, ArraysThatFormNoCurveAreSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vec3f> points;
        std::vector<float> knots;
        Vec3f expected;
    };
    // Without points the result is the origin; with any points but no usable curve it is the first
    // point.
    const Case cases[] = {
        {"nothing", {}, {}, Vec3f()},
        {"knots without points", {}, {0, 0, 1, 1}, Vec3f()},
        {"one point, no knots", {Vec3f(1, 2, 3)}, {}, Vec3f(1, 2, 3)},
        {"three points as built", firstPoints(3), {}, kPoints[0]},
        {"fewer knots than points", firstPoints(4), {0, 1}, kPoints[0]},
        {"degree above the point count", firstPoints(2), {0, 0, 0, 0, 1, 1}, kPoints[0]},
    };
    for (const Case& c : cases) {
        for (const float t : {-1.0f, 0.0f, 0.5f, 10.0f, nan}) {
            const std::string where = std::string(c.name) + ", t = " + std::to_string(t);
            // Each of the five parameters, NaN included, must give the same fallback point.
            EXPECT_EQ(bsplinePointAt(c.points, c.knots, t), c.expected) << where;
            Vec3f out(-9, -9, -9);
            evaluateSpline(c.points, c.knots, t, out);
            // evaluateSpline still writes out, replacing the preset -9 values with the fallback.
            EXPECT_EQ(out, c.expected) << where;
            // insertKnot must leave both arrays exactly as they were.
            Spline changed{c.points, c.knots};
            insertKnot(changed.points, changed.knots, t);
            EXPECT_EQ(changed.points, c.points) << where;
            EXPECT_EQ(changed.knots, c.knots) << where;
        }
        // Two segments give three samples, each equal to the fallback point.
        const std::vector<Vec3f> samples = sampleSpline(c.points, c.knots, 2);
        EXPECT_EQ(samples, std::vector<Vec3f>(3, c.expected)) << c.name;
    }
}

TEST(SplineDegenerate, NotANumberStaysInsideTheArrays)
{
    const Spline spline = builtFrom(firstPoints(5));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN parameter gives a NaN point.
    const Vec3f point = bsplinePointAt(spline.points, spline.knots, nan);
    EXPECT_TRUE(std::isnan(point.x));
    Spline changed = spline;
    // Even for NaN, insertKnot adds exactly one point and one knot.
    insertKnot(changed.points, changed.knots, nan);
    EXPECT_EQ(changed.points.size(), spline.points.size() + 1);
    EXPECT_EQ(changed.knots.size(), spline.knots.size() + 1);
}

TEST(HermiteEase, EasesFromZeroToOneFlatAtBothEnds)
{
    struct Case {
        float t;
        float expected;
    };
    // The ease is 3t² - 2t³: at 0.25 this is 0.1875 - 0.03125 = 0.15625.
    const Case cases[] = {
        {0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(hermiteEase(c.t), c.expected) << "t = " << c.t;
    }
}

TEST(HermiteEase, BasisWeightsOfValuesAndTangents)
{
    struct Case {
        const char* name;
        float (*h)(float);
        float atZero;
        float atHalf;
        float atOne;
    };
    // At 0.5, h10 = t³ - 2t² + t = 0.125, and h11 = t³ - t² = -0.125.
    const Case cases[] = {
        {"h00 start value", h00, 1.0f, 0.5f, 0.0f},
        {"h01 end value", h01, 0.0f, 0.5f, 1.0f},
        {"h10 start tangent", h10, 0.0f, 0.125f, 0.0f},
        {"h11 end tangent", h11, 0.0f, -0.125f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.h(0.0f), c.atZero) << c.name;
        EXPECT_FLOAT_EQ(c.h(0.5f), c.atHalf) << c.name;
        EXPECT_FLOAT_EQ(c.h(1.0f), c.atOne) << c.name;
    }
    // The tangent weights' slopes at the ends tell h10 from h11.
    EXPECT_FLOAT_EQ(h10(0.25f), 0.140625f);
    EXPECT_FLOAT_EQ(h11(0.25f), -0.046875f);
}

}  // namespace
