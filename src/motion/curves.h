// Curve mathematics shared by camera paths and key-frame paths: clamped uniform cubic
// B-splines over arrays that the caller owns, and a cubic Hermite ease of a fraction.
#pragma once

#include <vector>

#include "kit/vec.h"

// A cubic spline needs this many control points; the camera and animation code check it.
constexpr int kSplineMinPoints = 4;

// The ease curve's end values and tangents: from 0 to 1, flat at both ends.
inline constexpr float easeP0 = 0.0f;
inline constexpr float easeM0 = 0.0f;
inline constexpr float easeP1 = 1.0f;
inline constexpr float easeM1 = 0.0f;

// Replaces both arrays: copies of the points, then the knots 0,0,0,0, 1 .. m-4, and four
// times m-3. With fewer than four points the knots stay empty, which every function below
// reads as "no curve". A null entry copies as (0, 0, 0) so the point count stays the list's.
void buildSpline(std::vector<Vec3f>& points, std::vector<float>& knots,
                 const std::vector<Vec3f*>& source);
// The same for a list of values, for a caller that assembles its own points.
void buildSpline(std::vector<Vec3f>& points, std::vector<float>& knots,
                 const std::vector<Vec3f>& source);

// Boehm's insertion of the knot t: one more point and one more knot, same curve.
// The degree is knot count - point count - 1. A pair of arrays that forms no curve
// (no points, degree below 0, fewer points than degree + 1) is left unchanged.
void insertKnot(std::vector<Vec3f>& points, std::vector<float>& knots, float t);

// The curve point at knot parameter t (de Boor by repeated insertion, on copies).
// Outside the knot range the end span is extrapolated. No curve gives the first point,
// or (0, 0, 0) when there are no points.
Vec3f bsplinePointAt(std::vector<Vec3f> points, std::vector<float> knots, float t);

// The curve point at x in 0..1 of the knot range; writes out in every case.
void evaluateSpline(const std::vector<Vec3f>& points, const std::vector<float>& knots, float x,
                    Vec3f& out);

// The curve at n + 1 evenly spaced parameters from the start to the end of the knot range.
// n = 0 gives the start point alone; a negative n gives an empty array.
std::vector<Vec3f> sampleSpline(const std::vector<Vec3f>& points, const std::vector<float>& knots,
                                int n);

// The cubic Hermite basis: weights of the start value, end value, start and end tangent.
float h00(float t);
float h01(float t);
float h10(float t);
float h11(float t);

// The Hermite curve of the ease values at t: 3t^2 - 2t^3.
float hermiteEase(float t);
