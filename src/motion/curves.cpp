/*
 * Builds and evaluates clamped cubic B-splines held in a pair of point and knot arrays that the
 * caller owns, plus the Hermite ease of a fraction. buildSpline fills the pair. insertKnot,
 * bsplinePointAt, evaluateSpline and sampleSpline read it, and each first checks through
 * formsCurve that the knot count gives a usable degree. When it does not, they use the first
 * point, or do nothing in insertKnot. bsplinePointAt evaluates by inserting the parameter as a
 * knot degree times into its own copies, so the caller's arrays stay as they were.
 */
#include "motion/curves.h"

#include <cstddef>

namespace {

constexpr int kClampedEndKnots = 4;

// Every index the insertion touches stays inside both arrays only when there are
// points, the degree is not negative, and there are at least degree + 1 points.
bool formsCurve(const std::vector<Vec3f>& points, const std::vector<float>& knots)
{
    // Six points with ten knots pass and give degree 10 - 6 - 1 = 3. The empty knots left for
    // fewer than four points fail at knotCount > pointCount.
    const std::size_t pointCount = points.size();
    const std::size_t knotCount = knots.size();
    return pointCount > 0 && knotCount > pointCount && knotCount <= 2 * pointCount;
}

int degreeOf(const std::vector<Vec3f>& points, const std::vector<float>& knots)
{
    return int(knots.size()) - int(points.size()) - 1;
}

// First index from degree + 1 on whose knot is not less than t. Stopping at the last
// span keeps a parameter beyond the last knot from walking off the array.
int findSpan(const std::vector<Vec3f>& points, const std::vector<float>& knots, int degree, float t)
{
    // With the knots 0,0,0,0,1,2,3,3,3,3, degree 3 and t = 1.5, i starts at 4, passes knot 1 and
    // stops at 5, whose knot 2 is not below t.
    const int lastSpan = int(points.size());
    int i = degree + 1;
    while (i < lastSpan && knots[std::size_t(i)] < t) {
        ++i;
    }
    return i;
}

Vec3f noCurvePoint(const std::vector<Vec3f>& points)
{
    return points.empty() ? Vec3f() : points.front();
}

void appendClampedKnots(std::vector<float>& knots, int pointCount)
{
    knots.clear();
    if (pointCount < kSplineMinPoints) {
        return;
    }
    for (int k = 0; k < kClampedEndKnots; ++k) {
        knots.push_back(0.0f);
    }
    // Six points give the interior knots 1 and 2, then four end knots of 3: 0,0,0,0,1,2,3,3,3,3.
    // That is point count + 4 knots, so the degree comes out as 3.
    const int interiorCount = pointCount - kSplineMinPoints;
    int counter = 0;
    for (int k = 0; k < interiorCount; ++k) {
        ++counter;
        knots.push_back(float(counter));
    }
    const float end = float(counter + 1);
    for (int k = 0; k < kClampedEndKnots; ++k) {
        knots.push_back(end);
    }
}

}  // namespace

void buildSpline(std::vector<Vec3f>& points, std::vector<float>& knots,
                 const std::vector<Vec3f*>& source)
{
    points.clear();
    for (const Vec3f* point : source) {
        points.push_back(point != nullptr ? *point : Vec3f());
    }
    appendClampedKnots(knots, int(points.size()));
}

void buildSpline(std::vector<Vec3f>& points, std::vector<float>& knots,
                 const std::vector<Vec3f>& source)
{
    points = source;
    appendClampedKnots(knots, int(points.size()));
}

void insertKnot(std::vector<Vec3f>& points, std::vector<float>& knots, float t)
{
    if (!formsCurve(points, knots)) {
        return;
    }
    const int degree = degreeOf(points, knots);
    const int i = findSpan(points, knots, degree, t);
    // The copy is needed because points is cleared and refilled while the old points are still
    // read.
    const std::vector<Vec3f> old = points;
    const int oldCount = int(old.size());
    points.clear();
    for (int j = 0; j <= oldCount; ++j) {
        // Points up to i - degree - 1 are kept and those after i - 1 move up one place. The ones
        // between become blends of two neighbours, weighted by where t lies in their knot span.
        if (j <= i - degree - 1) {
            points.push_back(old[std::size_t(j)]);
        } else if (j <= i - 1) {
            const float start = knots[std::size_t(j)];
            const float alpha = (t - start) / (knots[std::size_t(j + degree)] - start);
            points.push_back(old[std::size_t(j - 1)] * (1.0f - alpha) + old[std::size_t(j)] * alpha);
        } else {
            points.push_back(old[std::size_t(j - 1)]);
        }
    }
    // The knot goes in only after the loop, because the alphas read the knots at their old
    // indices.
    knots.insert(knots.begin() + i, t);
}

Vec3f bsplinePointAt(std::vector<Vec3f> points, std::vector<float> knots, float t)
{
    if (!formsCurve(points, knots)) {
        return noCurvePoint(points);
    }
    const int degree = degreeOf(points, knots);
    // The span is found once, before the insertions. After degree insertions of t, the point at i
    // - 1 is the curve point at t.
    const int i = findSpan(points, knots, degree, t);
    for (int k = 0; k < degree; ++k) {
        insertKnot(points, knots, t);
    }
    return points[std::size_t(i - 1)];
}

void evaluateSpline(const std::vector<Vec3f>& points, const std::vector<float>& knots, float x,
                    Vec3f& out)
{
    if (!formsCurve(points, knots)) {
        out = noCurvePoint(points);
        return;
    }
    const int degree = degreeOf(points, knots);
    // For six clamped points the range runs from knots[3] = 0 to knots[6] = 3, so x = 0.5 gives u
    // = 1.5.
    const float first = knots[std::size_t(degree)];
    const float last = knots[points.size()];
    const float u = (last - first) * x;
    out = bsplinePointAt(points, knots, u);
}

std::vector<Vec3f> sampleSpline(const std::vector<Vec3f>& points, const std::vector<float>& knots,
                                int n)
{
    std::vector<Vec3f> samples;
    if (n < 0) {
        return samples;
    }
    if (!formsCurve(points, knots)) {
        samples.assign(std::size_t(n) + 1, noCurvePoint(points));
        return samples;
    }
    const int degree = degreeOf(points, knots);
    const float first = knots[std::size_t(degree)];
    const float last = knots[points.size()];
    samples.reserve(std::size_t(n) + 1);
    // One sample has no spacing: it is the start, not 0 / 0.
    const float steps = n > 0 ? float(n) : 1.0f;
    // A long long counter can pass n even when n is the largest int, where an int counter would
    // overflow before the loop ends.
    for (long long i = 0; i <= n; ++i) {
        const float u = float(i) * (last - first) / steps;
        samples.push_back(bsplinePointAt(points, knots, u));
    }
    return samples;
}

float h00(float t) { return 2.0f * t * t * t - 3.0f * t * t + 1.0f; }

float h01(float t) { return -2.0f * t * t * t + 3.0f * t * t; }

float h10(float t) { return t * t * t - 2.0f * t * t + t; }

float h11(float t) { return t * t * t - t * t; }

float hermiteEase(float t)
{
    // With the ease values 0, 0, 1, 0 only the h01 term remains: t = 0.25 gives 0.15625 and t =
    // 0.5 gives 0.5.
    return ((h00(t) * easeP0 + h10(t) * easeM0) + h01(t) * easeP1) + h11(t) * easeM1;
}
